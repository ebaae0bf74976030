// The system's terminal descriptions decide what the renderer may use: erases under a colour
// where the terminal erases with the current background (bce), REP where it repeats characters;
// neither for the others, nor for types without a description.

#include <gtest/gtest.h>

#include "terminal/terminfo.h"

namespace mimeon {
namespace {

TEST(Terminfo, DescribesWhatTheTerminalCanDo) {
    struct Case {
        const char* term;
        bool erases;
        bool repeats;
    };
    const Case cases[] = {
        {"xterm-256color", true, true}, {"xterm", true, true},     {"linux", true, false},
        {"rxvt-unicode", true, false},  {"vt100", false, false},   {"screen", false, false},
        {"tmux-256color", false, false}, {"dumb", false, false},   {"no-such-terminal", false, false},
        {"", false, false},             {nullptr, false, false},
    };
    for (const Case& c : cases) {
        const TerminalDescription description = describeTerminal(c.term, -1);
        EXPECT_EQ(description.erasesWithBackground, c.erases) << (c.term ? c.term : "no TERM");
        EXPECT_EQ(description.repeatsCharacters, c.repeats) << (c.term ? c.term : "no TERM");
    }
}

}  // namespace
}  // namespace mimeon
