/*
 * Runs inputNumber against a scripted keyboard and a display that records what it is shown, then
 * checks the returned number, the echoed cells and the cursor. Keys are queued before the call,
 * since the script throws when it runs dry. The last presented screen is the one shown while
 * waiting for Enter, so it tells where editing left the cursor; the console itself shows the state
 * after the line ended.
 */
#include "console/input_number.h"
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/golden_screen.h"
#include "tests/support/recording_display.h"
#include "console/run_time_error.h"
#include "tests/support/scripted_keyboard.h"

namespace mimeon {
namespace {

// Nine characters with both spaces, so on a fresh row the reply starts in column 10.
constexpr std::string_view choose = " Choose. ";

class InputNumberTest : public ::testing::Test {
protected:
    // Starting hides the visible cursor and clearing puts the position at (1, 1); the expected
    // rows and columns below count from there.
    void SetUp() override {
        console.startConsole();
        console.clearScreen();
    }

    float input(std::string_view prompt = choose) { return inputNumber(console, keyboard, prompt); }

    // Where the visible cursor stood, and whether it was shown, at the last wait for a key.
    void expectCursorAtLastWait(int row, int column) {
        EXPECT_TRUE(display.last.cursorVisible);
        EXPECT_EQ(display.last.cursorRow, row);
        EXPECT_EQ(display.last.cursorColumn, column);
    }

    void expectGolden(const std::string& name) {
        EXPECT_TRUE(matchesGoldenScreen(std::string(MIMEON_GOLDEN_DIR) + "/" + name, console.screenText()));
    }

