#include "terminal/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "terminal/cp437.h"

namespace mimeon {

namespace {

constexpr std::string_view beginSynchronizedUpdate = "\x1b[?2026h";
constexpr std::string_view endSynchronizedUpdate = "\x1b[?2026l";
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";
// Autowrap off, so that writing the last column never wraps or scrolls; cursor hidden; default
// colours; cursor home; the whole terminal blank. Erased from home to the end rather than with
// ED 2, which some terminals turn into a copy of the screen in their scrollback, once per resize.
constexpr std::string_view takeOver = "\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[J";
constexpr std::string_view handBack = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h";

// PC colour (blue is bit 0, red bit 2) to ANSI colour (red is bit 0, blue bit 2), 0 to 7.
constexpr std::array<int, 8> ansiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

int foregroundSgr(std::uint8_t attribute) {
    const int colour = attribute & 0x0F;
    return (colour < 8 ? 30 : 90) + ansiOfPc[static_cast<std::size_t>(colour & 7)];
}
int backgroundSgr(std::uint8_t attribute) { return 40 + ansiOfPc[static_cast<std::size_t>((attribute >> 4) & 7)]; }
bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

bool isBlank(const Cell& cell) {
    return (cell.character == 0 || cell.character == ' ' || cell.character == 0xFF) && (cell.attribute & 0x70) == 0;
}

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

Renderer::Renderer(GlyphMode mode, int terminalRows, int terminalColumns) : mode_(mode) {
    resize(terminalRows, terminalColumns);
}

void Renderer::resize(int terminalRows, int terminalColumns) {
    const bool known = terminalRows > 0 && terminalColumns > 0;
    terminalRows_ = known ? terminalRows : screenRows;
    terminalColumns_ = known ? terminalColumns : screenColumns;
    invalidate();
}

void Renderer::invalidate() { shown_ = Layout::unknown; }

std::string Renderer::enterSequence() { return std::string(takeOver); }

std::string Renderer::leaveSequence() { return std::string(handBack); }

// Rows 1 to 24 need 80x24; row 25 needs a 25th row only once it holds something.
int Renderer::rowsNeeded(const Screen& screen) {
    if (screen.cursorVisible && screen.cursorRow >= screenRows) return screenRows;
    for (int column = 1; column <= screenColumns; ++column) {
        if (!isBlank(screen.at(screenRows, column))) return screenRows;
    }
    return screenRows - 1;
}

std::string Renderer::frame(const Screen& screen) {
    std::string body;
    const int needed = rowsNeeded(screen);
    const Layout wanted = terminalColumns_ >= screenColumns && terminalRows_ >= needed ? Layout::grid : Layout::notice;
    const bool everything = wanted != shown_ || (wanted == Layout::notice && needed != noticeRows_);
    if (everything) {
        body += takeOver;
        shown_ = wanted;
        noticeRows_ = needed;
        pen_.reset();
        cursor_ = {1, 1};
        cursorShown_ = false;
    }

    if (wanted == Layout::notice) {
        if (everything) drawNotice(body);
    } else {
        std::string cells;
        drawCells(cells, screen, std::min(terminalRows_, screenRows), everything);
        if (!cells.empty() && cursorShown_) {
            body += hideCursor;
            cursorShown_ = false;
        }
        body += cells;
        if (screen.cursorVisible) {
            moveTo(body,
                   {std::clamp(screen.cursorRow, 1, screenRows), std::clamp(screen.cursorColumn, 1, screenColumns)});
            if (!cursorShown_) body += showCursor;
            cursorShown_ = true;
        } else if (cursorShown_) {
            body += hideCursor;
            cursorShown_ = false;
        }
    }

    if (body.empty()) return body;
    std::string out;
    out.reserve(body.size() + beginSynchronizedUpdate.size() + endSynchronizedUpdate.size());
    out += beginSynchronizedUpdate;
    out += body;
    out += endSynchronizedUpdate;
    return out;
}

// A cell is left alone when the terminal already shows it as it should look: the same glyph in the
// same colours, where a blank's foreground and blink do not show. Under the visible cursor they
// do (terminals, like the PC, may draw the cursor in the cell's foreground colour).
bool Renderer::looksSame(const Cell& shown, const Cell& wanted, bool underCursor) const {
    const char32_t glyph = glyphOf(wanted.character);
    if (glyphOf(shown.character) != glyph) return false;
    if (glyph == U' ' && !underCursor) return ((shown.attribute ^ wanted.attribute) & 0x70) == 0;
    return shown.attribute == wanted.attribute;
}

void Renderer::drawCells(std::string& out, const Screen& screen, int rows, bool everything) {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& cell = screen.at(row, column);
            Cell& shown = front_[static_cast<std::size_t>((row - 1) * screenColumns + (column - 1))];
            const bool underCursor = screen.cursorVisible && row == screen.cursorRow && column == screen.cursorColumn;
            if (!everything && looksSame(shown, cell, underCursor)) continue;
            fillShortGap(out, screen, row, column);
            moveTo(out, {row, column});
            setPen(out, cell.attribute);
            putGlyph(out, cell.character);
            shown = cell;
        }
    }
}

