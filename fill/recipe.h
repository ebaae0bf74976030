#pragma once

#include <stdexcept>
#include <string_view>

#include "fill/plan.h"

// The recipe file: a line per choice, `#` to the end of a line a comment.
//
//     users = 1e6                       rows of a table
//     orders.total 5..500 normal 80     a column's range and distribution (uniform, normal
//                                       with its standard deviation, zipf with its exponent)
//     order_items.product_id zipf 1.1   a reference's parent rows by a distribution
//     users.phone null 10%              the share of NULLs of a nullable column
//     orders per users 0..20 zipf 1.5   children per parent row, by a law (the child's count
//                                       is their sum)
//     orders.placed_at after users.created_at   a moment 1 to 30 days after the parent row's
//
// Anything else is refused with its line.

namespace mimeon::fill {

// "LINE: message".
class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Overrides readRecipe(std::string_view text);  // throws RecipeError

}  // namespace mimeon::fill
