#pragma once

// A display for tests: keeps the last screen it was shown and counts the presents.

#include <cstddef>
#include <vector>

#include "console/host.h"

namespace mimeon {

class RecordingDisplay : public Display {
public:
    void present(const Screen& screen) override {
        last = screen;
        ++presents;
    }

    Screen last{};
    std::size_t presents = 0;
};

}  // namespace mimeon