// A few unchanged cells in the current pen cost fewer bytes written again than skipped with a
// cursor move.
void Renderer::fillShortGap(std::string& out, const Screen& screen, int row, int column) {
    constexpr int longestGap = 4;  // a cursor move takes 6 bytes or more
    if (cursor_.row != row || cursor_.column >= column || column - cursor_.column > longestGap || !pen_) return;
    for (int c = cursor_.column; c < column; ++c) {
        const Cell& cell = screen.at(row, c);
        if (cell.attribute != *pen_ || glyphOf(cell.character) >= 0x80) return;
    }
    for (int c = cursor_.column; c < column; ++c) {
        const Cell& cell = screen.at(row, c);
        putGlyph(out, cell.character);
        front_[static_cast<std::size_t>((row - 1) * screenColumns + (c - 1))] = cell;
    }
}

void Renderer::drawNotice(std::string& out) {
    const std::string size = std::to_string(terminalColumns_) + "x" + std::to_string(terminalRows_);
    const std::string needed = std::to_string(screenColumns) + "x" + std::to_string(noticeRows_);
    std::vector<std::string> lines{"Terminal too small: " + size, "Mimeon needs " + needed};
    // A row is kept below the notice where possible, for the cursor.
    if (terminalRows_ <= static_cast<int>(lines.size())) lines.erase(lines.begin());
    const int count = static_cast<int>(lines.size());
    const int top = (terminalRows_ - count) / 2 + 1;
    for (int i = 0; i < count; ++i) {
        std::string& line = lines[static_cast<std::size_t>(i)];
        if (static_cast<int>(line.size()) > terminalColumns_) line.resize(static_cast<std::size_t>(terminalColumns_));
        const int left = (terminalColumns_ - static_cast<int>(line.size())) / 2 + 1;
        moveTo(out, {top + i, left});
        out += line;
        cursor_ = {};
    }
    // The cursor waits at the start of the row below: whatever comes after the program, the
    // shell's prompt say, starts on a line of its own.
    moveTo(out, {std::min(top + count, terminalRows_), 1});
}

// CUP only where the terminal's cursor is not already there.
void Renderer::moveTo(std::string& out, Position target) {
    if (cursor_ == target && target.row != 0) return;
    out += "\x1b[";
    appendNumber(out, target.row);
    out += ';';
    appendNumber(out, target.column);
    out += 'H';
    cursor_ = target;
}

// One SGR per change of attribute, naming only what changed once the terminal's pen is known.
void Renderer::setPen(std::string& out, std::uint8_t attribute) {
    if (pen_ == attribute) return;
    out += "\x1b[";
    std::size_t mark = out.size();
    auto add = [&](int parameter) {
        if (out.size() != mark) out += ';';
        appendNumber(out, parameter);
    };
    if (!pen_) {
        add(0);
        if (blinks(attribute)) add(5);
        add(foregroundSgr(attribute));
        add(backgroundSgr(attribute));
    } else {
        if (blinks(attribute) != blinks(*pen_)) add(blinks(attribute) ? 5 : 25);
        if (foregroundSgr(attribute) != foregroundSgr(*pen_)) add(foregroundSgr(attribute));
        if (backgroundSgr(attribute) != backgroundSgr(*pen_)) add(backgroundSgr(attribute));
    }
    out += 'm';
    pen_ = attribute;
}

char32_t Renderer::glyphOf(std::uint8_t code) const {
    if (mode_ == GlyphMode::utf8) return cp437ToUnicode(code);
    if (code > 32 && code < 127) return code;
    return code == 0 || code == 32 || code == 0xFF ? U' ' : U'?';
}

void Renderer::putGlyph(std::string& out, std::uint8_t code) {
    const char32_t glyph = glyphOf(code);
    appendUtf8(out, glyph);
    const bool plain = glyph < 0x80;  // the terminal surely moves one column on
    // Past a non-ASCII glyph the next cell is placed afresh: a terminal that draws it two columns
    // wide (an ambiguous-width character in an East Asian locale) then spoils only that one cell.
    // With autowrap off the cursor stays put after the last column.
    if (plain && cursor_.column < terminalColumns_) {
        ++cursor_.column;
    } else {
        cursor_ = {};
    }
}

}  // namespace mimeon
