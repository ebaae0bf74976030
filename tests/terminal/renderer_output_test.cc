// What the renderer writes: only the difference, one move per skipped stretch, one SGR per
// attribute run, the PC colours as ANSI colours, the glyphs of each mode, the too-small notice, and
// the modes it sets and gives back.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "terminal/renderer.h"
#include "console/text_console.h"
#include "tests/support/vterm_screen.h"

namespace mimeon {
namespace {

// How many control sequences CSI <digits and semicolons> <final> the bytes hold.
int count(const std::string& bytes, char final) {
    int n = 0;
    // Each pass looks for the next ESC [ and skips its parameters. "\x1b[10;40H" stops at H and
    // counts for 'H'; "\x1b[?2026h" stops at the question mark, so private modes are not counted.
    for (std::size_t at = 0; (at = bytes.find("\x1b[", at)) != std::string::npos;) {
        at += 2;
        while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) ++at;
        if (at < bytes.size() && bytes[at] == final) ++n;
    }
    return n;
}
// Cursor moves: CUP and CUF.
int cursorMoves(const std::string& bytes) { return count(bytes, 'H') + count(bytes, 'C'); }
constexpr char sgr = 'm';

// A console, a renderer and an emulator of the given size, already showing a cleared grid.
struct Rig {
    // Brings all three to a common start: the emulator has had the enter sequence and the first
    // frame, so later frames hold just what a test changed.
    explicit Rig(int rows = 25, int columns = 80, GlyphMode mode = GlyphMode::utf8)
        : terminal(rows, columns), renderer(mode, rows, columns) {
        console.startConsole();
        console.clearScreen();
        terminal.feed(Renderer::enterSequence());
        present();
    }
    // The renderer remembers what it has written, so a frame that is not fed leaves the emulator
    // behind. Tests that call frame() directly either expect it empty or feed the bytes
    // themselves.
    std::string present() {
        std::string bytes = renderer.frame(console.screen());
        terminal.feed(bytes);
        return bytes;
    }
    void resize(int rows, int columns) {
        terminal.resize(rows, columns);
        renderer.resize(rows, columns);
    }
    void expectRowsMatch() {
        // A terminal of 24 rows is compared up to row 24. substr counts bytes, so the comparison
        // suits rows of ASCII text.
        for (int row = 1; row <= std::min(terminal.rows(), screenRows); ++row) {
            EXPECT_EQ(terminal.rowText(row).substr(0, screenColumns), console.rowText(row)) << "row " << row;
        }
    }

    TextConsole console;
    VtermScreen terminal;
    Renderer renderer;
};

TEST(RendererOutput, NothingChangedGivesAnEmptyFrame) {
    Rig rig;
    EXPECT_EQ(rig.renderer.frame(rig.console.screen()), "");
    rig.console.printText("Choose.");
    rig.console.setCursorVisible(true);
    EXPECT_NE(rig.present(), "");
    EXPECT_EQ(rig.renderer.frame(rig.console.screen()), "");
}

TEST(RendererOutput, OneChangedCellIsOneMoveAndItsGlyph) {
    Rig rig;
    rig.console.moveCursor(10, 40);
    rig.console.printText("X");
    const std::string bytes = rig.present();
    EXPECT_EQ(cursorMoves(bytes), 1) << bytes;
    EXPECT_EQ(rig.terminal.cell(10, 40).glyph(), U'X');
    EXPECT_EQ(bytes.find("\x1b[H\x1b[J"), std::string::npos) << "no redraw";
    // The two synchronized-update sequences take 16 bytes, which leaves at most 23 for the move,
    // the colour and the glyph.
    EXPECT_LT(bytes.size(), 40u);
    EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u) << "in synchronized update";
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l");
}

TEST(RendererOutput, CursorMovesOnlyWhereCellsAreSkipped) {
    struct Case {
        std::vector<int> changedColumns;  // on row 5
        int moves;
    };
    // Up to four unchanged cells in the same colours cost less written again than skipped.
    const Case cases[] = {{{10, 11, 12}, 1}, {{10, 20}, 2}, {{10, 15}, 1},    {{10, 16}, 2},
                          {{80}, 1},         {{79, 80}, 1}, {{1, 2, 4, 5}, 1}};
    // A fresh rig per case, so the cursor and the colours start alike. {10, 15} leaves four cells
    // between, which are written again after a single move; {10, 16} leaves five, so a second move
    // jumps over them.
    for (const Case& c : cases) {
        Rig rig;
        for (int column : c.changedColumns) {
            rig.console.moveCursor(5, static_cast<std::int16_t>(column));
            rig.console.putChar('#');
        }
        EXPECT_EQ(cursorMoves(rig.present()), c.moves) << "first column " << c.changedColumns.front();
        rig.expectRowsMatch();
    }
}

