/*
 * Converts between byte codes and characters by plain value, going back only below 128.
 */
#include "cp437.h"

namespace mimeon {
char32_t cp437ToUnicode(std::uint8_t code) { return code; }
std::optional<std::uint8_t> unicodeToCp437(char32_t c) {
    if (c < 128) return static_cast<std::uint8_t>(c);
    return std::nullopt;
}
}  // namespace mimeon
