#pragma once

#include <string_view>

#include "host.h"
#include "text_console.h"

namespace mimeon {

// The pgm-ctr of the run-time error report names the checked store at which an error was
// noticed: every place where the program stores a computed value and then checks for a recorded
// error has a number of its own. 0 means no place is known and is left out of the report.
enum PgmCtr : int {
    pgmCtrUnknown = 0,
    pgmCtrMenuChoice = 1,   // the reply at " Choose. " stored as the menu choice
    pgmCtrPauseReply = 2,   // the reply at " Press enter. " stored before it is discarded
    pgmCtrReseed = 3,       // the reseed from the clock before an identity
    pgmCtrDraw = 4,         // the ten draws of an identity: 4 for the first to 13 for the last
};

// Rows shared by the framed screens. Left bar in column 2; right bar in column 36.
inline constexpr std::string_view titleRow = "  ----------=Mimeon v1.0=----------";
inline constexpr std::string_view paddedBlankFrameRow = " |                                 | ";
inline constexpr std::string_view blankFrameRow = " |                                 |";

// One whole row: the text at the cursor, then a line end. An empty text gives an empty row.
void printRow(TextConsole& console, std::string_view text);

// Colour 7, then the reply to " Press enter. ", discarded.
void pressEnterPause(TextConsole& console, Keyboard& keyboard);

}  // namespace mimeon