TEST(RendererOutput, UnchangedCellsBetweenChangesKeepTheirOwnGlyphsAndColours) {
    Rig rig;
    rig.console.moveCursor(3, 1);
    rig.console.setColor(4);
    rig.console.printText("a");
    // 18 is 2 plus 16 for blinking, so X and Y are blinking green between two red letters.
    rig.console.setColor(18);
    rig.console.printText("XY");
    rig.console.setColor(4);
    rig.console.printText("b");
    rig.present();
    // Only the first and fourth cells change. The gap of two is short enough to write again, but
    // its colours differ from those around it, and a pen left red would recolour XY.
    rig.console.moveCursor(3, 1);
    rig.console.printText("c");
    rig.console.moveCursor(3, 4);
    rig.console.printText("d");
    rig.present();
    EXPECT_EQ(rig.terminal.rowText(3).substr(0, 4), "cXYd");
    for (const int column : {2, 3}) {
        EXPECT_EQ(rig.terminal.cell(3, column).foreground.index, 2);
        EXPECT_TRUE(rig.terminal.cell(3, column).blink);
    }
    EXPECT_EQ(rig.terminal.cell(3, 4).foreground.index, 1);
}

TEST(RendererOutput, BlanksThatOnlyChangeForegroundAreLeftAloneExceptUnderTheCursor) {
    Rig rig;
    // 20 is blinking red: 4 plus 16. The blanks keep their black background, so nothing looks
    // different and no byte is due.
    rig.console.setColor(20);
    rig.console.clearScreen();
    EXPECT_EQ(rig.present(), "") << "blinking red blanks look like grey ones";

    // No cell changes here, but the cursor now stands on the blank at row 1, column 1, so its
    // foreground matters and has to be sent.
    rig.console.setCursorVisible(true);
    const std::string bytes = rig.present();
    EXPECT_LT(bytes.size(), 50u) << "that one cell only";
    EXPECT_EQ(rig.terminal.cell(1, 1).foreground.index, 1) << "the cell under the cursor takes its colour";
    EXPECT_TRUE(rig.terminal.cell(1, 1).blink);
}

TEST(RendererOutput, OneSgrPerAttributeRun) {
    Rig rig;
    rig.console.setColor(4);
    rig.console.clearScreen();
    rig.console.setColor(7);
    rig.console.printText("AB");
    // Makes the next frame draw the whole grid; otherwise just A and B would be written and the
    // red blanks would not be put to the test.
    rig.renderer.invalidate();
    const std::string bytes = rig.present();
    // The reset of the take-over and light grey for "AB"; the 1998 red blanks show only their
    // black background, which the pen has already.
    EXPECT_EQ(count(bytes, sgr), 2) << bytes.substr(0, 80);
}

