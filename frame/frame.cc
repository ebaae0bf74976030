/*
 * Prints whole screen rows and takes typed replies for the framed screens, checking the widths of
 * the shared rows at compile time. pressEnterPause goes through readReply, so an error in its
 * reply carries a place number too.
 */
#include "frame/frame.h"

#include "console/input_number.h"
#include "console/run_time_error.h"

namespace mimeon {

static_assert(titleRow.size() == 35);
static_assert(paddedBlankFrameRow.size() == 37 && paddedBlankFrameRow.substr(0, 36) == blankFrameRow);
static_assert(blankFrameRow.size() == 36 && blankFrameRow.ends_with('|'));
static_assert(pressEnterPrompt.size() == 14);

void printRow(TextConsole& console, std::string_view text) {
    console.printText(text);
    console.endLine();
}

void printRows(TextConsole& console, std::span<const std::string_view> rows) {
    for (const auto row : rows) printRow(console, row);
}

float readReply(TextConsole& console, Keyboard& keyboard, std::string_view prompt, PgmCtr place) {
    return noticedAt(place, [&] { return inputNumber(console, keyboard, prompt); });
}

void pressEnterPause(TextConsole& console, Keyboard& keyboard) {
    console.setColor(7);
    // The value is dropped but still read as a number, so a reply that overflows raises an error
    // here too.
    readReply(console, keyboard, pressEnterPrompt, pgmCtrPauseReply);
}

}  // namespace mimeon