    RecordingDisplay display;
    TextConsole console{&display};
    ScriptedKeyboard keyboard;
};

struct EditCase {
    const char* name;
    std::vector<Key> keys;  // Enter follows
    const char* row;        // row 1 afterwards, code 0 shown as a space
    float value;
    int columnAtEnter;  // where the cursor stood when Enter was read
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

std::vector<Key> joined(std::initializer_list<std::vector<Key>> parts) {
    std::vector<Key> keys;
    for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

// InputNumberTest is a plain fixture, so the parameter interface is mixed in here.
class EditTest : public InputNumberTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, EditsEchoesAndConverts) {
    keyboard.add(GetParam().keys);
    keyboard.add(enterKey);
    const float value = input();
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(console.rowText(1), paddedRow(GetParam().row));
    expectCursorAtLastWait(1, GetParam().columnAtEnter);
    // Enter ends the line, so a reply on row 1 leaves the cursor at (2, 1).
    EXPECT_EQ(console.cursorPosition().row, 2);
    EXPECT_EQ(console.cursorPosition().column, 1);
    EXPECT_EQ(keyboard.remaining(), 0u);
}

// columnAtEnter is 10 plus the characters left in the reply: the five of "1\t2\x03\n" give 15,
// while "12\b3" leaves two and gives 12. The literal after \x1b is split because a following 4
// would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    ::testing::Values(
        EditCase{"EnterAlone", {}, " Choose.", 0, 10},
        EditCase{"Digits", keysOf("12"), " Choose. 12", 12, 12},
        EditCase{"Backspace", keysOf("12\b3"), " Choose. 13", 13, 12},
        EditCase{"LeftArrow", joined({keysOf("12"), {leftArrowKey}, keysOf("3")}), " Choose. 13", 13, 12},
        EditCase{"Escape", keysOf("123\x1b" "4"), " Choose. 4", 4, 11},
        EditCase{"BackspaceOnEmptyLineKeepsThePrompt", keysOf("\b\b1"), " Choose. 1", 1, 11},
        EditCase{"EscapeOnEmptyLine", keysOf("\x1b"), " Choose.", 0, 10},
        EditCase{"EscapeLeavesTheCursorAfterThePrompt", keysOf("98765\x1b"), " Choose.", 0, 10},
        EditCase{"RightArrowAddsCode0AndEndsTheNumber", joined({keysOf("3"), {rightArrowKey}, keysOf("5")}),
                 " Choose. 3 5", 3, 13},
        EditCase{"ControlCodesAreAddedAsThemselves", keysOf("1\t2\x03\n"), " Choose. 1\t2\x03\n", 1, 15},
        EditCase{"HighCodesAreAddedAsThemselves", keysOf("7\xe9"), " Choose. 7\xe9", 7, 12}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST_F(InputNumberTest, TypedTextStartsInColumn10AfterThePrompt) {
    keyboard.reply("1");
    EXPECT_EQ(input(), 1.0f);
    EXPECT_EQ(console.screen().at(1, 9), (Cell{' ', 7}));
    EXPECT_EQ(console.screen().at(1, 10), (Cell{'1', 7}));
}

// Row text shows code 0 as a space, so the cell is read directly.
TEST_F(InputNumberTest, CodeZeroIsStoredInItsCell) {
    keyboard.add({characterKey('3'), rightArrowKey, characterKey('5'), enterKey});
    input();
    EXPECT_EQ(console.screen().at(1, 11).character, 0);
}

TEST_F(InputNumberTest, PromptIsWrittenWithoutTheLineFitRule) {
    // Columns 75 to 80 take the first six characters of the prompt and the other three go to row
    // 2. printText would have moved the whole prompt down instead.
    console.moveCursor(1, 75);
    keyboard.reply("2");
    EXPECT_EQ(input(), 2.0f);
    EXPECT_EQ(console.rowText(1), paddedRow(std::string(74, ' ') + " Choos"));
    EXPECT_EQ(console.rowText(2), paddedRow("e. 2"));
    EXPECT_EQ(console.cursorPosition().row, 3);
}

TEST_F(InputNumberTest, PressEnterPromptWithEnterAlone) {
    keyboard.add(enterKey);
    EXPECT_EQ(input(" Press enter. "), 0.0f);
    EXPECT_EQ(console.rowText(1), paddedRow(" Press enter. "));
}

TEST_F(InputNumberTest, FullLineIgnoresThe256thCharacterButBackspaceErasesThe255th) {
    // 254 zeros and a 1: the reply is 1. The ignored 2 would make it 12.
    const std::string full = std::string(254, '0') + "1";
    keyboard.type(full + "2");
    keyboard.add(enterKey);
    EXPECT_EQ(input(), 1.0f);
    // Prompt and reply: 264 characters, rows 1 to 3 full and 24 on row 4.
    EXPECT_EQ(console.rowText(4), paddedRow(full.substr(full.size() - 24)));
    // 264 is 3 * 80 + 24, so the cursor waits in column 25.
    expectCursorAtLastWait(4, 25);

    console.clearScreen();
    // The 2 was never stored, so the backspace removes the 1 and the 3 takes its place as
    // character 255.
    keyboard.type(full + "2\b3");
    keyboard.add(enterKey);
    EXPECT_EQ(input(), 3.0f);
    EXPECT_EQ(console.rowText(4), paddedRow(full.substr(full.size() - 24, 23) + "3"));
}

TEST_F(InputNumberTest, EscapeErasesAReplyThatWrappedOntoTheNextRow) {
    // 71 zeros fill columns 10 to 80 of row 1 and 29 go to row 2, so erasing has to cross back
    // over the row boundary.
    keyboard.type(std::string(100, '0') + "\x1b");
    keyboard.add(enterKey);
    EXPECT_EQ(input(), 0.0f);
    EXPECT_EQ(console.rowText(1), paddedRow(" Choose."));
    EXPECT_EQ(console.rowText(2), paddedRow(""));
    expectCursorAtLastWait(1, 10);
}

TEST_F(InputNumberTest, BackspaceInColumn1OfAWrappedReplyBlanksColumn80Above) {
    keyboard.type(std::string(71, '0'));  // fills row 1; the cursor goes to (2, 1)
    keyboard.add({backspaceKey, enterKey});
    input();
    expectCursorAtLastWait(1, 80);
    EXPECT_EQ(console.rowText(1), paddedRow(" Choose. " + std::string(70, '0')));
    EXPECT_EQ(console.cursorPosition().row, 2);
}

TEST_F(InputNumberTest, CharacterTypedAfterBackspaceInColumn1TakesTheErasedPlace) {
    // The backspace returns to (1, 80), the 4 fills that cell, and the cursor wraps to (2, 1)
    // again.
    keyboard.reply(std::string(71, '0') + "\b4");
    EXPECT_EQ(input(), 4.0f);
    EXPECT_EQ(console.rowText(1), " Choose. " + std::string(70, '0') + "4");
    EXPECT_EQ(console.rowText(2), paddedRow(""));
    expectCursorAtLastWait(2, 1);
}

TEST_F(InputNumberTest, BackspaceAfterAPendingWrapScrollsAndBlanksRow23Column80) {
    for (int row = 1; row <= screenRows; ++row) {
        // Row 24 is left for the prompt. The other labels make the scroll visible in the golden
        // screen.
        if (row == 24) continue;
        console.moveCursor(static_cast<std::int16_t>(row), 1);
        console.printText((row < 10 ? "row 0" : "row ") + std::to_string(row));
    }
    console.moveCursor(24, 1);
    keyboard.type(std::string(71, '0'));  // the last one lands in (24, 80): a wrap is pending
    keyboard.add({backspaceKey, enterKey});
    EXPECT_EQ(input(), 0.0f);
    // The pending wrap scrolled the reply from row 24 to row 23 before the backspace, so the
    // erased cell is (23, 80).
    expectCursorAtLastWait(23, 80);
    expectGolden("backspace_after_pending_wrap.txt");
    EXPECT_EQ(console.cursorPosition().row, 24);
    EXPECT_EQ(console.cursorPosition().column, 1);
}

TEST_F(InputNumberTest, VisibleCursorIsShownWhileTypingAndPutBackAfter) {
    keyboard.reply("5");
    input();
    expectCursorAtLastWait(1, 11);
    // The earlier state is put back, not a fixed one: hidden here, shown in the second half.
    EXPECT_FALSE(console.screen().cursorVisible);

    console.setCursorVisible(true);
    keyboard.reply("5");
    input();
    EXPECT_TRUE(console.screen().cursorVisible);
}

TEST_F(InputNumberTest, PresentsTheScreenBeforeEveryKey) {
    keyboard.reply("12\b3");
    input();
    // Equality also means that SetUp and the end of the line present nothing.
    EXPECT_EQ(display.presents, keyboard.keysRead());
}

TEST_F(InputNumberTest, KeysAfterEnterWaitForTheNextPrompt) {
    keyboard.reply("1");
    keyboard.reply("2");
    EXPECT_EQ(input(), 1.0f);
    // The 2 and its Enter are still queued; the first call must not read past its own Enter.
    EXPECT_EQ(keyboard.remaining(), 2u);
    EXPECT_EQ(input(), 2.0f);
    EXPECT_EQ(console.rowText(2), paddedRow(" Choose. 2"));
    // With no keys left the scripted keyboard throws, where a real one would wait.
    EXPECT_THROW(input(), ScriptExhausted);
}

// The conversion fails only after Enter has ended the line, so the cursor must already be hidden
// again and stand on the next row when the error arrives.
TEST_F(InputNumberTest, TooLargeForSinglePrecisionIsError6AfterTheLineEnds) {
    keyboard.reply("1E39");
    try {
        input();
        // Reached only if input() returns, so a missing error fails the test.
        ADD_FAILURE() << "no error";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number(), errorOverflow);
    }
    EXPECT_FALSE(console.screen().cursorVisible);
    EXPECT_EQ(console.cursorPosition().row, 2);
    EXPECT_EQ(console.cursorPosition().column, 1);
}

TEST_F(InputNumberTest, OrderOf4933OrMoreGives2To127WithoutError) {
    // The decimal order here is 5001. Such replies become 2^127, which fits a float, so this
    // larger number passes where 1E39 raises an error.
    keyboard.reply("1E5000");
    EXPECT_EQ(input(), 0x1p127f);
    EXPECT_EQ(formatNumber(0x1p127f), " 1.701412E+38 ");
}

}  // namespace
}  // namespace mimeon
