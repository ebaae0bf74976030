/*
 * Drives TextConsole through its public calls and compares cells, row text, attribute and cursor
 * with the expected screen. Most tests work on one 25 by 80 grid in which rows 1 to 24 scroll and
 * row 25 stays put. The main subject is how text, line ends and cursor moves meet at column 80 and
 * on rows 24 and 25, above all the pending wrap left when a character fills (24, 80). The last
 * tests cover starting, stopping and the visible cursor, using a recording display where
 * presentation matters.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/golden_screen.h"
#include "tests/support/recording_display.h"
#include "console/run_time_error.h"

namespace mimeon {
namespace {

// Infinity has no printable text, so the error must come before any cell or the cursor changes.
// The copy of the whole screen taken beforehand shows that.
TEST(PrintNumber, PrintsNothingOnOverflow) {
    TextConsole console;
    console.clearScreen();
    const Screen before = console.screen();
    EXPECT_THROW(console.printNumber(std::numeric_limits<float>::infinity()), RunTimeError);
    EXPECT_EQ(console.screen(), before);
}

// ---- Screen model ----

class ConsoleTest : public ::testing::Test {
protected:
    // Gives each test attribute 7, a hidden cursor and blank cells with the position at (1, 1).
    void SetUp() override {
        console.startConsole();
        console.clearScreen();
    }

    // Rows 1 to 25 each labelled "row NN" in column 1, cursor then put back to (1, 1).
    void labelRows() {
        for (int row = 1; row <= screenRows; ++row) {
            console.moveCursor(static_cast<std::int16_t>(row), 1);
            // The extra 0 keeps each label six characters wide, so a scrolled row can be told by
            // its number.
            console.printText((row < 10 ? "row 0" : "row ") + std::to_string(row));
        }
        console.moveCursor(1, 1);
    }

    // The default makes a plain call also check that no wrap is pending.
    void expectCursor(int row, int column, bool wrapPending = false) {
        const auto at = console.cursorPosition();
        EXPECT_EQ(at.row, row);
        EXPECT_EQ(at.column, column);
        EXPECT_EQ(at.wrapPending, wrapPending);
    }

    void expectGolden(const std::string& name) {
        EXPECT_TRUE(matchesGoldenScreen(std::string(MIMEON_GOLDEN_DIR) + "/" + name, console.screenText()));
    }

    TextConsole console;
};

TEST_F(ConsoleTest, ItemThatWouldPassColumn80StartsOnTheNextRow) {
    // Six characters from column 76 would end in column 81, so the whole item moves down and row 3
    // stays blank.
    console.moveCursor(3, 76);
    console.printNumber(1000);  // " 1000 ": 6 characters, sign and trailing space counted
    EXPECT_EQ(console.rowText(3), paddedRow(""));
    EXPECT_EQ(console.rowText(4), paddedRow(" 1000 "));
    expectCursor(4, 7);
}

TEST_F(ConsoleTest, ItemEndingInColumn80FillsTheRowAndMovesOn) {
    // Six characters from column 75 end exactly in column 80, which still fits. Away from row 24
    // the cursor goes to the next row at once, with no pending wrap.
    console.moveCursor(3, 75);
    console.printText("abcdef");
    EXPECT_EQ(console.rowText(3), paddedRow(std::string(74, ' ') + "abcdef"));
    EXPECT_EQ(console.rowText(4), paddedRow(""));
    expectCursor(4, 1);
}

TEST_F(ConsoleTest, LongTextWrapsCharacterByCharacterAndIsNeverMoved) {
    const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
    console.printText(hundred);
    EXPECT_EQ(console.rowText(1), hundred.substr(0, 80));
    EXPECT_EQ(console.rowText(2), paddedRow(hundred.substr(80)));
    expectCursor(2, 21);

    // The fit rule applies only to items that could fit on one row. Here 31 characters go in
    // columns 50 to 80 and the other 69 on row 6, which leaves the cursor in column 70.
    console.moveCursor(5, 50);
    console.printText(hundred);  // longer than a row: written from column 50 as it stands
    EXPECT_EQ(console.rowText(5), paddedRow(std::string(49, ' ') + hundred.substr(0, 31)));
    EXPECT_EQ(console.rowText(6), paddedRow(hundred.substr(31)));
    expectCursor(6, 70);
}

TEST_F(ConsoleTest, EndLineOnRow23DoesNotScroll) {
    labelRows();
    console.moveCursor(23, 40);
    const std::string before = console.screenText();
    console.endLine();
    EXPECT_EQ(console.screenText(), before);
    expectCursor(24, 1);
}

TEST_F(ConsoleTest, EndLineOnRows24And25ScrollsRows1To24Only) {
    for (std::int16_t row : {24, 25}) {
        SCOPED_TRACE(row);
        // Labelling again restores the same starting screen for the second pass, so both rows can
        // be compared with one golden file.
        labelRows();
        console.moveCursor(row, 40);
        console.endLine();
        expectGolden("scrolled_once.txt");
        expectCursor(24, 1);
    }
}

// The blank row takes the color in force at the scroll, while row 25 is outside the scrolled area
// and keeps attribute 7.
TEST_F(ConsoleTest, ScrollBlanksRow24InTheCurrentAttribute) {
    console.setColor(4);
    console.moveCursor(24, 1);
    console.endLine();
    for (int column = 1; column <= screenColumns; ++column) {
        EXPECT_EQ(console.screen().at(24, column), (Cell{' ', 4}));
        EXPECT_EQ(console.screen().at(25, column), (Cell{' ', 7}));
    }
}

// A print whose last character lands in (24, 80) leaves a pending wrap; what comes next decides.
class PendingWrapTest : public ConsoleTest {
protected:
    void SetUp() override {
        // The override replaces the base SetUp, so it has to be called for the console to be
        // started and cleared first.
        ConsoleTest::SetUp();
        labelRows();
        console.moveCursor(24, 1);
        // Exactly 80 characters from column 1 fill row 24. The cursor stays in column 80 with the
        // wrap pending, and the scroll waits for the next output.
        console.printText(std::string(80, '#'));
        beforeNext = console.screenText();
    }

    std::string beforeNext;
};

TEST_F(PendingWrapTest, LastCharacterInColumn80OfRow24DoesNotScroll) {
    EXPECT_EQ(console.rowText(24), std::string(80, '#'));
    EXPECT_EQ(console.rowText(23), paddedRow("row 23"));
    expectCursor(24, 80, true);
}

TEST_F(PendingWrapTest, NextCharacterScrollsFirst) {
    console.printText("x");
    expectGolden("pending_wrap_then_print.txt");
    // The scroll empties row 24, x goes to (24, 1) and the cursor moves on to column 2.
    expectCursor(24, 2);
}

// One scroll settles the pending wrap and a second one is the line end itself.
TEST_F(PendingWrapTest, EndLineScrollsTwice) {
    console.endLine();
    expectGolden("pending_wrap_then_end_line.txt");
    expectCursor(24, 1);
}

// A cursor move replaces the position that was waiting to wrap, so the full row 24 stays where it
// is.
TEST_F(PendingWrapTest, MoveCursorDropsItWithoutScrolling) {
    console.moveCursor(10, 5);
    EXPECT_EQ(console.screenText(), beforeNext);
    expectCursor(10, 5);
}

TEST_F(PendingWrapTest, ClearScreenDropsItWithoutScrolling) {
    console.clearScreen();
    for (int row = 1; row <= screenRows; ++row) EXPECT_EQ(console.rowText(row), paddedRow("")) << row;
    expectCursor(1, 1);
}

TEST_F(PendingWrapTest, EmptyTextChangesNothing) {
    console.printText("");
    EXPECT_EQ(console.screenText(), beforeNext);
    expectCursor(24, 80, true);
    console.printText("y");  // the wrap is still pending: scroll, then (24, 1)
    EXPECT_EQ(console.rowText(23), std::string(80, '#'));
    EXPECT_EQ(console.rowText(24), paddedRow("y"));
}

TEST_F(PendingWrapTest, SettlePendingWrapScrollsNow) {
    console.settlePendingWrap();
    EXPECT_EQ(console.rowText(23), std::string(80, '#'));
    expectCursor(24, 1);
    // A second call must do nothing, or the row of # would move up to row 22.
    console.settlePendingWrap();  // nothing pending: nothing happens
    EXPECT_EQ(console.rowText(23), std::string(80, '#'));
    expectCursor(24, 1);
}

TEST_F(ConsoleTest, TextPastColumn80OfRow25ContinuesOnRow24) {
    labelRows();
    console.moveCursor(25, 1);
    // 85 characters are longer than a row, so the text starts in place. Leaving row 25 scrolls
    // rows 1 to 24 first, which is why the label of row 24 ends up on row 23 and the last five
    // characters land on the emptied row 24.
    console.printText(std::string(80, 'a') + "bcdef");
    EXPECT_EQ(console.rowText(25), std::string(80, 'a'));
    EXPECT_EQ(console.rowText(24), paddedRow("bcdef"));
    EXPECT_EQ(console.rowText(23), paddedRow("row 24"));
    expectCursor(24, 6);
}

TEST_F(ConsoleTest, ItemThatDoesNotFitOnRow25StartsOnRow24) {
    labelRows();
    console.moveCursor(25, 75);
    // Eight characters from column 75 would end in column 82. There is no row below 25, so the
    // item goes to row 24 after a scroll, and row 25 keeps its label.
    console.printText("abcdefgh");
    EXPECT_EQ(console.rowText(25), paddedRow("row 25"));
    EXPECT_EQ(console.rowText(24), paddedRow("abcdefgh"));
    EXPECT_EQ(console.rowText(23), paddedRow("row 24"));
    expectCursor(24, 9);
}

TEST_F(ConsoleTest, EmptyTextChangesNoCellAndNoCursor) {
    labelRows();
    console.moveCursor(7, 79);
    const Screen before = console.screen();
    console.printText("");
    EXPECT_EQ(console.screen(), before);
    expectCursor(7, 79);
}

TEST_F(ConsoleTest, MoveCursorAcceptsTheCornersAndRejectsEverythingOutside) {
    console.moveCursor(25, 80);
    expectCursor(25, 80);
    console.moveCursor(1, 1);
    // Each pair breaks the range of 1 to 25 or 1 to 80 in one coordinate only, including the
    // extremes of std::int16_t. The cursor stays at (1, 1), so a rejected move changes nothing.
    const std::vector<std::pair<std::int16_t, std::int16_t>> outside = {
        {26, 1}, {0, 1}, {1, 0}, {1, 81}, {-1, 1}, {1, -32768}, {32767, 80}};
    for (const auto& [row, column] : outside) {
        SCOPED_TRACE(testing::Message() << "(" << row << ", " << column << ")");
        try {
            console.moveCursor(row, column);
            ADD_FAILURE() << "no error";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), errorArgumentOutOfRange);
        }
        expectCursor(1, 1);
    }
}

TEST_F(ConsoleTest, SetColorSetsForegroundAndBlinkKeepingTheBackground) {
    // Colors 16 to 31 are the foregrounds 0 to 15 with the blink bit 0x80: 20 is 16 + 4 and gives
    // 0x84. The background bits between them stay 0 here.
    const std::vector<std::pair<std::int16_t, std::uint8_t>> cases = {
        {20, 0x84}, {4, 0x04}, {0, 0x00}, {15, 0x0F}, {16, 0x80}, {31, 0x8F}, {7, 0x07}};
    for (const auto& [color, attribute] : cases) {
        console.setColor(color);
        EXPECT_EQ(console.attribute(), attribute) << color;
    }
}

TEST_F(ConsoleTest, SetColorOutOfRangeIsError5AndChangesNothing) {
    // An attribute other than the default shows that a rejected color neither changes nor resets
    // it.
    console.setColor(20);
    for (std::int16_t color : {-1, 32, -32768, 32767}) {
        try {
            console.setColor(color);
            ADD_FAILURE() << "no error for " << color;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), errorArgumentOutOfRange);
        }
        EXPECT_EQ(console.attribute(), 0x84);
    }
}

TEST_F(ConsoleTest, OnlyCellsWrittenAfterSetColorTakeTheNewColor) {
    console.printText("ab");
    console.setColor(4);
    console.printText("c");
    // The attribute is stored in each cell when it is written, so b keeps 7 after the color
    // changes.
    EXPECT_EQ(console.screen().at(1, 2), (Cell{'b', 7}));
    EXPECT_EQ(console.screen().at(1, 3), (Cell{'c', 4}));
}

TEST_F(ConsoleTest, ClearScreenInColor4BlanksAllCellsRedAndKeepsTheColor) {
    labelRows();
    console.moveCursor(9, 9);
    console.setColor(4);
    console.clearScreen();
    // Unlike a scroll, clearing also recolors row 25.
    for (const Cell& cell : console.screen().cells) ASSERT_EQ(cell, (Cell{' ', 4}));
    EXPECT_EQ(console.attribute(), 4);
    expectCursor(1, 1);
}

TEST_F(ConsoleTest, BarOverwriteChangesOnlyItsCell) {
    console.moveCursor(4, 1);
    console.printText(std::string(60, 'x'));
    console.moveCursor(4, 1);
    console.printText(" |");
    console.moveCursor(4, 36);
    console.printText("|");
    // " |" covers columns 1 and 2 and the second bar column 36, which leaves 33 x between them and
    // 24 up to column 60.
    EXPECT_EQ(console.rowText(4), paddedRow(" |" + std::string(33, 'x') + "|" + std::string(24, 'x')));
    expectCursor(4, 37);
}

// Bell, line feed and carriage return take one cell each like any other code, so five codes leave
// the cursor in column 6.
TEST_F(ConsoleTest, PutCharStoresControlCodesWithoutActingOnThem) {
    for (std::uint8_t code : {7, 10, 13, 0, 255}) console.putChar(code);
    const std::vector<std::uint8_t> expected = {7, 10, 13, 0, 255};
    for (int column = 1; column <= 5; ++column) {
        EXPECT_EQ(console.screen().at(1, column).character, expected[static_cast<std::size_t>(column - 1)]);
    }
    expectCursor(1, 6);
}

// putChar follows the same wrap rule as printText: the y scrolls z up to row 23 before it is
// written.
TEST_F(ConsoleTest, PutCharInColumn80OfRow24LeavesAPendingWrap) {
    console.moveCursor(24, 80);
    console.putChar('z');
    expectCursor(24, 80, true);
    console.putChar('y');
    EXPECT_EQ(console.rowText(23), paddedRow(std::string(79, ' ') + "z"));
    EXPECT_EQ(console.rowText(24), paddedRow("y"));
}

TEST(ConsoleLifecycle, StartOnRow25MovesUpWithOneLineEnd) {
    TextConsole console;
    console.moveCursor(24, 1);
    console.printText("last");
    // Row 25 does not scroll, so starting there ends the line once: rows 1 to 24 move up, "last"
    // goes to row 23 and the cursor to (24, 1).
    console.startConsole(25, 30);
    EXPECT_EQ(console.rowText(23), paddedRow("last"));
    EXPECT_EQ(console.cursorPosition().row, 24);
    EXPECT_EQ(console.cursorPosition().column, 1);
    EXPECT_EQ(console.attribute(), 7);
    EXPECT_FALSE(console.screen().cursorVisible);
}

TEST(ConsoleLifecycle, StopShowsTheVisibleCursorAtTheCursorAndPresentsTheGrid) {
    RecordingDisplay display;
    TextConsole console(&display);
    console.startConsole();
    console.clearScreen();
    console.moveCursor(12, 25);
    console.printText("bye");
    console.endLine();
    console.stopConsole();
    // Exactly one present means that the calls before stopConsole showed nothing. The assertion
    // stops the test here, because the checks below read the screen of that present.
    ASSERT_EQ(display.presents, 1u);
    EXPECT_TRUE(display.last.cursorVisible);
    EXPECT_EQ(display.last.cursorRow, 13);
    EXPECT_EQ(display.last.cursorColumn, 1);
    EXPECT_EQ(display.last.at(12, 25).character, 'b');
}

// The returned value lets a caller put the former state back after showing the cursor for a while.
TEST(ConsoleLifecycle, SetCursorVisibleGivesThePreviousState) {
    TextConsole console;
    console.startConsole();
    EXPECT_FALSE(console.setCursorVisible(true));
    EXPECT_TRUE(console.screen().cursorVisible);
    EXPECT_TRUE(console.setCursorVisible(false));
    EXPECT_FALSE(console.screen().cursorVisible);
}

}  // namespace
}  // namespace mimeon
