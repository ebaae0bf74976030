// The renderer's output, fed to a real terminal emulator, shows exactly the console's grid:
// glyphs, colours, blink and the visible cursor, on terminals of several sizes, through random
// sequences of console operations and redraws; with blanks erased (libvterm erases with the
// current background, as a bce terminal does) and with blanks written, where nothing is erased but
// in the default colours, as a terminal without bce needs.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <utility>

#include "console/cp437.h"
#include "terminal/renderer.h"
#include "console/text_console.h"
#include "tests/support/sequence_scan.h"
#include "tests/support/vterm_screen.h"

namespace mimeon {
namespace {

// Renders grids with the Renderer, replays the bytes in a VtermScreen and compares every terminal
// cell with values worked out here from the character and attribute bytes. One test changes the
// grid through a TextConsole driven by OperationSource; the other writes runs straight into a
// Screen. In both, terminal, renderer and grid live on from step to step, so a frame has to be
// right on top of what earlier frames left. The enter sequence therefore goes in before the first
// frame, and each frame is fed before the next grid is checked.
constexpr std::array<int, 8> ansiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

// The PC numbers colours with blue as bit 0 and red as bit 2, ANSI the other way round, so the
// table swaps those bits while the brightness bit, 8, is carried over. Attribute 0x1E has
// foreground 14, which is 8 + 6 and becomes 8 + 3 = 11.
int expectedForeground(std::uint8_t attribute) {
    const int colour = attribute & 0x0F;
    return (colour & 8) + ansiOfPc[static_cast<std::size_t>(colour & 7)];
}
// Only bits 4 to 6 are background; bit 7 is blink and must be masked off. 0x9F shifts to 9, masks
// to 1 (blue) and gives ANSI 4.
int expectedBackground(std::uint8_t attribute) { return ansiOfPc[static_cast<std::size_t>((attribute >> 4) & 7)]; }

// Empty means that leaving the row out loses nothing visible: codes 0, 32 and 255 count as blank,
// foreground and blink are ignored, but a background colour or a visible cursor on the row makes
// it count as used.
bool rowTwentyFiveEmpty(const Screen& screen) {
    for (int column = 1; column <= screenColumns; ++column) {
        const Cell& cell = screen.at(screenRows, column);
        if ((cell.character != 0 && cell.character != ' ' && cell.character != 0xFF) || (cell.attribute & 0x70) != 0) {
            return false;
        }
    }
    return !(screen.cursorVisible && screen.cursorRow == screenRows);
}

// The answer depends on the grid as well as the size: a terminal of 24 rows can fit one frame and
// not the next, as soon as something lands on row 25.
bool gridFits(const VtermScreen& terminal, const Screen& screen) {
    if (terminal.columns() < screenColumns || terminal.rows() < screenRows - 1) return false;
    return terminal.rows() >= screenRows || rowTwentyFiveEmpty(screen);
}

// What a code looks like on the terminal: its code page 437 glyph, or in ASCII mode the printable
// ASCII character, a blank for 0 and 255, '?' for the rest.
char32_t expectedGlyph(GlyphMode mode, std::uint8_t code) {
    if (mode == GlyphMode::utf8) return cp437ToUnicode(code);
    // 127 is a control code, so it falls through to '?', as 200 does; 65 stays 'A'.
    if (code >= 32 && code < 127) return code;
    return code == 0 || code == 255 ? U' ' : U'?';
}

// The terminal shows `screen` at its top-left, the rest blank in default colours.
void expectShows(const VtermScreen& terminal, const Screen& screen, GlyphMode mode, const std::string& where) {
    SCOPED_TRACE(where);
    // A frame must close its own synchronized update and leave autowrap off, even after other
    // output has switched it on.
    ASSERT_FALSE(terminal.synchronizedUpdate());
    ASSERT_FALSE(terminal.autowrap());
    // On a terminal of 24 rows, row 25 of the grid is not compared, so callers must pass only
    // grids that fit.
    const int rows = std::min(terminal.rows(), screenRows);
    for (int row = 1; row <= terminal.rows(); ++row) {
        for (int column = 1; column <= terminal.columns(); ++column) {
            const VtermCell shown = terminal.cell(row, column);
            if (row > rows || column > screenColumns) {
                ASSERT_EQ(shown.glyph(), U' ') << "outside the grid at " << row << "," << column;
                // The kind is compared, not an index: the margin must have the terminal's own
                // background, not a palette black.
                ASSERT_EQ(shown.background.kind, VtermColor::Kind::terminalDefault);
                continue;
            }
            const Cell& cell = screen.at(row, column);
            ASSERT_EQ(shown.glyph(), expectedGlyph(mode, cell.character))
                << "code " << int{cell.character} << " at " << row << "," << column;
            ASSERT_EQ(shown.background.index, expectedBackground(cell.attribute)) << row << "," << column;
            // Bright colours have to arrive as palette indexes 8 to 15; a renderer that used bold
            // for brightness would fail here.
            ASSERT_FALSE(shown.bold || shown.reverse || shown.underline) << row << "," << column;
            // A blank's foreground and blink do not show, except under the visible cursor.
            const bool underCursor = screen.cursorVisible && row == screen.cursorRow && column == screen.cursorColumn;
            if (shown.glyph() == U' ' && !underCursor) continue;
            ASSERT_EQ(shown.foreground.index, expectedForeground(cell.attribute)) << row << "," << column;
            ASSERT_EQ(shown.blink, (cell.attribute & 0x80) != 0) << row << "," << column;
        }
    }
    ASSERT_EQ(terminal.cursorVisible(), screen.cursorVisible);
    // The position of a hidden cursor is left unchecked, since nobody can see it.
    if (screen.cursorVisible) {
        ASSERT_EQ(terminal.cursorRow(), screen.cursorRow);
        ASSERT_EQ(terminal.cursorColumn(), screen.cursorColumn);
    }
}

// The size asked for follows the grid: 80x24 is enough while row 25 is empty, otherwise 80x25. On
// a terminal of 80x24 the notice appears only in the second case.
void expectNotice(const VtermScreen& terminal, const Screen& screen) {
    const std::string text = terminal.screenText();
    const std::string needed = rowTwentyFiveEmpty(screen) ? "Mimeon needs 80x24" : "Mimeon needs 80x25";
    EXPECT_NE(text.find(needed), std::string::npos) << text;
    EXPECT_FALSE(terminal.cursorVisible());
    EXPECT_FALSE(terminal.synchronizedUpdate());
}

void expectPresented(const VtermScreen& terminal, const Screen& screen, GlyphMode mode, const std::string& where) {
    if (gridFits(terminal, screen)) {
        expectShows(terminal, screen, mode, where);
    } else {
        SCOPED_TRACE(where);
        expectNotice(terminal, screen);
    }
}

// Random console operations, weighted toward the ones that reach the edges: long and wrapping
// texts, any code 0 to 255, pending wraps at the end of rows 24 and 25.
class OperationSource {
public:
    // Row 25 is picked once in `rowTwentyFiveOdds` times.
    OperationSource(unsigned seed, int rowTwentyFiveOdds) : random_(seed), rowTwentyFiveOdds_(rowTwentyFiveOdds) {}

