/*
 * Draws three fixed text screens from constant row tables. Each table is checked while compiling,
 * so a text row of the wrong shape stops the build instead of showing a broken frame. A show
 * function clears the console, prints its table and then waits at the pause, so it returns to its
 * caller only after the reply.
 */
#include "app/info_screens.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "frame/frame.h"

namespace mimeon {

namespace {

// Every row of a screen is empty, a title row, a blank frame row or a framed text row.
constexpr bool isScreenOf(std::span<const std::string_view> rows, std::string_view title,
                          std::string_view blank, std::size_t width) {
    return std::all_of(rows.begin(), rows.end(), [&](std::string_view row) {
        // Title and blank rows are matched by content, so their lengths are not measured here. In
        // About, the 35-character titleRow passes by equality although width is 36, while the
        // author row has to pass isFramedTextRow. The order of rows is not checked.
        return row.empty() || row == title || row == blank || isFramedTextRow(row, width);
    });
}

// About: 11 rows, then the pause on row 12.
constexpr std::array<std::string_view, 11> aboutRows = {
    "",
    titleRow,
    blankFrameRow,
    " | Mimeon v1.0 - About             |",
    blankFrameRow,
    " | Author: Zorvik                  |",
    " | Release date: 4-30-97           |",
    " | Copyright (c) 1997 Zorvik       |",
    blankFrameRow,
    titleRow,
    "",
};
static_assert(isScreenOf(aboutRows, titleRow, blankFrameRow, 36));

// Help: 20 rows, then the pause on row 21.
constexpr std::array<std::string_view, 20> helpRows = {
    "",
    titleRow,
    blankFrameRow,
    " | Mimeon v1.0 - Help              |",
    blankFrameRow,
    " | If you couldn't figure it out:  |",
    blankFrameRow,
    " | To create fake personal info,   |",
    " | choose option 1 from the main   |",
    " | menu. The fake personal info    |",
    " | can be used in place of real    |",
    " | personal info where personal    |",
    " | info is required. If you can't  |",
    " | figure out where you would      |",
    " | use this, or why you would use  |",
    " | this, then don't bother using   |",
    " | it.                             |",
    blankFrameRow,
    titleRow,
    "",
};
static_assert(isScreenOf(helpRows, titleRow, blankFrameRow, 36));

// Disclaimer: wide rows, left bar in column 2 and right bar in column 68; 17 rows, then the
// pause on row 18.
constexpr std::string_view wideTitleRow =
    "  --------------------------=Mimeon v1.0=--------------------------";
constexpr std::string_view wideBlankFrameRow =
    " |                                                                 |";
// isScreenOf accepts these two rows by equality, so their lengths need a check of their own. The
// title has 2 blanks, 26 dashes, 13 characters and 26 dashes, 67 in all, and so ends one column
// before the right bar.
static_assert(wideTitleRow.size() == 67 && wideBlankFrameRow.size() == 68);

// Keep the size in step with the list: missing entries would become empty rows, which isScreenOf
// accepts. The size also places the prompt, here on row 17 + 1 = 18.
constexpr std::array<std::string_view, 17> disclaimerRows = {
    "",
    wideTitleRow,
    wideBlankFrameRow,
    " | Mimeon v1.0 - Disclaimer                                        |",
    wideBlankFrameRow,
    " | THIS IS A DISCLAIMER OF LIABILITY RELATING TO YOUR USE OF THIS  |",
    " | SOFTWARE.  THIS PROGRAM IS DISTRIBUTED 'AS IS', WITHOUT ANY     |",
    " | IMPLIED OR EXPRESS WARRANTY AS TO ITS PERFORMANCE OR AS TO THE  |",
    " | RESULTS THAT MAY BE OBTAINED BY ITS USE.  ZORVIK AND DUSKMORE   |",
    " | VALE ARE NOT LIABLE FOR DIRECT, INDIRECT, OR INCIDENTAL DAMAGES |",
    " | FROM ANY DEFECT, MALFUNCTION, INABLILITY OR OMISSION IN THE     |",
    " | SOFTWARE OR MANUAL OR OTHER RELATED ITEMS AND PROCESSES,        |",
    " | INCLUDING BUT NOT LIMITED TO SERVICE, LOSS OF BUSINESS,         |",
    " | ANTICIPATED PROFIT, OR OTHER CONSEQUENTIAL DAMAGES.             |",
    wideBlankFrameRow,
    wideTitleRow,
    "",
};
static_assert(isScreenOf(disclaimerRows, wideTitleRow, wideBlankFrameRow, 68));

}  // namespace

// No colour of its own: drawn in the colour the menu left set.
void showAbout(TextConsole& console, Keyboard& keyboard) {
    console.clearScreen();
    printRows(console, aboutRows);
    pressEnterPause(console, keyboard);
}

void showHelp(TextConsole& console, Keyboard& keyboard) {
    console.clearScreen();
    // Set here, so Help does not depend on the colour left by its caller as About does. It covers
    // the rows only, since the pause switches to 7 for its prompt.
    console.setColor(4);
    printRows(console, helpRows);
    pressEnterPause(console, keyboard);
}

void showDisclaimer(TextConsole& console, Keyboard& keyboard) {
    console.clearScreen();
    console.setColor(4);
    printRows(console, disclaimerRows);
    pressEnterPause(console, keyboard);
}

}  // namespace mimeon
