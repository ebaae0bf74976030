#pragma once

#include "console/host.h"

namespace mimeon {

// The browser host: the page's grid of cells is the display, its keyboard events (and the hidden
// text input that phones type into) are the keyboard, and the page's local time is the clock.
// The page side lives in page/page.js; this side only hands cells over and takes keys back.
//
// readKey blocks the program while the page waits for a key: the program runs under Asyncify,
// which unwinds the WebAssembly stack at the wait and rewinds it when the page hands a key over,
// so the same blocking program loop as on the terminal runs unchanged.
class WebHost final : public Display, public Keyboard, public Clock {
public:
    void present(const Screen& screen) override;
    Key readKey() override;
    TimeOfDay localTimeOfDay() override;
};

// A key as the page hands it over: a Unicode code point, or one of the two keys without one.
inline constexpr int pageKeyLeftArrow = -1;
inline constexpr int pageKeyNoCharacter = -2;

// The program's key for a page key: code page 437 for a character it has, code 0 without a
// character for anything else (a character outside code page 437, a key that has none).
Key keyFromPage(int pageKey);

}  // namespace mimeon
