#include "input_number.h"

namespace mimeon {
long double parseNumber(std::string_view) { return 0; }
float inputNumber(TextConsole& console, Keyboard& keyboard, std::string_view prompt) {
    for (char c : prompt) console.putChar(static_cast<std::uint8_t>(c));
    console.present();
    while (keyboard.readKey().code != 13) {}
    console.endLine();
    return 0;
}
}  // namespace mimeon