// Runs of blanks in a background of their own, in the middle of a row, to its end and to the end
// of the grid, then black again: erased or written, each cell shows its background.
TEST(RendererOutput, BlankRunsShowTheirBackgroundErasedOrWritten) {
    // PC and ANSI colours swap the bits for red and blue: PC 1 (001) is ANSI 4 (100), and 6 (110)
    // is 3 (011).
    constexpr std::array<int, 8> ansiOfPc{0, 4, 2, 6, 1, 5, 3, 7};
    for (const Blanks blanks : {Blanks::written, Blanks::erased}) {
        // At 80 by 25 the grid ends where the terminal does; at 100 by 30 an erase to the end of a
        // line would run past the grid.
        for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{30, 100}}) {
            SCOPED_TRACE(std::string(blanks == Blanks::erased ? "erased " : "written ") + std::to_string(columns) +
                         "x" + std::to_string(rows));
            Rig rig(rows, columns);
            rig.renderer.setBlanks(blanks);
            Screen screen = rig.console.screen();
            auto paint = [&](int row, int first, int last, std::uint8_t attribute) {
                for (int column = first; column <= last; ++column) screen.at(row, column) = Cell{' ', attribute};
            };
            paint(3, 10, 50, 0x17);
            paint(4, 60, 80, 0x47);
            for (int row = 20; row <= 25; ++row) paint(row, 1, 80, 0x27);
            screen.at(3, 30) = Cell{'x', 0x1E};
            Screen black = rig.console.screen();
            black.at(3, 30) = Cell{'x', 0x0E};
            // The painted grid comes twice: first over the cleared one, then, after the black one,
            // over cells that have already been coloured and blackened.
            for (const Screen* wanted : {&screen, &black, &screen}) {
                rig.terminal.feed(rig.renderer.frame(*wanted));
                for (int row = 1; row <= screenRows; ++row) {
                    for (int column = 1; column <= screenColumns; ++column) {
                        // Bits 4 to 6 hold the background, and the mask drops the blink bit above
                        // them: 0x47 gives 4, which is ANSI 1.
                        const int background = ansiOfPc[static_cast<std::size_t>((wanted->at(row, column).attribute >> 4) & 7)];
                        // A cell in the terminal's default colour has index -1, so black must be
                        // set as index 0 for this to hold.
                        ASSERT_EQ(rig.terminal.cell(row, column).background.index, background) << row << "," << column;
                    }
                }
                EXPECT_EQ(rig.terminal.rowText(3).substr(0, 30), std::string(29, ' ') + "x");
                // Outside the grid the cells keep the terminal's own background, which an erase in
                // a coloured pen would have painted over.
                if (rows > screenRows) {
                    EXPECT_EQ(rig.terminal.cell(screenRows + 1, 1).background.kind, VtermColor::Kind::terminalDefault);
                    EXPECT_EQ(rig.terminal.cell(1, screenColumns + 1).background.kind, VtermColor::Kind::terminalDefault);
                }
            }
        }
    }
}

