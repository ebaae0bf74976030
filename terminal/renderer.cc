#include "terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace mimeon {

namespace {

constexpr std::string_view beginSynchronizedUpdate = "\x1b[?2026h";
constexpr std::string_view endSynchronizedUpdate = "\x1b[?2026l";
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";
// Autowrap off, so that writing the last column never wraps or scrolls; cursor hidden.
constexpr std::string_view terminalModes = "\x1b[?7l\x1b[?25l";
// The modes; default colours; cursor home; the whole terminal blank. Erased from home to the end
// rather than with ED 2, which some terminals turn into a copy of the screen in their scrollback,
// once per resize.
constexpr std::string_view takeOver = "\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[J";
constexpr std::string_view eraseToRowEnd = "\x1b[K";
constexpr std::string_view eraseToScreenEnd = "\x1b[J";
// Longer changes are wrapped in a synchronized update with the cursor hidden, even when typed.
constexpr std::size_t longestEcho = 8;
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

Renderer::Renderer(GlyphMode mode, int terminalRows, int terminalColumns) {
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        if (mode == GlyphMode::utf8) {
            glyphs_[byte] = cp437ToUnicode(byte);
        } else if (code > 32 && code < 127) {
            glyphs_[byte] = byte;
        } else {
            glyphs_[byte] = code == 0 || code == 32 || code == 0xFF ? U' ' : U'?';
        }
    }
    resize(terminalRows, terminalColumns);
}

void Renderer::setBlanks(Blanks blanks) {
    blanks_ = blanks;
    invalidate();
}

void Renderer::resize(int terminalRows, int terminalColumns) {
    const bool known = terminalRows > 0 && terminalColumns > 0;
    terminalRows_ = known ? terminalRows : screenRows;
    terminalColumns_ = known ? terminalColumns : screenColumns;
    invalidate();
}