    // Gives 0 to n - 1, so n must be at least 1. Every draw advances the one generator, so adding
    // or reordering a draw changes all that follows for a seed. The distribution's algorithm
    // belongs to the standard library, and another library may give other sequences.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    int row() { return below(rowTwentyFiveOdds_) == 0 ? 25 : 1 + below(24); }

    std::string text() {
        // One text in four may have up to 119 characters, more than a row holds; the others have
        // at most 11 and may be empty.
        std::string text(static_cast<std::size_t>(below(4) == 0 ? below(120) : below(12)), ' ');
        // About a third of the characters are drawn from all 256 codes, the rest from printable
        // ASCII, 32 to 126.
        for (char& c : text) c = static_cast<char>(below(3) == 0 ? below(256) : 32 + below(95));
        return text;
    }

    // Carries out one operation and returns its description, which the test collects to explain a
    // failure. Of the twelve draws, three print text and two, 10 and 11, reach the default branch.
    std::string apply(TextConsole& console) {
        switch (below(12)) {
        case 0:
        case 1:
        case 2: {
            std::string t = text();
            console.printText(t);
            return "printText(" + std::to_string(t.size()) + " characters)";
        }
        case 3: console.endLine(); return "endLine";
        case 4: {
            const int code = below(256);
            console.putChar(static_cast<std::uint8_t>(code));
            return "putChar(" + std::to_string(code) + ")";
        }
        case 5: {
            // The local variable hides the method of the same name even in its own initializer,
            // hence this->row().
            const int row = this->row(), column = 1 + below(80);
            console.moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
            return "moveCursor(" + std::to_string(row) + "," + std::to_string(column) + ")";
        }
        case 6: {
            const int colour = below(32);
            console.setColor(static_cast<std::int16_t>(colour));
            return "setColor(" + std::to_string(colour) + ")";
        }
        case 7:
            // Only one draw in three clears, about one operation in 36, so that content has time
            // to build up between clears.
            if (below(3) != 0) return "nothing";
            console.clearScreen();
            return "clearScreen";
        case 8: console.settlePendingWrap(); return "settlePendingWrap";
        case 9: {
            const bool shown = below(2) == 0;
            console.setCursorVisible(shown);
            return shown ? "setCursorVisible(yes)" : "setCursorVisible(no)";
        }
        default: {
            // Run to the last column of a row; on rows 24 and 25 a wrap becomes pending there.
            const int row = below(2) == 0 ? 24 : this->row(), length = 1 + below(8);
            // Starting at 81 - length makes the last letter land exactly in column 80: length 3
            // starts at 78 and fills 78, 79 and 80.
            console.moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(81 - length));
            console.printText(std::string(static_cast<std::size_t>(length), static_cast<char>('a' + below(26))));
            return "fill to the end of row " + std::to_string(row);
        }
        }
    }

private:
    std::mt19937 random_;
    int rowTwentyFiveOdds_;
};

// The order of the fields matters: the test unpacks them by position and the list of cases fills
// them by position, rows before columns.
struct RoundTripCase {
    int rows;
    int columns;
    unsigned seed;
    Blanks blanks;
    bool repeats;
    GlyphMode mode = GlyphMode::utf8;
    friend void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << name(c); }
    // Googletest needs these names unique and made of letters, digits and underscores. Rows 25,
    // columns 80, seed 1, erased and repeated gives 80x25_seed1_erased_repeated.
    friend std::string name(const RoundTripCase& c) {
        return std::to_string(c.columns) + "x" + std::to_string(c.rows) + "_seed" + std::to_string(c.seed) +
               (c.blanks == Blanks::erased ? "_erased" : "_written") + (c.repeats ? "_repeated" : "") +
               (c.mode == GlyphMode::ascii ? "_ascii" : "");
    }
};

class RendererRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RendererRoundTrip, TerminalShowsTheGridAfterEveryFrame) {
    const auto [rows, columns, seed, blanks, repeats, mode] = GetParam();
    VtermScreen terminal(rows, columns);
    Renderer renderer(mode, rows, columns);
    renderer.setBlanks(blanks);
    renderer.setRepeats(repeats);
    TextConsole console;
    console.startConsole();
    console.clearScreen();
    // A 24-row terminal shows the notice while row 25 holds something: keep that the exception.
    OperationSource source(seed, rows == 24 ? 15 : 8);

    terminal.feed(Renderer::enterSequence());
    std::string history;
    for (int step = 0; step < 600; ++step) {
        history += source.apply(console) + "; ";
        // Draws a frame after about one operation in four, so a frame often has to catch up with
        // several changes at once.
        if (source.below(4) != 0) continue;
        if (source.below(25) == 0) {
            // Someone else wrote to the terminal (a suspend, say): the renderer must repaint all.
            terminal.feed("\x1b[?7h\x1b[1;7;4mjunk\x1b[12;40Hjunk\r\n\x1b[?25h");
            // The junk turns on autowrap, bold, reverse, underline and the cursor behind the
            // renderer's back. Without this call the next frame would build on a screen that is no
            // longer there.
            renderer.invalidate();
            history += "invalidate; ";
        }
        const std::string frame = renderer.frame(console.screen());
        // The emulator erases with the current background, so a wrong erase could still look right
        // on it; only a scan of the bytes shows it.
        if (blanks == Blanks::written) {
            ASSERT_EQ(erasesUnderAColour(frame), "") << "step " << step;
        }
        if (!repeats) {
            ASSERT_EQ(repeatsIn(frame), 0) << "step " << step;
        }
        terminal.feed(frame);
        expectPresented(
            terminal, console.screen(), mode,
            "step " + std::to_string(step) + ": ..." + history.substr(history.size() > 300 ? history.size() - 300 : 0));
        // An ASSERT in a helper leaves only that helper, so the test has to stop itself.
        if (HasFatalFailure()) return;
        // Asking again without a change must give no bytes, whether the grid or the notice is
        // showing.
        EXPECT_EQ(renderer.frame(console.screen()), "") << "a second frame of the same grid";
        history.clear();
    }
}

