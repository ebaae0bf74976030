#pragma once

// The three narrow interfaces the console needs of its host: a display that is shown the grid,
// a keyboard that gives key presses, and a clock that gives the local time of day.
// Nothing here, nor anywhere in console/, touches the platform.

#include <array>
#include <cstdint>

namespace mimeon {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// One character cell: a code page 437 character and a PC text attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// What a display is shown: every cell, and where the visible cursor is, if shown.
// cursorRow and cursorColumn are 1-based; with a pending wrap they are (24, 80).
struct Screen {
    std::array<Cell, screenRows * screenColumns> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = false;

    Cell& at(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * screenColumns + (column - 1))]; }
    const Cell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * screenColumns + (column - 1))];
    }
    friend bool operator==(const Screen&, const Screen&) = default;
};

class Display {
public:
    virtual ~Display() = default;
    // Make the host show `screen`. Called before every wait for a key and at program end.
    virtual void present(const Screen& screen) = 0;
};

// Which key a press was. The line editor decides by character code, except for the Left arrow,
// which has no character (code 0) and must be told apart from the other keys without one.
enum class KeyName : std::uint8_t { character, leftArrow, noCharacter };

struct Key {
    std::uint8_t code = 0;
    KeyName name = KeyName::character;
    friend bool operator==(const Key&, const Key&) = default;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The next key press in the order typed; blocks until there is one. Type-ahead is kept.
    virtual Key readKey() = 0;
};

// One consistent sample of the local time of day.
struct TimeOfDay {
    std::int64_t seconds = 0;      // whole seconds since local midnight, 0 to 86399
    std::int64_t nanoseconds = 0;  // 0 to 999999999
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimeOfDay localTimeOfDay() = 0;
};

}  // namespace mimeon
