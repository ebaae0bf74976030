/*
 * Lets the user type and edit one line on the console and gives it as a number. The text typed and
 * the cells on screen change together, one cell for each character, so erasing can walk back
 * through both.
 */
#include "console/input_number.h"

#include <cstdint>
#include <string>

#include "console/number_text.h"
#include "console/run_time_error.h"

namespace mimeon {

namespace {

constexpr std::uint8_t enterCode = 13;
constexpr std::uint8_t backspaceCode = 8;
constexpr std::uint8_t escapeCode = 27;

// One cell back: a pending wrap is carried out first; from column 1 to column 80 of the row
// above; at (1, 1) the cursor stays.
void stepBack(TextConsole& console) {
    console.settlePendingWrap();
    const CursorPosition at = console.cursorPosition();
    if (at.column > 1) {
        console.moveCursor(static_cast<std::int16_t>(at.row), static_cast<std::int16_t>(at.column - 1));
    } else if (at.row > 1) {
        console.moveCursor(static_cast<std::int16_t>(at.row - 1), screenColumns);
    }
}

void eraseLast(TextConsole& console, std::string& line) {
    // Stops at the start of the reply, so Backspace cannot eat into the prompt.
    if (line.empty()) return;
    line.pop_back();
    stepBack(console);
    // Writing the blank moves the cursor on again, hence a step back on either side of it.
    console.putChar(' ');
    stepBack(console);
}

}  // namespace

float inputNumber(TextConsole& console, Keyboard& keyboard, std::string_view prompt) {
    for (char c : prompt) console.putChar(static_cast<std::uint8_t>(c));
    std::string line;
    line.reserve(entryLineCapacity);
    // Kept so that the caller's cursor state can be restored after Enter.
    const bool cursorWasShown = console.setCursorVisible(true);

    for (;;) {
        console.present();
        const Key key = keyboard.readKey();
        if (key.code == enterCode) break;
        if (key.code == backspaceCode || key.name == KeyName::leftArrow) {
            eraseLast(console, line);
        } else if (key.code == escapeCode) {
            while (!line.empty()) eraseLast(console, line);
        } else if (line.size() < entryLineCapacity) {
            line.push_back(static_cast<char>(key.code));
            console.putChar(key.code);
        }
    }

    console.setCursorVisible(cursorWasShown);
    console.endLine();
    // An empty reply gives 0, and "12abc" gives 12, as parsing stops at the first character that
    // does not fit.
    return roundToSingle(parseNumber(line));
}

}  // namespace mimeon
