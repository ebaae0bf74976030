#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/host.h"

namespace mimeon {

struct CursorPosition {
    int row = 1;
    int column = 1;
    bool wrapPending = false;
};

// The program's one text console: a 25x80 grid of cells, a cursor, a pending-wrap flag and the
// current attribute. Rows 1 to 24 scroll; row 25 never does. An ordinary value: a test can build
// one without a display, drive it, and compare screen() with a golden screen.
class TextConsole {
public:
    explicit TextConsole(Display* display = nullptr) : display_(display) {}

    // Program start: current attribute 7, visible cursor hidden, cursor where the host's stood
    // (row 25 gets one endLine at once). The grid itself is not cleared.
    void startConsole(int hostCursorRow = 1, int hostCursorColumn = 1);
    // Program end: the grid is left as it is; the visible cursor is shown at the cursor and the
    // display is shown the final grid.
    void stopConsole();

    void clearScreen();
    void setColor(std::int16_t foreground);                 // 0 to 31, else error 5
    void moveCursor(std::int16_t row, std::int16_t column);  // 1 to 25, 1 to 80, else error 5
    void printText(std::string_view text);
    void printNumber(float value);  // as formatNumber writes it; error 6 for an infinity or a NaN
    void endLine();

    // Used by inputNumber for its echo and erasing.
    void putChar(std::uint8_t code);
    CursorPosition cursorPosition() const;
    void settlePendingWrap();
    bool setCursorVisible(bool shown);  // gives back whether it was shown before

    // Hands the grid to the display, if there is one.
    void present();

    // Inspection.
    const Screen& screen() const { return screen_; }
    std::uint8_t attribute() const { return attribute_; }
    // Row `row` as 80 characters (code 0 shown as a space), for golden screens.
    std::string rowText(int row) const;
    // All 25 rows, each followed by '\n'.
    std::string screenText() const;

private:
    void scroll();
    void writeCharacter(std::uint8_t code, bool moreFollow);

    Display* display_;
    Screen screen_{};  // its cursor is the console's cursor
    bool wrapPending_ = false;
    std::uint8_t attribute_ = 7;
};

}  // namespace mimeon
