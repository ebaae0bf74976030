#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"

namespace mimeon {

// utf8: cells show the code page 437 glyphs, UTF-8 encoded. ascii: printable ASCII as it is,
// code 0 and 255 as a blank, every other code as '?'.
enum class GlyphMode { utf8, ascii };

// written: every blank cell is sent as a space, which shows right on any terminal. erased: runs of
// blanks are erased (EL, ED, ECH) under their background colour, for a terminal that erases with
// the current background (terminfo's bce); far fewer bytes.
enum class Blanks { written, erased };

// Turns the console grid into VT/ECMA-48 output. It keeps what the terminal shows (the front
// buffer) and sends only the cells that look different (a blank whose foreground alone changed
// looks the same, except under the visible cursor), wrapped in synchronized-update mode. PC
// colours become the 16 ANSI colours (SGR 30-37/90-97 foreground, 40-47 background, 5 blink), the
// background always explicit. A run of one ASCII glyph may go as the glyph and REP, where the
// terminal repeats characters. Of the ways to bring the terminal to the new grid (cell by cell, a
// row erased and drawn afresh, the grid erased and drawn afresh) each frame takes the shortest.
// Do not look for a printed text in the raw bytes: unchanged cells in the middle of it are
// skipped; read them back through a terminal emulator.
//
// Use from the tty side: tell it what the terminal can do (see describeTerminal in
// terminal/terminfo.h); write enterSequence() once at start; before each wait for a key write
// frame(screen) (in one write; it may be empty); on SIGWINCH call resize() with the new size; after a
// resume from suspend call invalidate(); on every way out write leaveSequence(). After a resume the
// next frame also sets the renderer's terminal modes again (autowrap off, cursor hidden), so writing
// enterSequence() again is not needed.
//
// Layout: the grid stands at the terminal's top-left, 1:1. Cells right of column 80 and below row
// 25 are left blank in the terminal's default colours. A terminal of 80x24 shows rows 1 to 24 as long
// as row 25 is empty (spaces or code 0 on black, no visible cursor there), which it is on all of the
// program's screens; once row 25 holds anything, or on any terminal smaller than that, a short
// centred notice giving the size needed and the size the terminal has takes the grid's place, until
// it fits again. The notice asks for 80x24 while row 25 is empty, and for 80x25 once it is not;
// the terminal's cursor waits, hidden, at column 1 of the row below it (on a terminal of one row,
// of that row).
class Renderer {
public:
    // A size of 0 or less (a pseudo-terminal that was never given a size) counts as 80x25.
    explicit Renderer(GlyphMode mode, int terminalRows = 25, int terminalColumns = 80);

    // How blanks are sent (written until told otherwise); the next frame redraws everything.
    void setBlanks(Blanks blanks);
    // Whether a run of one character may be sent as the character and REP (not until told so).
    void setRepeats(bool repeats) { repeats_ = repeats; }

    // The terminal's size changed: the next frame redraws everything.
    void resize(int terminalRows, int terminalColumns);
    // The terminal's contents are unknown (start, resume): the next frame redraws everything.
    void invalidate();
    // The bytes that bring the terminal from what it shows to `screen`; empty when nothing changed.
    std::string frame(const Screen& screen);

    // Sent once at start: autowrap off, cursor hidden, attributes reset, whole terminal cleared.
    static std::string enterSequence();
    // Sent on every way out: synchronized update ended, attributes reset, autowrap on, cursor shown.
    // It moves nothing and clears nothing: the last frame stays on the terminal.
    static std::string leaveSequence();
    // On the way out, after the leave sequence: what ends the terminal's last line, so that what
    // comes next (the shell's prompt) starts on a line of its own: nothing where the cursor stands
    // at the start of a row, as after the sign-off, else CR LF.
    std::string_view lineEnd() const { return front_.cursor.column == 1 ? "" : "\r\n"; }

private:
    enum class Layout { unknown, grid, notice };
    struct Position {
        int row = 0;  // 0: not known
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    // What the terminal shows of the grid, and its pen and cursor: copied to try another way.
    struct Front {
        std::array<Cell, screenRows * screenColumns> cells{};
        std::optional<std::uint8_t> pen;  // the terminal's current attribute, if one of ours
        Position cursor;                  // where the terminal's cursor is
    };

    // 24 while row 25 is empty, else 25.
    static int rowsNeeded(const Screen& screen);
    void drawNotice(std::string& out);
    void drawGrid(std::string& out, const Screen& screen, bool everything);
    void drawRows(std::string& out, const Screen& screen, bool everything);
    void drawRow(std::string& out, const Screen& screen, int row, bool everything);
    bool rowLooksSame(const Screen& screen, int row) const;
    // The row holds what it held in the last frame drawn, the front still shows that frame's rows,
    // and the visible cursor neither was nor is to be in it: it looks the same.
    bool rowAsDrawn(const Screen& screen, int row) const;
    std::size_t shownCells(const Screen& screen, int row) const;
    // Whether the grid's rows hold more than `count` cells that are not blank (or stand under the
    // visible cursor); counted only as far as needed.
    bool shownMoreThan(const Screen& screen, std::size_t count) const;
    int eraseBlanks(std::string& out, const Screen& screen, int row, int column, bool everything);
    bool rowsBlankBelow(const Screen& screen, int row, std::uint8_t background) const;
    void eraseAll(std::string& out, const Screen& screen);
    void eraseRow(std::string& out, const Screen& screen, int row);
    void fillShortGap(std::string& out, const Screen& screen, int row, int column);
    void moveTo(std::string& out, Position target);
    void setPen(std::string& out, std::uint8_t attribute);
    void setBlankPen(std::string& out, std::uint8_t attribute);
    void putGlyph(std::string& out, std::uint8_t code);
    int repeatGlyph(std::string& out, const Screen& screen, int row, int column, bool everything);
    char32_t glyphOf(std::uint8_t code) const { return glyphs_[code]; }
    bool looksSame(const Cell& shown, const Cell& wanted, bool underCursor) const;
    Cell& shownAt(int row, int column) {
        return front_.cells[static_cast<std::size_t>((row - 1) * screenColumns + (column - 1))];
    }
    const Cell& shownAt(int row, int column) const {
        return front_.cells[static_cast<std::size_t>((row - 1) * screenColumns + (column - 1))];
    }
    // The rows of the grid the terminal has, and whether EL and ED stay within the grid.
    int gridRows() const { return std::min(terminalRows_, screenRows); }
    bool rowEndIsGridEnd() const { return terminalColumns_ == screenColumns; }
    bool screenEndIsGridEnd() const { return rowEndIsGridEnd() && terminalRows_ <= screenRows; }

    std::array<char32_t, 256> glyphs_{};  // what each code shows as, in the glyph mode
    Blanks blanks_ = Blanks::written;
    bool repeats_ = false;
    int terminalRows_ = screenRows;
    int terminalColumns_ = screenColumns;

    // What the terminal shows.
    Layout shown_ = Layout::unknown;
    int noticeRows_ = 0;  // the rows the notice on show asks for
    Front front_;
    bool cursorShown_ = false;
    // While drawing: the visible cursor's cell of the grid being drawn, if any.
    Position wantedCursor_;
    // The grid of the last frame drawn and its visible cursor, when the front shows it; while a
    // frame is drawn, whether the front's rows not drawn yet still show it (nothing erased below).
    std::array<Cell, screenRows * screenColumns> drawn_{};
    Position drawnCursor_;
    bool drawnShown_ = false;
    bool rowsAsDrawn_ = false;
};

}  // namespace mimeon
