#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mimeon {

// The standard Unicode glyph of a code page 437 code. Codes 1 to 31 and 127 show their PC glyphs
// (smileys, card suits, arrows, the house), never act as control codes; code 0 shows as a blank
// (U+0020) and code 255 as a no-break space.
char32_t cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a Unicode character, where it has one:
// - U+0000 to U+007F give the same code (ASCII is the lower half of code page 437; a control
//   character stays the control code it is);
// - every glyph of the table above gives its code back, so the smileys, arrows and the house give
//   1 to 31 and 127 (none of them stands for two codes);
// - two look-alikes that keyboards produce give the code whose glyph they resemble: Greek small
//   beta U+03B2 gives 225 (the sharp s that stands for beta) and micro U+03BC gives 230.
// Anything else has no code.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// Appends the UTF-8 encoding of `character` (a Unicode scalar value) to `out`.
void appendUtf8(std::string& out, char32_t character);

}  // namespace mimeon
