#pragma once

#include <span>
#include <string_view>

#include "console/host.h"
#include "console/text_console.h"

namespace mimeon {

// The pgm-ctr of the run-time error report names the checked store at which an error was
// noticed: every place where the program stores a computed value and then checks for a recorded
// error has a number of its own. The store that notices an error puts its number on the error
// (unless an inner store already did) and lets it go on to runProgram, which reports it.
// 0 means no place is known and is left out of the report.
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
inline constexpr std::string_view pressEnterPrompt = " Press enter. ";

// A framed text row `width` characters wide: " | ", the text, spaces, the closing bar in the
// last column. For checking the fixed rows of the screens when they are compiled.
constexpr bool isFramedTextRow(std::string_view row, std::size_t width) {
    return row.size() == width && row.starts_with(" | ") && row.ends_with('|') &&
           row.substr(3, width - 4).find('|') == std::string_view::npos;
}

// One whole row: the text at the cursor, then a line end. An empty text gives an empty row.
void printRow(TextConsole& console, std::string_view text);
// Each row in turn, as printRow prints it.
void printRows(TextConsole& console, std::span<const std::string_view> rows);

// The reply to `prompt` (inputNumber), stored at pgm-ctr `place`: an error raised on the way
// leaves here carrying `place`, unless it already names a place of its own.
float readReply(TextConsole& console, Keyboard& keyboard, std::string_view prompt, PgmCtr place);

// Colour 7, then the reply to " Press enter. ", discarded.
void pressEnterPause(TextConsole& console, Keyboard& keyboard);

}  // namespace mimeon
