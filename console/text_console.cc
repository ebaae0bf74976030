/*
 * Keeps a character screen in memory and applies printing, colours, cursor moves and scrolling to
 * it; a display sees the result only through present. Text passes through printText, which settles
 * where an item starts, then writeCharacter, which fills one cell and steps the cursor. A
 * character that ends its item in the last column of row 24 or 25 sets wrapPending_ instead of
 * scrolling, and the next character or line end scrolls first.
 */
#include "console/text_console.h"

#include <algorithm>

#include "console/number_text.h"
#include "console/run_time_error.h"

namespace mimeon {

namespace {

constexpr int lastScrollRow = 24;

}  // namespace

void TextConsole::startConsole(int hostCursorRow, int hostCursorColumn) {
    attribute_ = 7;
    wrapPending_ = false;
    screen_.cursorRow = std::clamp(hostCursorRow, 1, screenRows);
    screen_.cursorColumn = std::clamp(hostCursorColumn, 1, screenColumns);
    screen_.cursorVisible = false;
    // Row 25 is outside the scrolling area, so endLine takes its scroll branch: rows 2 to 24 move
    // up and the cursor lands at (24, 1).
    if (screen_.cursorRow == screenRows) endLine();
}

void TextConsole::stopConsole() {
    screen_.cursorVisible = true;
    present();
}

void TextConsole::clearScreen() {
    screen_.cells.fill(Cell{' ', attribute_});
    wrapPending_ = false;
    screen_.cursorRow = 1;
    screen_.cursorColumn = 1;
}

void TextConsole::setColor(std::int16_t foreground) {
    if (foreground < 0 || foreground > 31) throw RunTimeError(errorArgumentOutOfRange);
    const auto background = static_cast<std::uint8_t>(attribute_ & 0x70);
    // Colours 16 to 31 are 0 to 15 with the blink bit: 20 on attribute 7 gives 0x80 | 0x04 = 0x84.
    // The background bits carry over from the old attribute.
    const auto blink = static_cast<std::uint8_t>(foreground >= 16 ? 0x80 : 0);
    attribute_ = static_cast<std::uint8_t>(background | blink | (foreground & 0x0F));
}

void TextConsole::moveCursor(std::int16_t row, std::int16_t column) {
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns) {
        throw RunTimeError(errorArgumentOutOfRange);
    }
    screen_.cursorRow = row;
    screen_.cursorColumn = column;
    // An explicit move cancels the scroll that a full row was waiting for; nothing moves up.
    wrapPending_ = false;
}

void TextConsole::printText(std::string_view text) {
    const auto length = text.size();
    if (length == 0) return;
    // Line-fit rule: an item that would run past column 80 starts on the next row instead,
    // unless it could never fit or a wrap is pending.
    if (!wrapPending_ && length <= static_cast<std::size_t>(screenColumns) &&
        screen_.cursorColumn + static_cast<int>(length) - 1 > screenColumns) {
        // From column 78 an item of 3 characters ends at 80 and stays, while one of 4 would reach
        // 81 and moves down.
        endLine();
    }
    // After this scroll the item starts at (24, 1). Calling endLine for a pending wrap would
    // scroll twice and leave an empty row.
    if (wrapPending_) scroll();
    for (std::size_t i = 0; i < length; ++i) {
        writeCharacter(static_cast<std::uint8_t>(text[i]), i + 1 < length);
    }
}

void TextConsole::printNumber(float value) { printText(formatNumber(value)); }

void TextConsole::endLine() {
    if (wrapPending_) scroll();
    if (screen_.cursorRow < lastScrollRow) {
        ++screen_.cursorRow;
        screen_.cursorColumn = 1;
    } else {
        scroll();
    }
}

void TextConsole::putChar(std::uint8_t code) {
    if (wrapPending_) scroll();
    writeCharacter(code, false);
}

// With a wrap pending the cursor stands at (24, 80).
CursorPosition TextConsole::cursorPosition() const { return {screen_.cursorRow, screen_.cursorColumn, wrapPending_}; }

void TextConsole::settlePendingWrap() {
    if (wrapPending_) scroll();
}

bool TextConsole::setCursorVisible(bool shown) {
    const bool before = screen_.cursorVisible;
    screen_.cursorVisible = shown;
    return before;
}

void TextConsole::present() {
    if (display_ != nullptr) display_->present(screen_);
}

std::string TextConsole::rowText(int row) const {
    std::string text;
    text.reserve(screenColumns);
    for (int column = 1; column <= screenColumns; ++column) {
        const auto character = screen_.at(row, column).character;
        text.push_back(character == 0 ? ' ' : static_cast<char>(character));
    }
    return text;
}

std::string TextConsole::screenText() const {
    std::string text;
    for (int row = 1; row <= screenRows; ++row) {
        text += rowText(row);
        text += '\n';
    }
    return text;
}

// Rows 2 to 24 move up one; row 24 is blanked in the current attribute; row 25 stays.
void TextConsole::scroll() {
    auto rowBegin = [this](int row) {
        return screen_.cells.begin() + static_cast<std::ptrdiff_t>((row - 1) * screenColumns);
    };
    // The destination starts before the source, so a forward copy is right although the ranges
    // overlap. rowBegin(25) is the end of row 24, which keeps row 25 out.
    std::copy(rowBegin(2), rowBegin(lastScrollRow + 1), rowBegin(1));
    std::fill(rowBegin(lastScrollRow), rowBegin(lastScrollRow + 1), Cell{' ', attribute_});
    screen_.cursorRow = lastScrollRow;
    screen_.cursorColumn = 1;
    wrapPending_ = false;
}

// Puts one character at the cursor and moves on. Past column 80 of rows 24 and 25 the scroll
// waits (pending wrap) when this was the item's last character.
void TextConsole::writeCharacter(std::uint8_t code, bool moreFollow) {
    screen_.at(screen_.cursorRow, screen_.cursorColumn) = Cell{code, attribute_};
    if (++screen_.cursorColumn <= screenColumns) return;
    if (screen_.cursorRow < lastScrollRow) {
        ++screen_.cursorRow;
        screen_.cursorColumn = 1;
    } else if (moreFollow) {
        // An item that runs past the end of row 25 also goes on at (24, 1), not in row 25.
        scroll();
    } else {
        wrapPending_ = true;
        screen_.cursorRow = lastScrollRow;
        screen_.cursorColumn = screenColumns;
    }
}

}  // namespace mimeon
