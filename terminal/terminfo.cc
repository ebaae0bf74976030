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

bool erasesWithBackground(const char* term, int fd) {
    if (term == nullptr || *term == '\0') return false;
    int error = 0;
    // With somewhere to put the error, a missing description is reported here, not printed.
    if (setupterm(term, fd, &error) != OK) return false;
    const bool erases = tigetflag("bce") > 0 && hasString("el") && hasString("ed") && hasString("ech");
    del_curterm(cur_term);
    return erases;
}

}  // namespace mimeon
