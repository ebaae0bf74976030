// Code page 437 glyphs: the standard Unicode character of every code, and back.

#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace mimeon {
namespace {

TEST(Cp437, GlyphsOfSampleCodes) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
        {0x08, U'\u25D8'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x0F, U'\u263C'}, {0x10, U'\u25BA'},
        {0x13, U'\u203C'}, {0x14, U'\u00B6'}, {0x15, U'\u00A7'}, {0x1B, U'\u2190'}, {0x1C, U'\u221F'},
        {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x5C, U'\\'},     {0x7E, U'~'},
        {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0x9E, U'\u20A7'}, {0x9F, U'\u0192'},
        {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCE, U'\u256C'},
        {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xEA, U'\u03A9'},
        {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFC, U'\u207F'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    // The braces turn the code into an int, because a std::uint8_t would stream as a character
    // instead of a number.
    for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.code), c.glyph) << "code " << int{c.code};
}

// Code 0 is left out of the loop: it gives a space, as 0x20 does, so the set would report a repeat
// at 0x20.
TEST(Cp437, EveryCodeHasItsOwnPrintableGlyphAndMapsBack) {
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        // Rejects the control ranges below 0x20, at 0x7F and from 0x80 to 0x9F. The upper bound is
        // exclusive, so U+00A0, the glyph of code 0xFF, passes.
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0)) << "code " << code;
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
        EXPECT_EQ(unicodeToCp437(glyph), code) << "code " << code;
    }
}

TEST(Cp437, CharactersWithoutAGlyphOfTheirOwn) {
    struct Case {
        char32_t character;
        std::optional<std::uint8_t> code;
    };
    // A control character gives the code of its own number, so code 13 is reached from U+000D as
    // well as from its glyph U+266A. Beta and Greek mu share the codes of the sharp s (0xE1) and
    // the micro sign (0xE6). U+0080 has no code, although 0x80 is one: that code belongs to
    // U+00C7.
    const Case cases[] = {
        {U'\0', 0},
        {U'\r', 13},
        {U'\x1b', 27},
        {U'\x7f', 127},
        {U' ', 32},
        {U'\u03B2', 0xE1},
        {U'\u03BC', 0xE6},
        {U'\u20AC', std::nullopt},
        {U'\u00E3', std::nullopt},
        {U'\u0080', std::nullopt},
        {U'\uFFFD', std::nullopt},
        {U'\U0001F600', std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unicodeToCp437(c.character), c.code) << "U+" << std::hex << unsigned(c.character);
}

TEST(Cp437, Utf8Encoding) {
    struct Case {
        char32_t character;
        std::string bytes;
    };
    const Case cases[] = {{U'A', "A"},
                          {U'\u00E9', "\xC3\xA9"},
                          {U'\u07FF', "\xDF\xBF"},
                          {U'\u263A', "\xE2\x98\xBA"},
                          {U'\uFFFF', "\xEF\xBF\xBF"},
                          {U'\U0001F600', "\xF0\x9F\x98\x80"}};
    for (const Case& c : cases) {
        // Starting from a non-empty string shows that the bytes are appended and the earlier text
        // stays.
        std::string out = "x";
        appendUtf8(out, c.character);
        EXPECT_EQ(out, "x" + c.bytes);
    }
}

}  // namespace
}  // namespace mimeon
