/*
 * Prints rows and runs the closing pause, whose typed reply is read and then dropped.
 */
#include "frame.h"

#include "input_number.h"

namespace mimeon {
void printRow(TextConsole& console, std::string_view text) {
    console.printText(text);
    console.endLine();
}
void pressEnterPause(TextConsole& console, Keyboard& keyboard) {
    console.setColor(7);
    inputNumber(console, keyboard, " Press enter. ");
}
}  // namespace mimeon
