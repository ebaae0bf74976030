// Blanks are erased under their colour only where the terminal's description says it erases with
// the current background (bce), and runs of a character sent with REP only where it says it
// repeats characters (rep); on other terminals they are written, and the screens are the same.

#include <cctype>

#include "tests/e2e/e2e_support.h"
#include "tests/support/sequence_scan.h"

namespace mimeon::e2e {
namespace {

struct TermCase {
    const char* term;
    bool erases;
    bool repeats;
    friend void PrintTo(const TermCase& c, std::ostream* out) { *out << c.term; }
};

class DescribedTerminal : public ::testing::TestWithParam<TermCase> {};

TEST_P(DescribedTerminal, FollowsTheTerminalsDescriptionAndShowsTheSameScreens) {
    SessionOptions options = mimeonOn();
    options.environment.push_back({"TERM", std::string(GetParam().term)});
    PtySession session(options);
    WAIT_FOR(session, menuWithReply());
    session.send("3\r");
    WAIT_FOR(session, shows(Golden::load("help"), 21, 15));
    EXPECT_EQ(colourFaults(session.screen(), 1, 20, red), "");
    EXPECT_EQ(colourFaults(session.screen(), 22, 25, grey), "") << "blank rows on black";
    session.send("\r");
    WAIT_FOR(session, menuWithReply());
    EXPECT_EQ(colourFaults(session.screen(), 13, 25, grey), "") << "blank rows on black";
    const std::string erases = erasesUnderAColour(session.output());
    EXPECT_EQ(erases.empty(), !GetParam().erases) << erases;
    EXPECT_EQ(repeatsIn(session.output()) > 0, GetParam().repeats);
}

INSTANTIATE_TEST_SUITE_P(Terms, DescribedTerminal,
                         ::testing::Values(TermCase{"xterm-256color", true, true}, TermCase{"linux", true, false},
                                           TermCase{"screen", false, false}, TermCase{"vt220", false, false},
                                           TermCase{"no-such-terminal", false, false}),
                         [](const auto& info) {
                             std::string name = info.param.term;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace mimeon::e2e
