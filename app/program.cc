#include "app/program.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "identity/identity.h"
#include "identity/identity_card.h"
#include "app/info_screens.h"
#include "console/run_time_error.h"

namespace mimeon {

namespace {

constexpr std::array<std::string_view, 11> mainMenuRows = {
    "",
    titleRow,
    paddedBlankFrameRow,
    " | 1. Create fake personal info.   |",
    " | 2. About.                       |",
    " | 3. Help.                        |",
    " | 4. Disclaimer.                  |",
    " | 5. Quit.                        |",
    blankFrameRow,
    titleRow,
    "",
};
static_assert([] {
    for (std::size_t i = 3; i <= 7; ++i) {
        if (!isFramedTextRow(mainMenuRows[i], 36)) return false;
    }
    return true;
}());

constexpr std::string_view choosePrompt = " Choose. ";

// Title and version, then the maker's credit: 27 characters from column 25.
constexpr std::string_view signOffLine = "Mimeon v1.0 by Zorvik, 1997";
static_assert(signOffLine.size() == 27 && signOffLine.starts_with("Mimeon v1.0 "));

void showIdentityPath(TextConsole& console, Keyboard& keyboard, Clock& clock, FractionSource& random) {
    const Identity identity = drawIdentity(clock, random);
    showIdentityCard(console, keyboard, identity);
}

}  // namespace

int runProgram(TextConsole& console, Keyboard& keyboard, Clock& clock, FractionSource& random) {
    console.startConsole();
    try {
        while (dispatchMenuChoice(showMainMenu(console, keyboard), console, keyboard, clock, random)) {}
    } catch (const RunTimeError& error) {
        reportRunTimeError(console, error.number(), error.place());
    }
    console.stopConsole();
    return 0;
}

float showMainMenu(TextConsole& console, Keyboard& keyboard) {
    console.clearScreen();
    console.setColor(4);
    printRows(console, mainMenuRows);
    console.setColor(7);
    const float choice = readReply(console, keyboard, choosePrompt, pgmCtrMenuChoice);
    console.setColor(4);
    return choice;
}

// The choice is compared as stored, in single precision, never rounded to a whole number first:
// every value from 1 up to but not including 5, other than 2, 3 and 4, draws an identity.
bool dispatchMenuChoice(float choice, TextConsole& console, Keyboard& keyboard, Clock& clock,
                        FractionSource& random) {
    if (choice == 1) {
        showIdentityPath(console, keyboard, clock, random);
    } else if (choice == 2) {
        showAbout(console, keyboard);
    } else if (choice == 3) {
        showHelp(console, keyboard);
    } else if (choice == 4) {
        showDisclaimer(console, keyboard);
    } else if (choice == 5) {
        showSignOff(console);
        return false;
    } else if (choice > 5 || choice < 1) {
        // Selects nothing: the menu again, with no message.
    } else if (std::isnan(choice)) {
        // Not a number is no choice either (the reply parser never gives one, but it must not
        // count as a value between 1 and 5).
    } else {
        showIdentityPath(console, keyboard, clock, random);
    }
    return true;
}

void showSignOff(TextConsole& console) {
    console.clearScreen();
    console.setColor(7);
    console.moveCursor(12, 25);
    printRow(console, signOffLine);
}

void reportRunTimeError(TextConsole& console, int number, int place) {
    console.setColor(7);
    console.endLine();
    std::string report = "Error " + std::to_string(number);
    if (place != pgmCtrUnknown) report += " at pgm-ctr: " + std::to_string(place);
    console.printText(report);
}

}  // namespace mimeon