TEST(RendererOutput, PcColoursBecomeAnsiColours) {
    struct Case {
        std::int16_t colour;      // setColor
        std::uint8_t background;  // attribute bits 4-6
        int foregroundIndex;
        int backgroundIndex;
        bool blink;
    };
    // Bright colours keep their 8 and swap the rest, so 12 (8 + 4) becomes 9 (8 + 1). From 16 up
    // the 16 becomes blinking: 20 is ANSI 1 with blink.
    const Case cases[] = {
        {0, 0, 0, 0, false},    {1, 0, 4, 0, false},   {2, 0, 2, 0, false},
        {3, 0, 6, 0, false},    {4, 0, 1, 0, false},   {5, 0, 5, 0, false},
        {6, 0, 3, 0, false},    {8, 0, 8, 0, false},   {9, 0, 12, 0, false},
        {12, 0, 9, 0, false},   {14, 0, 11, 0, false}, {15, 0, 15, 0, false},
        {20, 0, 1, 0, true},  {23, 0, 7, 0, true},    {7, 1, 7, 4, false},
        {4, 6, 1, 3, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.console.setColor(c.colour);
        rig.console.putChar('x');
        Screen screen = rig.console.screen();
        // The background goes into a copy of the grid by hand: colour 4 with background 6 makes
        // 0x64, shown as 1 on 3.
        screen.at(1, 1).attribute = static_cast<std::uint8_t>(screen.at(1, 1).attribute | (c.background << 4));
        rig.terminal.feed(rig.renderer.frame(screen));
        const VtermCell cell = rig.terminal.cell(1, 1);
        EXPECT_EQ(cell.foreground.index, c.foregroundIndex) << "colour " << c.colour;
        EXPECT_EQ(cell.background.index, c.backgroundIndex) << "colour " << c.colour;
        EXPECT_EQ(cell.blink, c.blink) << "colour " << c.colour;
    }
}

TEST(RendererOutput, GlyphsOfEachMode) {
    struct Case {
        std::uint8_t code;
        std::string utf8;
        char ascii;
    };
    // In ASCII mode a glyph outside printable ASCII turns into a question mark, but the blank
    // ones, 0 and 255, turn into a space. Code 27 must come out as an arrow, not as the start of a
    // sequence.
    const Case cases[] = {
        {0, " ", ' '},        {1, "\u263A", '?'},   {13, "\u266A", '?'},  {27, "\u2190", '?'},  {32, " ", ' '},
        {65, "A", 'A'},       {126, "~", '~'},      {127, "\u2302", '?'}, {130, "\u00E9", '?'}, {196, "\u2500", '?'},
        {219, "\u2588", '?'}, {224, "\u03B1", '?'}, {254, "\u25A0", '?'}, {255, "\u00A0", ' '},
    };
    for (const GlyphMode mode : {GlyphMode::utf8, GlyphMode::ascii}) {
        for (const Case& c : cases) {
            Rig rig(25, 80, mode);
            rig.console.moveCursor(3, 3);
            rig.console.putChar(c.code);
            rig.console.putChar('|');
            const std::string bytes = rig.present();
            const std::string glyph = mode == GlyphMode::utf8 ? c.utf8 : std::string(1, c.ascii);
            // Lengths are in bytes: e acute takes two, so the part compared is two spaces, two
            // bytes and the bar, five in all.
            EXPECT_EQ(rig.terminal.rowText(3).substr(0, 2 + glyph.size() + 1), "  " + glyph + "|")
                << "code " << int{c.code};
            for (const char byte : bytes) {
                const auto b = static_cast<unsigned char>(byte);
                if (mode == GlyphMode::ascii) {
                    ASSERT_LT(b, 0x80) << "code " << int{c.code};
                }
                // Escape is the one control byte allowed, so a carriage return or line feed used
                // for moving would fail as well.
                ASSERT_TRUE(b >= 0x20 || b == 0x1b) << "a raw control byte for code " << int{c.code};
            }
        }
    }
}

TEST(RendererOutput, SizesThatShowTheGrid) {
    struct Case {
        int rows;
        int columns;
        bool grid;
    };
    const Case cases[] = {{25, 80, true},  {24, 80, true},  {50, 200, true}, {23, 80, false},
                          {25, 79, false}, {20, 60, false}, {1, 1, false},   {0, 0, true}};
    for (const Case& c : cases) {
        // The emulator needs a real size, but the renderer below is given 0 by 0 as it is, and
        // must then show the grid.
        const int rows = c.rows > 0 ? c.rows : 25, columns = c.columns > 0 ? c.columns : 80;
        VtermScreen terminal(rows, columns);
        Renderer renderer(GlyphMode::utf8, c.rows, c.columns);
        TextConsole console;
        console.startConsole();
        console.clearScreen();
        console.printText("Mimeon v1.0");
        terminal.feed(renderer.frame(console.screen()));
        const std::string text = terminal.screenText();
        EXPECT_EQ(text.find("Mimeon v1.0") == 0, c.grid) << c.columns << "x" << c.rows << "\n" << text;
    }
}

TEST(RendererOutput, TooSmallNoticeUntilTheTerminalGrows) {
    Rig rig(20, 60);
    // The text is 25 characters wide, leaving 35 of the 60 columns: 17 on the left and 18 on the
    // right.
    const std::string notice = std::string(17, ' ') + "Terminal too small: 60x20" + std::string(18, ' ');
    EXPECT_EQ(rig.terminal.rowText(10), notice);
    EXPECT_EQ(rig.terminal.rowText(11), std::string(21, ' ') + "Mimeon needs 80x24" + std::string(21, ' '));
    EXPECT_FALSE(rig.terminal.cursorVisible());

    rig.console.printText("Choose.");
    rig.console.setCursorVisible(true);
    EXPECT_EQ(rig.present(), "") << "the notice stands while the grid changes";

    // Text in row 25 raises the height needed from 24 to 25, so the notice itself has to change.
    rig.console.moveCursor(25, 1);
    rig.console.printText("x");
    rig.present();
    EXPECT_EQ(rig.terminal.rowText(11), std::string(21, ' ') + "Mimeon needs 80x25" + std::string(21, ' '))
        << "row 25 now holds something";
    // A blank makes the row empty again; the cursor then goes back to column 8, just after the
    // seven characters of "Choose."
    rig.console.moveCursor(25, 1);
    rig.console.printText(" ");
    rig.console.moveCursor(1, 8);

    rig.resize(25, 80);
    rig.present();
    rig.expectRowsMatch();
    EXPECT_EQ(rig.terminal.rowText(1).substr(0, 7), "Choose.");
    EXPECT_TRUE(rig.terminal.cursorVisible());
    EXPECT_EQ(rig.terminal.cursorColumn(), 8);
}

// Whatever is printed after the program starts on a line of its own: the cursor waits at column 1
// of the row below the notice, which is kept free for it on the smallest terminals too.
TEST(RendererOutput, TooSmallNoticeLeavesTheCursorAtTheStartOfTheRowBelowIt) {
    struct Case {
        int rows, columns;
        int lastNoticeRow;
    };
    // With 20 rows the notice takes rows 10 and 11. With two rows there is room for one line only,
    // since the row below must stay free for the cursor.
    for (const Case c : {Case{20, 60, 11}, Case{24, 79, 13}, Case{3, 80, 2}, Case{2, 80, 1}, Case{5, 10, 3}}) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Rig rig(c.rows, c.columns);
        for (int row = 1; row <= c.rows; ++row) {
            const bool blank = rig.terminal.rowText(row).find_first_not_of(' ') == std::string::npos;
            EXPECT_EQ(blank, row > c.lastNoticeRow || row < c.lastNoticeRow - 1) << "row " << row;
        }
        EXPECT_NE(rig.terminal.rowText(c.lastNoticeRow).find("Mimeon"), std::string::npos);
        EXPECT_EQ(rig.terminal.cursorRow(), c.lastNoticeRow + 1);
        EXPECT_EQ(rig.terminal.cursorColumn(), 1);
    }
}

