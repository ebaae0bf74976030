/*
 * Draws an identity as a framed text card, then waits for the user. The rows are printed from top
 * to bottom, and the row numbers given to closeRow() are fixed, so they must match the lines
 * printed before them.
 */
#include "identity/identity_card.h"

#include <string_view>

#include "frame/frame.h"

namespace mimeon {

namespace {

constexpr std::string_view cardTitleRow = "  ------=Your Personal Info.=------";
constexpr std::int16_t closingBarColumn = 36;

// Ends a content row, then goes back to it and puts its closing bar in column 36.
void closeRow(TextConsole& console, std::int16_t row) {
    // The line is ended before the cursor jumps back, so the bar lands in the same column whatever
    // the length of the text.
    console.endLine();
    console.moveCursor(row, closingBarColumn);
    printRow(console, "|");
}

// A float holds every 16-bit integer exactly, so the conversion loses nothing.
void printNumber(TextConsole& console, std::int16_t value) { console.printNumber(static_cast<float>(value)); }

}  // namespace

void showIdentityCard(TextConsole& console, Keyboard& keyboard, const Identity& identity) {
    console.clearScreen();
    // This and the next two calls fill rows 1 to 3, which is why the first content row closes as
    // row 4.
    printRow(console, "");
    printRow(console, cardTitleRow);
    printRow(console, paddedBlankFrameRow);

    console.printText(" | ");
    console.printText(identity.firstName);
    console.printText(" ");
    console.printText(identity.lastName);
    console.printText(" ");
    closeRow(console, 4);

    console.printText(" |");
    printNumber(console, identity.houseNumber);
    console.printText(identity.street);
    closeRow(console, 5);

    console.printText(" | ");
    console.printText(identity.cityLine);
    closeRow(console, 6);

    console.printText(" | Phone: ");
    console.printText(identity.areaCode);
    printNumber(console, identity.phonePrefix);
    console.printText("-");
    printNumber(console, identity.phoneLine);
    closeRow(console, 7);

    console.printText(" | D.O.B. ");
    printNumber(console, identity.birthMonth);
    console.printText("/");
    printNumber(console, identity.birthDay);
    console.printText("/");
    printNumber(console, identity.birthYear);
    closeRow(console, 8);

    console.printText(" |");
    closeRow(console, 9);

    printRow(console, cardTitleRow);
    printRow(console, "");
    pressEnterPause(console, keyboard);
}

}  // namespace mimeon
