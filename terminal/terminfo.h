#pragma once

// What the system's terminal descriptions (terminfo) say of a terminal: the few capabilities the
// renderer may use, read straight from the compiled entry.

namespace mimeon {

// The abilities the renderer may use beyond plain VT100 output. All false for a terminal type
// without a description, or where there is none at all: the output then shows right on every
// terminal.
struct TerminalDescription {
    // It erases with the current background colour (bce) and has the erases the renderer uses: to
    // the end of the row (el), to the end of the screen (ed) and a count of characters (ech).
    bool erasesWithBackground = false;
    // It repeats the character before (rep, ECMA-48 REP).
    bool repeatsCharacters = false;
};

// The description of terminal type `term` (TERM), looked for where ncurses looks: $TERMINFO,
// ~/.terminfo, each directory of $TERMINFO_DIRS, then the system's directories (the variables are
// not read in a set-user-ID or set-group-ID process). The first entry of that name that reads
// as a compiled terminfo entry counts.
TerminalDescription describeTerminal(const char* term);

}  // namespace mimeon
