#pragma once

// What the system's terminal descriptions (terminfo, read through libtinfo) say of a terminal.

namespace mimeon {

// True where the description of terminal type `term` (TERM) says the terminal erases with the
// current background colour (bce) and it has the erases the renderer uses: to the end of the row
// (el), to the end of the screen (ed) and a count of characters (ech). False for a type without
// a description, or where there is none at all: blanks are then written as spaces, which show
// right on every terminal. `fd` is the terminal's.
bool erasesWithBackground(const char* term, int fd);

}  // namespace mimeon
