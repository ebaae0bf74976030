/*
 * Converts between code page 437 and Unicode, and encodes Unicode as UTF-8. The glyph table,
 * indexed by code, is the single source: the reverse table is computed from it at compile time and
 * sorted for a binary search. Mistakes in the tables, such as a glyph entered twice, therefore
 * stop the build instead of showing at run time.
 */
#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mimeon {

namespace {

// Code page 437, code by code. Code 0 is a blank; 255 is the no-break space.
constexpr std::array<char32_t, 256> glyphs{
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    // 0x30
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    // 0x40
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    // 0x50
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    // 0x60
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 0x70
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    // 0x90
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    // 0xA0
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // 0xC0
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    // 0xD0
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    // 0xF0
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

using Entry = std::pair<char32_t, std::uint8_t>;

// Glyph -> code for everything outside ASCII, sorted for a binary search.
constexpr auto reverseTable = [] {
    // The 96 left out are code 0 and the 95 codes 0x20 to 0x7E, which leaves 160 glyphs and, with
    // the look-alikes, 162 entries.
    std::array<Entry, 256 - 96 + 2> table{};  // all but the blank and printable ASCII, plus two look-alikes
    std::size_t n = 0;
    for (std::size_t code = 0; code < glyphs.size(); ++code) {
        // Tests the glyph, not the code: code 0 is skipped because it shows as a space, while
        // codes 1 to 31 and 127 stay in, as their glyphs lie outside ASCII.
        if (glyphs[code] >= 0x20 && glyphs[code] < 0x7F) continue;
        table[n++] = {glyphs[code], static_cast<std::uint8_t>(code)};
    }
    table[n++] = {U'\u03B2', 0xE1};  // Greek beta
    table[n++] = {U'\u03BC', 0xE6};  // micro's Greek twin
    // Reaching a throw during constant evaluation is a compile error, so a miscounted table cannot
    // be built.
    if (n != table.size()) throw "reverse table size";
    std::sort(table.begin(), table.end());
    return table;
}();

// Equal characters are neighbours after the sort, so comparing adjacent entries finds every
// duplicate.
static_assert(std::adjacent_find(reverseTable.begin(), reverseTable.end(),
                                 [](const Entry& a, const Entry& b) { return a.first == b.first; }) ==
                  reverseTable.end(),
              "a glyph stands for two codes");

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) { return glyphs[code]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t character) {
    // Control characters leave here unchanged, so U+0007 and the bullet U+2022 both give 7, the
    // bullet through the table.
    if (character < 0x80) return static_cast<std::uint8_t>(character);
    // Pairs compare by character, then code; with code 0 the key sorts at or before the entry for
    // its character, so the search cannot step past it.
    auto it = std::lower_bound(reverseTable.begin(), reverseTable.end(), Entry{character, 0});
    if (it == reverseTable.end() || it->first != character) return std::nullopt;
    return it->second;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    int trailing = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    // Indexed by the number of trailing bytes; entry 0 only fills the place, since ASCII has
    // returned above.
    static constexpr std::array<unsigned, 4> leads{0x00, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(leads[static_cast<std::size_t>(trailing)] | (c >> (6 * trailing)));
    // Six bits a byte, highest first: U+2588 has two trailing bytes and becomes E2 96 88.
    for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6) out += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
}

}  // namespace mimeon
