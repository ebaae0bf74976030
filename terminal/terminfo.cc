#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace mimeon {

namespace {

bool hasString(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

TerminalDescription describeTerminal(const char* term, int fd) {
    TerminalDescription description;
    if (term == nullptr || *term == '\0') return description;
    int error = 0;
    // With somewhere to put the error, a missing description is reported here, not printed.
    if (setupterm(term, fd, &error) != OK) return description;
    description.erasesWithBackground = tigetflag("bce") > 0 && hasString("el") && hasString("ed") && hasString("ech");
    description.repeatsCharacters = hasString("rep");
    del_curterm(cur_term);
    return description;
}

}  // namespace mimeon
