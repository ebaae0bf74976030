#pragma once

#include <memory>
#include <string_view>

#include "generator/format.h"

namespace mimeon::generator {

// Format `name` (each that writes fields: all but the card) with every field of the card's
// records written from its text function, none from the fast writers' pieces: the loop those
// writers keep for a field they have no pieces for, and the plain reading their bytes are held
// to. The same bytes, more slowly; null for a format that does not write fields.
std::unique_ptr<Format> makeFormatFromTexts(std::string_view name, const FormatOptions& options);

}  // namespace mimeon::generator
