#pragma once

// What the system's terminal descriptions (terminfo, read through libtinfo) say of a terminal.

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

// The description of terminal type `term` (TERM); `fd` is the terminal's.
TerminalDescription describeTerminal(const char* term, int fd);

}  // namespace mimeon
