#pragma once

#include <cstdint>
#include <optional>

namespace mimeon {

// The standard Unicode glyph of a code page 437 code (code 0 shows as a blank).
char32_t cp437ToUnicode(std::uint8_t code);
// The code page 437 code of a Unicode character, where it has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

}  // namespace mimeon
