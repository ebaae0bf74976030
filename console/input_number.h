#pragma once

// The line editor: one reply typed, echoed and edited on the console.

#include <cstddef>
#include <string_view>

#include "console/host.h"
#include "console/run_time_error.h"
#include "console/text_console.h"

namespace mimeon {

// The longest reply a line holds; further characters are ignored until one is erased.
inline constexpr std::size_t entryLineCapacity = 255;

// Writes the prompt, lets the user type and edit one line until Enter, ends the line and gives
// the reply rounded to single precision. Error 6 when it does not fit. Presents the console
// before each wait for a key.
float inputNumber(TextConsole& console, Keyboard& keyboard, std::string_view prompt);

}  // namespace mimeon