void Renderer::invalidate() {
    shown_ = Layout::unknown;
    drawnShown_ = false;
}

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
        // Where the grid covers the whole terminal and blanks are erased, the grid's own erase
        // clears it: clearing it in the default colours first would only be undone.
        const bool gridErasesAll = wanted == Layout::grid && blanks_ == Blanks::erased && screenEndIsGridEnd();
        body += gridErasesAll ? terminalModes : takeOver;
        shown_ = wanted;
        noticeRows_ = needed;
        front_.pen.reset();
        front_.cursor = gridErasesAll ? Position{} : Position{1, 1};
        cursorShown_ = false;
    }

    if (wanted == Layout::notice) {
        drawnShown_ = false;
        if (everything) drawNotice(body);
    } else {
        wantedCursor_ = screen.cursorVisible ? Position{screen.cursorRow, screen.cursorColumn} : Position{};
        std::string cells;
        rowsAsDrawn_ = drawnShown_ && !everything;
        drawGrid(cells, screen, everything);
        drawn_ = screen.cells;
        drawnCursor_ = wantedCursor_;
        drawnShown_ = true;
        const bool drawing = !cells.empty();
        if (screen.cursorVisible) {
            moveTo(cells,
                   {std::clamp(screen.cursorRow, 1, screenRows), std::clamp(screen.cursorColumn, 1, screenColumns)});
        }
        // Text typed at the visible cursor, with the cursor after it: plain characters (and CR,
        // BS), which the terminal shows as they come, the cursor moving as it should.
        if (body.empty() && cursorShown_ && screen.cursorVisible && cells.size() <= longestEcho &&
            cells.find('\x1b') == std::string::npos) {
            return cells;
        }
        if (cursorShown_ && drawing) {
            body += hideCursor;
            cursorShown_ = false;
        }
        body += cells;
        if (screen.cursorVisible != cursorShown_) body += screen.cursorVisible ? showCursor : hideCursor;
        cursorShown_ = screen.cursorVisible;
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

// Where blanks are erased, the whole grid erased and drawn afresh is tried against the change
// cell by cell, and the shorter kept; the first frame is always drawn afresh. Drawn afresh takes
// at least an erase (3 bytes) and a byte for each cell that is not blank: no shorter change is
// tried against it.
void Renderer::drawGrid(std::string& out, const Screen& screen, bool everything) {
    if (blanks_ != Blanks::erased || !screenEndIsGridEnd()) {
        drawRows(out, screen, everything);
        return;
    }
    if (everything) {
        eraseAll(out, screen);
        drawRows(out, screen, false);
        return;
    }
    const Front before = front_;
    std::string changed;
    drawRows(changed, screen, false);
    if (changed.size() <= eraseToScreenEnd.size() ||
        shownMoreThan(screen, changed.size() - eraseToScreenEnd.size() - 1)) {
        out += changed;
        return;
    }
    const Front changedFront = front_;
    front_ = before;
    std::string afresh;
    eraseAll(afresh, screen);
    drawRows(afresh, screen, false);
    if (afresh.size() < changed.size()) {
        out += afresh;
    } else {
        out += changed;
        front_ = changedFront;
    }
}

// Row by row; where blanks are erased, each changed row also drawn afresh after erasing it whole,
// and the shorter kept (tried only where it can be shorter, as for the whole grid).
void Renderer::drawRows(std::string& out, const Screen& screen, bool everything) {
    for (int row = 1; row <= gridRows(); ++row) {
        if (!everything && rowAsDrawn(screen, row)) continue;
        if (blanks_ != Blanks::erased) {
            drawRow(out, screen, row, everything);
            continue;
        }
        if (!everything && rowLooksSame(screen, row)) continue;
        const Front before = front_;
        std::string changed;
        drawRow(changed, screen, row, everything);
        if (changed.size() <= shownCells(screen, row) + eraseToRowEnd.size()) {
            out += changed;
            continue;
        }
        const Front changedFront = front_;
        front_ = before;
        std::string afresh;
        eraseRow(afresh, screen, row);
        drawRow(afresh, screen, row, false);
        if (afresh.size() < changed.size()) {
            out += afresh;
        } else {
            out += changed;
            front_ = changedFront;
        }
    }
}

bool Renderer::rowAsDrawn(const Screen& screen, int row) const {
    if (!rowsAsDrawn_ || row == drawnCursor_.row || row == wantedCursor_.row) return false;
    const auto first = static_cast<std::size_t>((row - 1) * screenColumns);
    return std::memcmp(&screen.cells[first], &drawn_[first], screenColumns * sizeof(Cell)) == 0;
}

bool Renderer::rowLooksSame(const Screen& screen, int row) const {
    // The same cells look the same, under the cursor too.
    if (std::memcmp(&shownAt(row, 1), &screen.at(row, 1), screenColumns * sizeof(Cell)) == 0) return true;
    for (int column = 1; column <= screenColumns; ++column) {
        if (!looksSame(shownAt(row, column), screen.at(row, column), wantedCursor_ == Position{row, column})) {
            return false;
        }
    }
    return true;
}

// The cells of a row that are not blank (or stand under the visible cursor).
std::size_t Renderer::shownCells(const Screen& screen, int row) const {
    std::size_t count = 0;
    for (int column = 1; column <= screenColumns; ++column) {
        if (glyphOf(screen.at(row, column).character) != U' ' || wantedCursor_ == Position{row, column}) ++count;
    }
    return count;
}

bool Renderer::shownMoreThan(const Screen& screen, std::size_t count) const {
    std::size_t shown = 0;
    for (int row = 1; row <= gridRows(); ++row) {
        shown += shownCells(screen, row);
        if (shown > count) return true;
    }
    return false;
}

void Renderer::drawRow(std::string& out, const Screen& screen, int row, bool everything) {
    int erasedTo = 0;  // the cells up to here are known since an erase in this row
    for (int column = 1; column <= screenColumns; ++column) {
        const Cell& cell = screen.at(row, column);
        const bool underCursor = wantedCursor_ == Position{row, column};
        if ((!everything || column <= erasedTo) && looksSame(shownAt(row, column), cell, underCursor)) continue;
        const bool blank = glyphOf(cell.character) == U' ' && !underCursor;
        if (blank && blanks_ == Blanks::erased) {
            const int erased = eraseBlanks(out, screen, row, column, everything && column > erasedTo);
            if (erased >= column) {
                erasedTo = erased;
                --column;  // the erased cells are looked at again: the cursor's cell may differ still
                continue;
            }
        }
        fillShortGap(out, screen, row, column);
        moveTo(out, {row, column});
        if (blank) {
            setBlankPen(out, cell.attribute);
        } else {
            setPen(out, cell.attribute);
        }
        putGlyph(out, cell.character);
        shownAt(row, column) = Cell{cell.character, *front_.pen};
        if (repeats_) column = repeatGlyph(out, screen, row, column, everything && column > erasedTo);
    }
}

// After the glyph just written at (row, column): the cells after it that look the same written in
// one REP, up to the last of them that needs it, where that is shorter than writing them. Gives
// the last column written.
int Renderer::repeatGlyph(std::string& out, const Screen& screen, int row, int column, bool everything) {
    const char32_t glyph = glyphOf(screen.at(row, column).character);
    if (glyph >= 0x80 || front_.cursor.column != column + 1) return column;  // placed afresh next
    const Cell written{screen.at(row, column).character, *front_.pen};
    int last = column;
    for (int c = column + 1; c <= screenColumns; ++c) {
        const bool underCursor = wantedCursor_ == Position{row, c};
        if (!looksSame(written, screen.at(row, c), underCursor)) break;
        if (everything || !looksSame(shownAt(row, c), screen.at(row, c), underCursor)) last = c;
    }
    const std::string repeat = "\x1b[" + std::to_string(last - column) + "b";
    if (last - column <= static_cast<int>(repeat.size())) return column;
    out += repeat;
    for (int c = column + 1; c <= last; ++c) shownAt(row, c) = written;
    // With autowrap off the cursor stays put after the last column.
    front_.cursor = last < terminalColumns_ ? Position{row, last + 1} : Position{};
    return last;
}

// The run of blanks in one background from (row, column), erased where that costs fewer bytes than
// writing the blanks that need it: to the end of the row (EL), to the end of the grid (ED) when
// every row below is blank in that background too, or a count of cells (ECH). Gives the last
// column erased, or 0 where the blanks are better written.
int Renderer::eraseBlanks(std::string& out, const Screen& screen, int row, int column, bool everything) {
    const auto background = static_cast<std::uint8_t>(screen.at(row, column).attribute & 0x70);
    auto inRun = [&](int c) {
        const Cell& cell = screen.at(row, c);
        return glyphOf(cell.character) == U' ' && (cell.attribute & 0x70) == background;
    };
    auto needsChange = [&](int c) {
        return everything || !looksSame(shownAt(row, c), screen.at(row, c), wantedCursor_ == Position{row, c});
    };
    int end = column;
    while (end < screenColumns && inRun(end + 1)) ++end;
    int last = column;
    for (int c = column; c <= end; ++c) {
        if (needsChange(c)) last = c;
    }
    bool laterChange = false;
    for (int c = end + 1; c <= screenColumns && !laterChange; ++c) laterChange = needsChange(c);
    const int count = last - column + 1;

    const bool toRowEnd = end == screenColumns && rowEndIsGridEnd();
    std::string erase;
    int erasedTo = 0;
    if (toRowEnd && !everything && screenEndIsGridEnd() && rowsBlankBelow(screen, row, background)) {
        erase = eraseToScreenEnd;
        erasedTo = screenColumns;
    } else if (toRowEnd) {
        erase = eraseToRowEnd;
        erasedTo = screenColumns;
    } else {
        erase = "\x1b[" + std::to_string(count) + "X";
        erasedTo = last;
    }
    // Written, the blanks leave the cursor after them; erased, it stays, and a later change in the
    // row takes a move (some 4 bytes).
    const std::size_t costOfMove = erasedTo < screenColumns && laterChange ? 4 : 0;
    if (static_cast<std::size_t>(count) <= erase.size() + costOfMove) return 0;

    fillShortGap(out, screen, row, column);
    moveTo(out, {row, column});
    setBlankPen(out, background);
    out += erase;
    const Cell erased{' ', *front_.pen};
    if (erase == eraseToScreenEnd) {
        rowsAsDrawn_ = false;
        for (int r = row + 1; r <= gridRows(); ++r) {
            for (int c = 1; c <= screenColumns; ++c) shownAt(r, c) = erased;
        }
    }
    for (int c = column; c <= erasedTo; ++c) shownAt(row, c) = erased;
    return erasedTo;
}

// Rows below `row` hold only blanks in `background`.
bool Renderer::rowsBlankBelow(const Screen& screen, int row, std::uint8_t background) const {
    for (int r = row + 1; r <= gridRows(); ++r) {
        for (int c = 1; c <= screenColumns; ++c) {
            const Cell& cell = screen.at(r, c);
            if (glyphOf(cell.character) != U' ' || (cell.attribute & 0x70) != background) return false;
        }
    }
    return true;
}

// The whole grid blank on black (ED from home). A pen set afresh for it takes the attribute of the
// first glyph to be drawn on black, which then needs no pen of its own.
void Renderer::eraseAll(std::string& out, const Screen& screen) {
    moveTo(out, {1, 1});
    if (!front_.pen) {
        const auto first = std::find_if(screen.cells.begin(), screen.cells.end(), [this](const Cell& cell) {
            return glyphOf(cell.character) != U' ' && (cell.attribute & 0x70) == 0;
        });
        setPen(out, first != screen.cells.end() ? first->attribute : std::uint8_t{0x07});
    }
    setBlankPen(out, 0);
    out += eraseToScreenEnd;
    front_.cells.fill(Cell{' ', *front_.pen});
    rowsAsDrawn_ = false;
}

// One row of the grid blank on black: EL where the row ends with the grid, else ECH; ED where
// every row below is blank on black too.
void Renderer::eraseRow(std::string& out, const Screen& screen, int row) {
    moveTo(out, {row, 1});
    setBlankPen(out, 0);
    const Cell erased{' ', *front_.pen};
    if (screenEndIsGridEnd() && rowsBlankBelow(screen, row, 0)) {
        out += eraseToScreenEnd;
        rowsAsDrawn_ = false;
        for (int r = row; r <= gridRows(); ++r) {
            for (int c = 1; c <= screenColumns; ++c) shownAt(r, c) = erased;
        }
        return;
    }
    out += rowEndIsGridEnd() ? std::string(eraseToRowEnd) : "\x1b[" + std::to_string(screenColumns) + "X";
    for (int c = 1; c <= screenColumns; ++c) shownAt(row, c) = erased;
}

// A few unchanged cells in the current pen cost fewer bytes written again than skipped with a
// cursor move; a blank needs only the pen's background.
void Renderer::fillShortGap(std::string& out, const Screen& screen, int row, int column) {
    constexpr int longestGap = 4;  // a cursor move takes 4 bytes or more
    const Position cursor = front_.cursor;
    if (cursor.row != row || cursor.column >= column || column - cursor.column > longestGap || !front_.pen) return;
    const std::uint8_t pen = *front_.pen;
    for (int c = cursor.column; c < column; ++c) {
        const Cell& cell = screen.at(row, c);
        const char32_t glyph = glyphOf(cell.character);
        const bool blank = glyph == U' ' && wantedCursor_ != Position{row, c};
        if (glyph >= 0x80 || !(cell.attribute == pen || (blank && ((cell.attribute ^ pen) & 0x70) == 0))) return;
    }
    for (int c = cursor.column; c < column; ++c) {
        const Cell& cell = screen.at(row, c);
        putGlyph(out, cell.character);
        shownAt(row, c) = Cell{cell.character, pen};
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
        front_.cursor = {};
    }
    // The cursor waits at the start of the row below: whatever comes after the program, the
    // shell's prompt say, starts on a line of its own.
    moveTo(out, {std::min(top + count, terminalRows_), 1});
}

// The shortest move from where the terminal's cursor is: none, CR, CR LF, BS, CUF, or CUP.
void Renderer::moveTo(std::string& out, Position target) {
    const Position from = front_.cursor;
    front_.cursor = target;
    if (from == target && target.row != 0) return;
    if (from.row != 0 && target.column == 1 && (target.row == from.row || target.row == from.row + 1)) {
        out += target.row == from.row ? "\r" : "\r\n";
        return;
    }
    if (from.row != 0 && target.row == from.row && target.column == from.column - 1) {
        out += '\b';
        return;
    }
    if (from.row != 0 && target.row == from.row && target.column > from.column) {
        out += "\x1b[";
        if (target.column - from.column > 1) appendNumber(out, target.column - from.column);
        out += 'C';
        return;
    }
    out += "\x1b[";
    if (target != Position{1, 1}) appendNumber(out, target.row);
    if (target.column != 1) {
        out += ';';
        appendNumber(out, target.column);
    }
    out += 'H';
}

// One SGR per change of attribute, naming only what changed once the terminal's pen is known.
void Renderer::setPen(std::string& out, std::uint8_t attribute) {
    std::optional<std::uint8_t>& pen = front_.pen;
    if (pen == attribute) return;
    out += "\x1b[";
    std::size_t mark = out.size();
    auto add = [&](int parameter) {
        if (out.size() != mark) out += ';';
        appendNumber(out, parameter);
    };
    if (!pen) {
        add(0);
        if (blinks(attribute)) add(5);
        add(foregroundSgr(attribute));
        add(backgroundSgr(attribute));
    } else {
        if (blinks(attribute) != blinks(*pen)) add(blinks(attribute) ? 5 : 25);
        if (foregroundSgr(attribute) != foregroundSgr(*pen)) add(foregroundSgr(attribute));
        if (backgroundSgr(attribute) != backgroundSgr(*pen)) add(backgroundSgr(attribute));
    }
    out += 'm';
    pen = attribute;
}

// A blank shows only its background: the pen's foreground and blink may stay.
void Renderer::setBlankPen(std::string& out, std::uint8_t attribute) {
    const auto background = static_cast<std::uint8_t>(attribute & 0x70);
    if (!front_.pen) {
        setPen(out, static_cast<std::uint8_t>(0x07 | background));
    } else if ((*front_.pen & 0x70) != background) {
        setPen(out, static_cast<std::uint8_t>((*front_.pen & 0x8F) | background));
    }
}

void Renderer::putGlyph(std::string& out, std::uint8_t code) {
    const char32_t glyph = glyphOf(code);
    appendUtf8(out, glyph);
    const bool plain = glyph < 0x80;  // the terminal surely moves one column on
    // Past a non-ASCII glyph the next cell is placed afresh: a terminal that draws it two columns
    // wide (an ambiguous-width character in an East Asian locale) then spoils only that one cell.
    // With autowrap off the cursor stays put after the last column.
    if (plain && front_.cursor.column < terminalColumns_) {
        ++front_.cursor.column;
    } else {
        front_.cursor = {};
    }
}

}  // namespace mimeon
