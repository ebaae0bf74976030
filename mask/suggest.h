#pragma once

#include <string>

#include "mask/stream.h"

namespace mimeon::mask {

// A starting rules file for an input, from its column names and a sample of its values: the
// usual names of personal columns (first_name, FirstName, e_mail, dob, customer_email, ...) get
// their field; an email column keys its row's person and is a join key named "email", as is every
// other email column, so that a table's own email and another's reference to it mask alike. A
// column of another name whose sampled values are mostly email addresses is taken for one too.
std::string suggestRules(Format format, Input& input, const std::string& table);

}  // namespace mimeon::mask