TEST(RendererOutput, EightyByTwentyFourShowsTheNoticeOnlyWhileRowTwentyFiveHoldsSomething) {
    Rig rig(24, 80);
    rig.console.printText("top");
    rig.present();
    EXPECT_EQ(rig.terminal.rowText(1).substr(0, 3), "top");

    rig.console.moveCursor(25, 1);
    rig.console.printText("bottom");
    rig.present();
    EXPECT_NE(rig.terminal.screenText().find("Terminal too small: 80x24"), std::string::npos);
    EXPECT_NE(rig.terminal.screenText().find("Mimeon needs 80x25"), std::string::npos);

    rig.console.clearScreen();
    rig.console.printText("again");
    rig.present();
    rig.expectRowsMatch();
}

TEST(RendererOutput, BottomRightCellNeverScrollsEvenWhereAutowrapStaysOn) {
    Rig rig;
    rig.terminal.feed("\x1b[?7h");
    for (int row = 1; row <= screenRows; ++row) {
        rig.console.moveCursor(static_cast<std::int16_t>(row), 1);
        // Each row gets its own letter, A in row 1 to Y in row 25, so a scroll by one line would
        // make the rows mismatch.
        rig.console.printText(std::string(80, static_cast<char>('A' + row - 1)));
    }
    std::string bytes = rig.renderer.frame(rig.console.screen());
    // Takes out the autowrap-off sequences, five bytes each, as if the terminal ignored them. The
    // full bottom row must then still not scroll the grid.
    for (std::size_t at; (at = bytes.find("\x1b[?7l")) != std::string::npos;) bytes.erase(at, 5);
    rig.terminal.feed(bytes);
    rig.expectRowsMatch();
}

TEST(RendererOutput, EnterAndLeaveSetAndGiveBackTheModes) {
    VtermScreen terminal(25, 80);
    terminal.feed("shell prompt$ \x1b[1;31m");
    terminal.feed(Renderer::enterSequence());
    EXPECT_EQ(terminal.rowText(1), std::string(80, ' '));
    EXPECT_FALSE(terminal.autowrap());
    EXPECT_FALSE(terminal.cursorVisible());

    Renderer renderer(GlyphMode::utf8);
    TextConsole console;
    console.startConsole();
    console.clearScreen();
    console.moveCursor(12, 25);
    console.printText("Goodbye");
    console.endLine();
    console.stopConsole();
    terminal.feed(renderer.frame(console.screen()).substr(0, 40));  // cut short, as by a signal
    terminal.feed(Renderer::leaveSequence());
    // The cut took away the end of the frame, where the update is closed, so the leave sequence
    // has to close it.
    EXPECT_FALSE(terminal.synchronizedUpdate());
    EXPECT_TRUE(terminal.autowrap());
    EXPECT_TRUE(terminal.cursorVisible());
    terminal.feed("$");
    const VtermCell prompt = terminal.cell(terminal.cursorRow(), terminal.cursorColumn() - 1);
    EXPECT_EQ(prompt.foreground.kind, VtermColor::Kind::terminalDefault);
    EXPECT_EQ(prompt.background.kind, VtermColor::Kind::terminalDefault);

    // The same ending with the whole frame delivered: the leave sequence keeps the grid on the
    // screen and the cursor at column 1 below the last line.
    Rig rig;
    rig.console.moveCursor(12, 25);
    rig.console.printText("Goodbye");
    rig.console.endLine();
    rig.console.stopConsole();
    rig.present();
    rig.terminal.feed(Renderer::leaveSequence());
    rig.expectRowsMatch();
    EXPECT_EQ(rig.terminal.cursorRow(), 13);
    EXPECT_EQ(rig.terminal.cursorColumn(), 1);
}

}  // namespace
}  // namespace mimeon
