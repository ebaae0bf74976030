#pragma once

#include <string_view>

#include "host.h"
#include "text_console.h"

namespace mimeon {

// The conversion value of a reply: what the text at its start says as a number, with a
// 64-bit significand. Never fails; ignores whatever follows the number.
long double parseNumber(std::string_view text);

// Writes the prompt, lets the user type and edit one line until Enter, ends the line and gives
// the reply rounded to single precision. Error 6 when it does not fit. Presents the console
// before each wait for a key.
float inputNumber(TextConsole& console, Keyboard& keyboard, std::string_view prompt);

}  // namespace mimeon