// Grids no console operation makes: runs of blanks and of text in any attribute, backgrounds
// included, and the cursor anywhere, changed a run at a time.
TEST(RendererRoundTripOfAnyGrid, TerminalShowsTheGridAfterEveryFrame) {
    for (const auto& [blanks, repeats] : {std::pair{Blanks::written, false}, std::pair{Blanks::written, true},
                                          std::pair{Blanks::erased, false}, std::pair{Blanks::erased, true}}) {
        for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{24, 80}, std::pair{28, 90}}) {
            SCOPED_TRACE(std::string(blanks == Blanks::erased ? "erased " : "written ") +
                         (repeats ? "repeated " : "") + std::to_string(columns) + "x" + std::to_string(rows));
            VtermScreen terminal(rows, columns);
            Renderer renderer(GlyphMode::utf8, rows, columns);
            renderer.setBlanks(blanks);
            renderer.setRepeats(repeats);
            // The seed depends on the size alone, so all four combinations of blanks and repeats
            // draw the same grids: 25 rows by 80 columns always starts from 25080.
            std::mt19937 random(static_cast<unsigned>(rows * 1000 + columns));
            auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
            Screen screen;
            for (Cell& cell : screen.cells) cell = Cell{' ', 0x07};
            terminal.feed(Renderer::enterSequence());
            for (int step = 0; step < 300; ++step) {
                for (int runs = 1 + below(6); runs > 0; --runs) {
                    // Row 25 stays blank on a 24-row terminal, so that the grid shows.
                    const int row = 1 + below(rows == 24 ? 24 : 25), first = 1 + below(80);
                    // One run in three reaches the last column whatever its start; the others are
                    // 1 to 12 cells long, cut off at column 80.
                    const int last = std::min(80, first + (below(3) == 0 ? 80 : below(12)));
                    // Three runs in four have a black background and no blink; the fourth may take
                    // any attribute byte.
                    const auto attribute = static_cast<std::uint8_t>(below(4) == 0 ? below(256) : below(16));
                    const bool text = below(3) == 0;
                    for (int column = first; column <= last; ++column) {
                        // The character is drawn anew for each cell, and a blank is sometimes code
                        // 0 instead of a space, so blank runs mix both codes.
                        const auto character = static_cast<std::uint8_t>(text ? 33 + below(94) : (below(8) == 0 ? 0 : ' '));
                        screen.at(row, column) = Cell{character, row == 25 ? std::uint8_t{0x07} : attribute};
                        if (row == 25 && rows == 24) screen.at(row, column).character = ' ';
                    }
                }
                screen.cursorVisible = below(3) != 0;
                // On 24 rows the cursor stays off row 25, where a visible one would bring up the
                // notice instead of the grid.
                screen.cursorRow = 1 + below(rows == 24 ? 24 : 25);
                screen.cursorColumn = 1 + below(80);
                const std::string frame = renderer.frame(screen);
                if (blanks == Blanks::written) {
                    ASSERT_EQ(erasesUnderAColour(frame), "") << "step " << step;
                }
                if (!repeats) {
                    ASSERT_EQ(repeatsIn(frame), 0) << "step " << step;
                }
                terminal.feed(frame);
                expectShows(terminal, screen, GlyphMode::utf8, "step " + std::to_string(step));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Seeds 1 to 6 appear with blanks both written and erased. With the same seed and rows the
// operations are the same, so a failure in only one of the pair points to how blanks or repeats
// are drawn.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RendererRoundTrip,
    ::testing::Values(RoundTripCase{25, 80, 1, Blanks::written, false}, RoundTripCase{25, 80, 2, Blanks::written, false},
                      RoundTripCase{24, 80, 3, Blanks::written, false}, RoundTripCase{24, 80, 4, Blanks::written, false},
                      RoundTripCase{43, 132, 5, Blanks::written, false},
                      RoundTripCase{25, 80, 6, Blanks::written, false, GlyphMode::ascii},
                      RoundTripCase{25, 80, 9, Blanks::written, true},
                      RoundTripCase{25, 80, 1, Blanks::erased, true}, RoundTripCase{25, 80, 2, Blanks::erased, false},
                      RoundTripCase{24, 80, 3, Blanks::erased, true}, RoundTripCase{24, 80, 4, Blanks::erased, false},
                      RoundTripCase{30, 80, 7, Blanks::erased, true}, RoundTripCase{25, 100, 8, Blanks::erased, true},
                      RoundTripCase{43, 132, 5, Blanks::erased, true},
                      RoundTripCase{25, 80, 6, Blanks::erased, true, GlyphMode::ascii}),
    [](const auto& info) { return name(info.param); });

}  // namespace
}  // namespace mimeon
