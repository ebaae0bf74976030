#include "program.h"

#include "frame.h"
#include "input_number.h"

namespace mimeon {
int runProgram(TextConsole& console, Keyboard& keyboard, Clock& clock, FractionSource& random) {
    console.startConsole();
    while (dispatchMenuChoice(showMainMenu(console, keyboard), console, keyboard, clock, random)) {}
    console.stopConsole();
    return 0;
}
float showMainMenu(TextConsole& console, Keyboard& keyboard) {
    console.clearScreen();
    console.setColor(7);
    return inputNumber(console, keyboard, " Choose. ");
}
bool dispatchMenuChoice(float choice, TextConsole& console, Keyboard&, Clock&, FractionSource&) {
    if (choice == 5) {
        showSignOff(console);
        return false;
    }
    return true;
}
void showSignOff(TextConsole& console) { console.clearScreen(); }
void reportRunTimeError(TextConsole&, int, int) {}
}  // namespace mimeon
