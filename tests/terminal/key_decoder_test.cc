/*
 * Feeds bytes to KeyDecoder and compares the keys that come out with those expected. The table
 * cases go through decode, which feeds the whole input, declares the wait over once and drains the
 * decoder; describe then turns both key lists into text. One Case type serves three fixtures,
 * which run a case in both modes, in UTF-8 mode or in byte mode. The tests at the end drive a
 * decoder by hand, because they look at it between bytes.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mimeon {
namespace {

// The code is a PC character code, not a Unicode number: e acute, U+00E9, is expected as 0x82.
// Control keys are characters too, so Enter is code 13.
constexpr Key character(std::uint8_t code) { return Key{code, KeyName::character}; }
constexpr Key leftArrow{0, KeyName::leftArrow};
// Expected both for Ctrl-Space and for a key, sequence or character that has no code here.
constexpr Key noCharacter{0, KeyName::noCharacter};
constexpr Key esc = character(27);

// Each key ends with a space, so neighbouring numbers stay apart: Left then '5' gives "Left 53 ".
std::string describe(const std::vector<Key>& keys) {
    std::string text;
    for (const Key& key : keys) {
        text += key.name == KeyName::leftArrow ? "Left" : key.name == KeyName::noCharacter ? "none" : "";
        if (key.name == KeyName::character) text += std::to_string(key.code);
        text += ' ';
    }
    return text;
}

std::vector<Key> takeAll(KeyDecoder& decoder) {
    std::vector<Key> keys;
    while (const auto key = decoder.next()) keys.push_back(*key);
    return keys;
}

// The bytes arrive, then nothing more within the short wait.
std::vector<Key> decode(std::string_view bytes, bool utf8) {
    KeyDecoder decoder(utf8);
    // The cast keeps a byte such as 0xc3 at 195 where char is signed.
    for (const char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
    // Called even when nothing is pending; whatever was cut short is settled here.
    decoder.timeOut();
    EXPECT_FALSE(decoder.incomplete());
    return takeAll(decoder);
}

struct Case {
    const char* what;
    // A view with its own length, so the Ctrl-Space cases can hold a NUL byte; a plain literal
    // would end at it.
    std::string_view bytes;
    std::vector<Key> keys;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class EitherMode : public testing::TestWithParam<Case> {};

// The same in a UTF-8 locale and in any other.
TEST_P(EitherMode, DecodesTo) {
    const Case& c = GetParam();
    EXPECT_EQ(describe(decode(c.bytes, true)), describe(c.keys)) << "UTF-8 mode";
    EXPECT_EQ(describe(decode(c.bytes, false)), describe(c.keys)) << "byte mode";
}

// DEL (0x7f) and the Ctrl-H byte both come out as code 8, so Backspace is the same key whichever
// the terminal sends.
INSTANTIATE_TEST_SUITE_P(ControlCodesAndLetters, EitherMode, testing::Values(
    Case{"digit", "7", {character('7')}},
    Case{"type-ahead in order", "1\r5\r", {character('1'), character(13), character('5'), character(13)}},
    Case{"Enter is CR", "\r", {character(13)}},
    Case{"Ctrl-Enter is LF", "\n", {character(10)}},
    Case{"Backspace sends DEL", "\x7f", {character(8)}},
    Case{"Ctrl-H", "\b", {character(8)}},
    Case{"Tab", "\t", {character(9)}},
    Case{"Ctrl-A", "\x01", {character(1)}},
    Case{"Ctrl-C as a byte", "\x03", {character(3)}},
    Case{"Ctrl-S with flow control off", "\x13", {character(19)}},
    Case{"Ctrl-Space sends NUL", std::string_view("\0", 1), {noCharacter}}));

// After Esc, a control byte stays a key of its own, so "\x1b\r" is Esc and Enter, while a letter
// such as x joins it into one key without a code. Parameter 2 (Shift) still gives Left; 3 and 5 do
// not. Literals such as "\x1b" "1" are split because the hex escape would take in the digit.
INSTANTIATE_TEST_SUITE_P(EscAndSequences, EitherMode, testing::Values(
    Case{"lone Esc once the wait runs out", "\x1b", {esc}},
    Case{"Esc Esc", "\x1b\x1b", {esc, esc}},
    Case{"Esc Esc Left arrow", "\x1b\x1b\x1b[D", {esc, esc, leftArrow}},
    Case{"Left arrow, CSI", "\x1b[D", {leftArrow}},
    Case{"Left arrow, SS3", "\x1bOD", {leftArrow}},
    Case{"Left arrow with parameter 1", "\x1b[1D", {leftArrow}},
    Case{"Shift-Left", "\x1b[1;2D", {leftArrow}},
    Case{"Ctrl-Left is another key", "\x1b[1;5D", {noCharacter}},
    Case{"Alt-Left is another key", "\x1b[1;3D", {noCharacter}},
    Case{"Left arrow then a digit", "\x1b[D5", {leftArrow, character('5')}},
    Case{"Up", "\x1b[A", {noCharacter}},
    Case{"Right, SS3", "\x1bOC", {noCharacter}},
    Case{"Ctrl-Right", "\x1b[1;5C", {noCharacter}},
    Case{"Home", "\x1b[H", {noCharacter}},
    Case{"End, old style", "\x1b[4~", {noCharacter}},
    Case{"Insert", "\x1b[2~", {noCharacter}},
    Case{"Delete", "\x1b[3~", {noCharacter}},
    Case{"Page Up", "\x1b[5~", {noCharacter}},
    Case{"Page Down", "\x1b[6~", {noCharacter}},
    Case{"F1", "\x1bOP", {noCharacter}},
    Case{"F5", "\x1b[15~", {noCharacter}},
    Case{"Ctrl-F12", "\x1b[24;5~", {noCharacter}},
    Case{"a reply to a query", "\x1b[?1;2c", {noCharacter}},
    Case{"paste markers are dropped", "\x1b[200~12\x1b[201~", {character('1'), character('2')}},
    Case{"Alt-x", "\x1bx", {noCharacter}},
    Case{"Alt-1", "\x1b" "1", {noCharacter}},
    Case{"Esc then Backspace", "\x1b\x7f", {esc, character(8)}},
    Case{"Esc then Enter", "\x1b\r", {esc, character(13)}},
    Case{"Esc then Ctrl-Enter", "\x1b\n", {esc, character(10)}},
    Case{"Esc then Ctrl-H", "\x1b\b", {esc, character(8)}},
    Case{"Esc then Tab", "\x1b\t", {esc, character(9)}},
    Case{"Esc then Ctrl-Space", std::string_view("\x1b\0", 2), {esc, noCharacter}},
    Case{"a reply, Esc and Enter in one burst", "1\x1b\r", {character('1'), esc, character(13)}},
    Case{"Esc, Enter, then a Left arrow", "\x1b\r\x1b[D", {esc, character(13), leftArrow}},
    Case{"Alt-[ once the wait runs out", "\x1b[", {noCharacter}},
    Case{"Alt-O once the wait runs out", "\x1bO", {noCharacter}}));

// A byte that cannot go on with a sequence ends it as one key without a code and is then decoded
// afresh: "\x1b[1\r" gives noCharacter, then 13. In "\x1b[ 1D" the digit may not follow the space,
// so '1' and 'D' come out as characters.
INSTANTIATE_TEST_SUITE_P(BrokenSequences, EitherMode, testing::Values(
    Case{"parameters, then the wait runs out", "\x1b[12", {noCharacter}},
    Case{"cut short by Enter", "\x1b[1\r", {noCharacter, character(13)}},
    Case{"cut short by a new sequence", "\x1b[1\x1b[D", {noCharacter, leftArrow}},
    Case{"cut short by DEL", "\x1b[\x7f", {noCharacter, character(8)}},
    Case{"intermediate byte, then D", "\x1b[ D", {noCharacter}},
    Case{"parameter after intermediate", "\x1b[ 1D", {noCharacter, character('1'), character('D')}},
    Case{"overlong parameters", "\x1b[1111111111111111111111111111111111111111;2D3",
         {noCharacter, character('3')}},
    Case{"paste marker with too many digits", "\x1b[00000000000000000200~", {noCharacter}}));

class Utf8Mode : public testing::TestWithParam<Case> {};

TEST_P(Utf8Mode, DecodesTo) {
    EXPECT_EQ(describe(decode(GetParam().bytes, true)), describe(GetParam().keys));
}

// A character outside the PC set gives one noCharacter for its whole sequence, not one per byte.
// The house stays 127, while the byte 0x7f becomes 8.
INSTANTIATE_TEST_SUITE_P(Characters, Utf8Mode, testing::Values(
    Case{"e acute", "\xc3\xa9", {character(0x82)}},
    Case{"y diaeresis", "\xc3\xbf", {character(0x98)}},
    Case{"one half", "\xc2\xbd", {character(0xab)}},
    Case{"no-break space", "\xc2\xa0", {character(0xff)}},
    Case{"full block", "\xe2\x96\x88", {character(0xdb)}},
    Case{"smiling face is code 1", "\xe2\x98\xba", {character(1)}},
    Case{"house is code 127, not Backspace", "\xe2\x8c\x82", {character(127)}},
    Case{"e acute then a digit", "\xc3\xa9" "1", {character(0x82), character('1')}},
    Case{"euro sign has no code", "\xe2\x82\xac", {noCharacter}},
    Case{"emoji has no code", "\xf0\x9f\x98\x80", {noCharacter}},
    Case{"C1 control has no code", "\xc2\x85", {noCharacter}},
    Case{"Alt-e acute", "\x1b\xc3\xa9", {noCharacter}},
    Case{"Alt-e acute then a digit", "\x1b\xc3\xa9" "2", {noCharacter, character('2')}}));

// The number of noCharacter keys shows how bytes are grouped. A valid start that is cut off, such
// as e2 96, counts once; in e0 80 af no two bytes belong together, so it gives three. The byte
// that cut a sequence short is decoded again: c3 c3 a9 still yields 0x82.
INSTANTIATE_TEST_SUITE_P(IllFormed, Utf8Mode, testing::Values(
    Case{"stray continuation byte", "\x80" "1", {noCharacter, character('1')}},
    Case{"lead byte cut off by the wait", "\xc3", {noCharacter}},
    Case{"three-byte lead cut off by the wait", "\xe2\x96", {noCharacter}},
    Case{"lead byte cut off by a letter", "\xc3" "A", {noCharacter, character('A')}},
    Case{"lead byte cut off by Esc", "\xc3\x1b[D", {noCharacter, leftArrow}},
    Case{"lead byte cut off by another lead", "\xc3\xc3\xa9", {noCharacter, character(0x82)}},
    Case{"overlong slash", "\xc0\xaf", {noCharacter, noCharacter}},
    Case{"overlong three-byte form", "\xe0\x80\xaf", {noCharacter, noCharacter, noCharacter}},
    Case{"surrogate", "\xed\xa0\x80", {noCharacter, noCharacter, noCharacter}},
    Case{"beyond U+10FFFF", "\xf4\x90\x80\x80", {noCharacter, noCharacter, noCharacter, noCharacter}},
    Case{"never a lead byte", "\xf5\xff", {noCharacter, noCharacter}},
    Case{"byte inside an escape sequence", "\x1b[1\xc3\xa9", {noCharacter, character(0x82)}}));

class ByteMode : public testing::TestWithParam<Case> {};

TEST_P(ByteMode, DecodesTo) {
    EXPECT_EQ(describe(decode(GetParam().bytes, false)), describe(GetParam().keys));
}

// In byte mode a high byte is its own code, so c3 a9 is two keys and 0x9b does not open a
// sequence.
INSTANTIATE_TEST_SUITE_P(HighCodes, ByteMode, testing::Values(
    Case{"code 130", "\x82", {character(0x82)}},
    Case{"code 255", "\xff", {character(0xff)}},
    Case{"UTF-8 bytes are two codes", "\xc3\xa9", {character(0xc3), character(0xa9)}},
    Case{"an eight-bit CSI is a code", "\x9b" "D", {character(0x9b), character('D')}},
    Case{"Alt and a high code", "\x1b\xe9", {noCharacter}}));

TEST(KeyDecoderWaiting, LoneEscWaitsAndThenIsEsc) {
    KeyDecoder decoder(true);
    decoder.feed(27);
    EXPECT_TRUE(decoder.incomplete());
    // The Esc may still be the start of a sequence, so it is held back until the wait ends.
    EXPECT_FALSE(decoder.next());
    decoder.timeOut();
    EXPECT_FALSE(decoder.incomplete());
    EXPECT_EQ(decoder.next(), esc);
    EXPECT_FALSE(decoder.next());
}

TEST(KeyDecoderWaiting, SequenceByteByByteIsOneKey) {
    KeyDecoder decoder(true);
    // Each prefix, from the lone Esc up to the parameter 2, must stay pending without giving a
    // key.
    for (const char byte : std::string_view("\x1b[1;2")) {
        decoder.feed(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(decoder.incomplete());
        EXPECT_FALSE(decoder.next());
    }
    decoder.feed('D');
    EXPECT_FALSE(decoder.incomplete());
    EXPECT_EQ(takeAll(decoder), std::vector<Key>{leftArrow});
}

TEST(KeyDecoderWaiting, UnfinishedUtf8WaitsOnlyInUtf8Mode) {
    KeyDecoder utf8(true);
    utf8.feed(0xc3);
    EXPECT_TRUE(utf8.incomplete());
    KeyDecoder bytes(false);
    // The same byte starts a character in the other mode, but is a finished key here.
    bytes.feed(0xc3);
    EXPECT_FALSE(bytes.incomplete());
    EXPECT_EQ(bytes.next(), character(0xc3));
}

TEST(KeyDecoderWaiting, TimeOutWithNothingPendingGivesNothing) {
    KeyDecoder decoder(true);
    decoder.feed('1');
    decoder.timeOut();
    EXPECT_EQ(takeAll(decoder), std::vector<Key>{character('1')});
}

TEST(KeyDecoderWaiting, EndlessParametersStayOneKeyAndBounded) {
    KeyDecoder decoder(true);
    decoder.feed(27);
    decoder.feed('[');
    // Far more digits than an integer parameter could hold; they must not be split into keys
    // before the final byte arrives.
    for (int i = 0; i < 100000; ++i) decoder.feed('9');
    EXPECT_TRUE(decoder.incomplete());
    EXPECT_FALSE(decoder.next());
    decoder.feed('~');
    EXPECT_EQ(takeAll(decoder), std::vector<Key>{noCharacter});
}

}  // namespace
}  // namespace mimeon
