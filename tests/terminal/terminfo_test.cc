// The system's terminal descriptions decide whether blanks are erased: terminals that erase with
// the current background say so (bce); the others, and types without a description, get spaces.

#include <gtest/gtest.h>

#include "terminal/terminfo.h"

namespace mimeon {
namespace {

TEST(Terminfo, ErasesWithBackgroundWhereTheDescriptionSaysSo) {
    struct Case {
        const char* term;
        bool erases;
    };
    const Case cases[] = {
        {"xterm-256color", true}, {"xterm", true},          {"linux", true},  {"rxvt-unicode", true},
        {"vt100", false},         {"screen", false},        {"tmux-256color", false},
        {"dumb", false},          {"no-such-terminal", false}, {"", false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(erasesWithBackground(c.term, -1), c.erases) << (c.term ? c.term : "no TERM");
    }
}

}  // namespace
}  // namespace mimeon
