#include "console/text_console.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdlib>

#include "console/run_time_error.h"

namespace mimeon {

namespace {

constexpr int lastScrollRow = 24;

}  // namespace

void TextConsole::startConsole(int hostCursorRow, int hostCursorColumn) {
    attribute_ = 7;
    wrapPending_ = false;
    row_ = std::clamp(hostCursorRow, 1, screenRows);
    column_ = std::clamp(hostCursorColumn, 1, screenColumns);
    screen_.cursorVisible = false;
    if (row_ == screenRows) endLine();
    syncCursor();
}

void TextConsole::stopConsole() {
    screen_.cursorVisible = true;
    syncCursor();
    present();
}

void TextConsole::clearScreen() {
    screen_.cells.fill(Cell{' ', attribute_});
    wrapPending_ = false;
    row_ = 1;
    column_ = 1;
    syncCursor();
}

void TextConsole::setColor(std::int16_t foreground) {
    if (foreground < 0 || foreground > 31) throw RunTimeError(errorArgumentOutOfRange);
    const auto background = static_cast<std::uint8_t>(attribute_ & 0x70);
    const auto blink = static_cast<std::uint8_t>(foreground >= 16 ? 0x80 : 0);
    attribute_ = static_cast<std::uint8_t>(background | blink | (foreground & 0x0F));
}

void TextConsole::moveCursor(std::int16_t row, std::int16_t column) {
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns) {
        throw RunTimeError(errorArgumentOutOfRange);
    }
    row_ = row;
    column_ = column;
    wrapPending_ = false;
    syncCursor();
}

void TextConsole::printText(std::string_view text) {
    const auto length = text.size();
    if (length == 0) return;
    // Line-fit rule: an item that would run past column 80 starts on the next row instead,
    // unless it could never fit or a wrap is pending.
    if (!wrapPending_ && length <= static_cast<std::size_t>(screenColumns) &&
        column_ + static_cast<int>(length) - 1 > screenColumns) {
        endLine();
    }
    if (wrapPending_) scroll();
    for (std::size_t i = 0; i < length; ++i) {
        writeCharacter(static_cast<std::uint8_t>(text[i]), i + 1 < length);
    }
    syncCursor();
}

void TextConsole::printNumber(float value) { printText(formatNumber(value)); }

std::string TextConsole::formatNumber(float value) {
    if (!std::isfinite(value)) throw RunTimeError(errorOverflow);
    std::string text(1, std::signbit(value) && value != 0 ? '-' : ' ');
    const double magnitude = std::fabs(static_cast<double>(value));

    std::string digits;  // d: 1 to 7 digits, the first not zero
    int order = 1;       // k: digits before the point
    if (magnitude == 0) {
        digits = "0";
    } else {
        // The exact decimal expansion of the float (a float's has at most 112 significant
        // digits, and a double holds the float exactly), then 7 digits rounded half up on the
        // eighth, which only the eighth digit itself decides.
        // to_chars, unlike printf, writes the same digits whatever the locale.
        char buffer[160];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 120);
        const std::string_view expansion(buffer, static_cast<std::size_t>(written.ptr - buffer));
        const auto exponentAt = expansion.find('e');
        std::string mantissa;
        for (const char c : expansion.substr(0, exponentAt)) {
            if (c != '.') mantissa.push_back(c);
        }
        int exponent = 0;
        const auto exponentText = expansion.substr(exponentAt + (expansion[exponentAt + 1] == '+' ? 2 : 1));
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        std::string seven = mantissa.substr(0, 7);
        if (mantissa[7] >= '5') {
            int i = 6;
            while (i >= 0 && seven[static_cast<std::size_t>(i)] == '9') {
                seven[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i < 0) {
                seven = "1000000";
                ++exponent;
            } else {
                ++seven[static_cast<std::size_t>(i)];
            }
        }
        while (seven.size() > 1 && seven.back() == '0') seven.pop_back();
        digits = seven;
        order = exponent + 1;
    }

    const int n = static_cast<int>(digits.size());
    const int k = order;
    if (n <= k && k <= 7) {
        text += digits;
        text.append(static_cast<std::size_t>(k - n), '0');
    } else if (k < n && n - k <= 7) {
        if (k > 0) {
            text += digits.substr(0, static_cast<std::size_t>(k));
            text += '.';
            text += digits.substr(static_cast<std::size_t>(k));
        } else {
            text += '.';
            text.append(static_cast<std::size_t>(-k), '0');
            text += digits;
        }
    } else {
        text += digits[0];
        if (n > 1) {
            text += '.';
            text += digits.substr(1);
        }
        text += 'E';
        text += k - 1 > 0 ? '+' : '-';
        text += std::to_string(std::abs(k - 1));
    }
    text += ' ';
    return text;
}

void TextConsole::endLine() {
    if (wrapPending_) scroll();
    if (row_ < lastScrollRow) {
        ++row_;
        column_ = 1;
    } else {
        scroll();
    }
    syncCursor();
}

void TextConsole::putChar(std::uint8_t code) {
    if (wrapPending_) scroll();
    writeCharacter(code, false);
    syncCursor();
}

CursorPosition TextConsole::cursorPosition() const {
    if (wrapPending_) return {lastScrollRow, screenColumns, true};
    return {row_, column_, false};
}

void TextConsole::settlePendingWrap() {
    if (wrapPending_) {
        scroll();
        syncCursor();
    }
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
    std::copy(rowBegin(2), rowBegin(lastScrollRow + 1), rowBegin(1));
    std::fill(rowBegin(lastScrollRow), rowBegin(lastScrollRow + 1), Cell{' ', attribute_});
    row_ = lastScrollRow;
    column_ = 1;
    wrapPending_ = false;
}

// Puts one character at the cursor and moves on. Past column 80 of rows 24 and 25 the scroll
// waits (pending wrap) when this was the item's last character.
void TextConsole::writeCharacter(std::uint8_t code, bool moreFollow) {
    screen_.at(row_, column_) = Cell{code, attribute_};
    if (++column_ <= screenColumns) return;
    if (row_ < lastScrollRow) {
        ++row_;
        column_ = 1;
    } else if (moreFollow) {
        scroll();
    } else {
        wrapPending_ = true;
        row_ = lastScrollRow;
        column_ = screenColumns;
    }
}

void TextConsole::syncCursor() {
    const auto position = cursorPosition();
    screen_.cursorRow = position.row;
    screen_.cursorColumn = position.column;
}

}  // namespace mimeon
