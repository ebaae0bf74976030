#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/host.h"

namespace mimeon {

// utf8: cells show the code page 437 glyphs, UTF-8 encoded. ascii: printable ASCII as it is,
// code 0 and 255 as a blank, every other code as '?'.
enum class GlyphMode { utf8, ascii };

// Turns the console grid into VT/ECMA-48 output. It keeps what the terminal shows (the front
// buffer) and sends only the cells that look different (a blank whose foreground alone changed
// looks the same, except under the visible cursor), wrapped in synchronized-update mode. PC
// colours become the 16 ANSI colours (SGR 30-37/90-97 foreground, 40-47 background, 5 blink), the
// background always explicit. Do not look for a printed text in the raw bytes: unchanged cells in
// the middle of it are skipped; read them back through a terminal emulator.
//
// Use from the tty side: write enterSequence() once at start; before each wait for a key write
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

private:
    enum class Layout { unknown, grid, notice };
    struct Position {
        int row = 0;  // 0: not known
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    // 24 while row 25 is empty, else 25.
    static int rowsNeeded(const Screen& screen);
    void drawNotice(std::string& out);
    void drawCells(std::string& out, const Screen& screen, int rows, bool everything);
    void fillShortGap(std::string& out, const Screen& screen, int row, int column);
    void moveTo(std::string& out, Position target);
    void setPen(std::string& out, std::uint8_t attribute);
    void putGlyph(std::string& out, std::uint8_t code);
    char32_t glyphOf(std::uint8_t code) const;
    bool looksSame(const Cell& shown, const Cell& wanted, bool underCursor) const;

    GlyphMode mode_;
    int terminalRows_ = screenRows;
    int terminalColumns_ = screenColumns;

    // What the terminal shows.
    Layout shown_ = Layout::unknown;
    int noticeRows_ = 0;  // the rows the notice on show asks for
    std::array<Cell, screenRows * screenColumns> front_{};
    std::optional<std::uint8_t> pen_;  // the terminal's current attribute, if one of ours
    Position cursor_;                  // where the terminal's cursor is
    bool cursorShown_ = false;
};

}  // namespace mimeon
