#pragma once

#include <memory>
#include <string>

#include "host.h"

namespace mimeon {

// The POSIX host: the controlling terminal in raw mode, shown the grid by the renderer, read as
// key presses by the key decoder; signals, resize and suspend handled. Restores the terminal on
// every way out.
class Terminal : public Display, public Keyboard {
public:
    // Opens /dev/tty. On failure gives nullptr and sets `why` to one line for standard error.
    static std::unique_ptr<Terminal> open(std::string& why);
    ~Terminal() override;

    void present(const Screen& screen) override;
    Key readKey() override;
    // Puts the terminal back as it was; safe to call more than once.
    void restore();

protected:
    Terminal() = default;
};

// The host's local time of day, one consistent sample.
class SystemClock final : public Clock {
public:
    TimeOfDay localTimeOfDay() override;
};

}  // namespace mimeon
