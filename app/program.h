#pragma once

#include "console/host.h"
#include "console/random_source.h"
#include "console/text_console.h"

namespace mimeon {

// The program: starts the console, runs the menu loop until Quit or a run-time error, and gives
// the exit status (always 0). After Quit the sign-off stays on the grid; after a run-time error
// the report does. The console is stopped in both cases.
int runProgram(TextConsole& console, Keyboard& keyboard, Clock& clock, FractionSource& random);

// The menu on a cleared screen and the choice read at " Choose. "; leaves colour 4 set.
float showMainMenu(TextConsole& console, Keyboard& keyboard);

// Runs what the choice selects and gives true once that screen is done; gives true at once for
// a choice that selects nothing, and false once the program has signed off.
bool dispatchMenuChoice(float choice, TextConsole& console, Keyboard& keyboard, Clock& clock,
                        FractionSource& random);

void showSignOff(TextConsole& console);

// The report of a run-time error: colour 7 and a line end, then "Error N at pgm-ctr: P" at the
// cursor, with no line end after it. The " at pgm-ctr: P" part is left out when P is 0.
void reportRunTimeError(TextConsole& console, int number, int place);

}  // namespace mimeon
