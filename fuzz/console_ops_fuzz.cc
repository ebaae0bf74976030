// The console model under any sequence of its operations, the line editor included: no crash,
// no error other than the numbered ones, and the cursor always on the screen.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/scripted_keyboard.h"
#include "console/input_number.h"
#include "console/number_text.h"
#include "console/run_time_error.h"
#include "console/text_console.h"

namespace {

// Hands out the fuzz input one byte at a time without owning it. Past the end it yields 0, so an
// operation cut short still gets operands.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t next() { return empty() ? 0 : data_[position_++]; }
    // Both ends are included: for -2 to 28 there are 31 values, so byte 40 gives -2 + 40 % 31 = 7.
    // A span above 256 values would leave its top unreachable.
    std::int16_t nextSmall(int low, int high) {
        return static_cast<std::int16_t>(low + next() % (high - low + 1));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Each trap ends the process, which the fuzzer records as a crash. The screen's own copy of the
// cursor must agree with the console's.
void checkCursor(const mimeon::TextConsole& console) {
    const auto at = console.cursorPosition();
    if (at.row < 1 || at.row > mimeon::screenRows || at.column < 1 || at.column > mimeon::screenColumns) {
        __builtin_trap();
    }
    // A wrap may wait only in the last column of row 24.
    if (at.wrapPending && (at.row != 24 || at.column != mimeon::screenColumns)) __builtin_trap();
    const auto& screen = console.screen();
    if (screen.cursorRow != at.row || screen.cursorColumn != at.column) __builtin_trap();
}

// The printed text reads back as the number to 7 significant digits.
void checkNumberText(float value) {
    const std::string text = mimeon::formatNumber(value);
    if (text.size() < 3 || text.size() > 14 || text.back() != ' ') __builtin_trap();
    const long double back = mimeon::parseNumber(text);
    // Half a unit in the seventh digit is at most 5e-7 of the value, reached near 1.000000; the
    // rest is slack. Zero has no tolerance and must read back exactly.
    if (std::fabs(back - value) > 5.1e-7L * std::fabs(static_cast<long double>(value))) __builtin_trap();
}

mimeon::Key keyFor(std::uint8_t byte) {
    if (byte == 0xF0) return mimeon::leftArrowKey;
    if (byte == 0xF1) return mimeon::rightArrowKey;
    return mimeon::Key{byte, mimeon::KeyName::character};
}

// The first byte picks the operation and later ones are its operands. Remainder 9 runs the line
// editor; errors from the other operations go on to the caller.
void runOperation(mimeon::TextConsole& console, mimeon::ScriptedKeyboard& keyboard, Bytes& bytes) {
    switch (bytes.next() % 10) {
        case 0: console.clearScreen(); break;
        case 1: console.setColor(bytes.nextSmall(-4, 35)); break;
        case 2: console.moveCursor(bytes.nextSmall(-2, 28), bytes.nextSmall(-2, 83)); break;
        case 3: {
            std::string text;
            for (int length = bytes.next() % 200; length > 0 && !bytes.empty(); --length) {
                text.push_back(static_cast<char>(bytes.next()));
            }
            console.printText(text);
            break;
        }
        case 4: {
            std::uint32_t raw = 0;
            // The first byte ends up highest: 3F 80 00 00 becomes 1.0. Any bit pattern can arise,
            // so infinities and NaNs are printed too, but only finite values are checked for
            // reading back.
            for (int i = 0; i < 4; ++i) raw = raw << 8 | bytes.next();
            float value;
            std::memcpy(&value, &raw, sizeof value);
            if (std::isfinite(value)) checkNumberText(value);
            console.printNumber(value);
            break;
        }
        case 5: console.endLine(); break;
        case 6: console.putChar(bytes.next()); break;
        case 7: console.settlePendingWrap(); break;
        case 8: console.setCursorVisible(bytes.next() % 2 == 0); break;
        default: {
            for (int count = bytes.next(); count > 0 && !bytes.empty(); --count) keyboard.add(keyFor(bytes.next()));
            // Ends the reply even when the input supplied no keys.
            keyboard.add(mimeon::enterKey);
            const bool shownBefore = console.screen().cursorVisible;
            try {
                mimeon::inputNumber(console, keyboard, " Choose. ");
            } catch (const mimeon::RunTimeError&) {
                // overflow of the reply: the line has still been ended
            }
            // Reached after an overflow as well, so the editor must restore the cursor's
            // visibility on both ways out.
            if (console.screen().cursorVisible != shownBefore) __builtin_trap();
            break;
        }
    }
}

}  // namespace

// Console and keyboard are new for each input, so a failure depends on its bytes alone. The loop
// ends because every operation takes at least one byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mimeon::TextConsole console;
    mimeon::ScriptedKeyboard keyboard;
    console.startConsole();
    Bytes bytes(data, size);
    while (!bytes.empty()) {
        try {
            runOperation(console, keyboard, bytes);
        } catch (const mimeon::RunTimeError& error) {
            // These two numbers are legitimate answers to wild operands; the cursor is still
            // checked after them.
            if (error.number() != mimeon::errorArgumentOutOfRange && error.number() != mimeon::errorOverflow) {
                __builtin_trap();
            }
        }
        checkCursor(console);
    }
    return 0;
}
