// The program's screens as a user sees them on a real terminal: the menu at start, the three
// information screens, the dispatch of menu choices, Quit and the run-time error report.

#include "tests/e2e/quiet_regex.h"

#include "tests/e2e/e2e_support.h"

namespace mimeon::e2e {
namespace {

TEST(Start, ClearsTheScreenAndDrawsTheMenuInRedOnBlack) {
    PtySession session(mimeonOn());
    // Whatever the terminal showed before must go.
    session.screen().feed("left over from the shell\r\n\x1b[31;44mcoloured junk\x1b[20;70Hmore");
    WAIT_FOR(session, menuWithReply());
    const VtermScreen& screen = session.screen();
    EXPECT_EQ(colourFaults(screen, 1, 11, red), "");
    EXPECT_EQ(colourFaults(screen, 12, 12, grey), "");
    EXPECT_EQ(colourFaults(screen, 13, 25, grey), "") << "blank rows on black";
    EXPECT_TRUE(screen.cursorVisible()) << "cursor hidden at the prompt";
}

TEST(Start, TheReplyIsTypedFromColumnTenInGreyWithTheCursorShown) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("42");
    WAIT_FOR(session, menuWithReply("42"));
    EXPECT_EQ(colourFaults(session.screen(), 12, 1, 11, grey), "");
    EXPECT_TRUE(session.screen().cursorVisible());
}

struct InfoScreen {
    const char* name;
    const char* choice;
    int promptRow;
    friend void PrintTo(const InfoScreen& value, std::ostream* out) { *out << '"' << value.name << '"'; }
};

class InfoScreens : public ::testing::TestWithParam<InfoScreen> {};

TEST_P(InfoScreens, FramedInRedWithThePauseInGreyThenEnterGivesTheMenuBack) {
    const InfoScreen& info = GetParam();
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send(std::string(info.choice) + "\r");
    WAIT_FOR(session, shows(Golden::load(info.name), info.promptRow, 15));
    EXPECT_EQ(colourFaults(session.screen(), 1, info.promptRow - 1, red), "");
    EXPECT_EQ(colourFaults(session.screen(), info.promptRow, info.promptRow, grey), "");
    EXPECT_TRUE(session.screen().cursorVisible());
    session.send("\r");
    WAIT_FOR(session, menuWithReply());
}

INSTANTIATE_TEST_SUITE_P(Screens, InfoScreens,
                         ::testing::Values(InfoScreen{"about", "2", 12}, InfoScreen{"help", "3", 21},
                                           InfoScreen{"disclaimer", "4", 18}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfoScreens, AnyReplyAtThePauseGivesTheMenuBack) {
    PtySession session(mimeonOn());
    for (const char* reply : {"", "7", "abc", "1E5000"}) {
        WAIT_FOR(session, menuWithReply());
        session.send("3\r");
        WAIT_FOR(session, rowIs(4, helpRow));
        session.send(std::string(reply) + "\r");
    }
    WAIT_FOR(session, menuWithReply());
}

// Which screen a menu reply leads to, judged by a row only that screen has.
struct Choice {
    const char* reply;
    int row;
    const char* text;
    friend void PrintTo(const Choice& value, std::ostream* out) { *out << '"' << value.reply << '"'; }
};

class Dispatch : public ::testing::TestWithParam<Choice> {};

TEST_P(Dispatch, TheReplyLeadsToItsScreen) {
    const Choice& choice = GetParam();
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send(choice.reply);
    WAIT_FOR(session, menuWithReply(choice.reply));
    session.send("\r");
    if (choice.row == 0) {
        // The menu is drawn again at once, and it is the menu prompt that takes the next reply.
        WAIT_FOR(session, menuWithReply());
        session.send("2\r");
        WAIT_FOR(session, rowIs(4, aboutRow));
    } else {
        WAIT_FOR(session, rowIs(choice.row, choice.text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Dispatch,
    ::testing::Values(Choice{"1", 2, cardTitle}, Choice{"2", 4, aboutRow}, Choice{"3", 4, helpRow},
                      Choice{"4", 4, disclaimerRow}, Choice{"1.5", 2, cardTitle}, Choice{"4.999", 2, cardTitle},
                      Choice{"3.0000001", 4, helpRow}, Choice{"2.99999999", 4, helpRow},
                      Choice{"3.0000003", 2, cardTitle}, Choice{"&H2", 4, aboutRow}, Choice{" +2E0 x", 4, aboutRow},
                      Choice{"6", 0, ""}, Choice{"0", 0, ""}, Choice{"-1", 0, ""}, Choice{"", 0, ""},
                      Choice{"abc", 0, ""}, Choice{"1E5000", 0, ""}, Choice{"5.5", 0, ""}),
    [](const auto& info) { return "Reply" + std::to_string(info.index); });

TEST(Quit, SignsOffInGreyAndHandsTheTerminalBack) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("5\r");
    WAIT_FOR(session, shows(Golden::load("sign_off"), 13, 1));
    EXPECT_EQ(colourFaults(session.screen(), 12, 25, 51, grey), "");
    EXPECT_EQ(session.screen().cell(12, 52).glyph(), U' ');
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
    expectTerminalHandedBack(session, std::pair{13, 1});
}

// 1E39 is too large for single precision: the report, then the program ends as on Quit.
struct Overflow {
    const char* name;
    const char* keys;  // to reach the prompt
    const char* prompt;
    int promptRow;
    friend void PrintTo(const Overflow& value, std::ostream* out) { *out << '"' << value.name << '"'; }
};

class RunTimeErrorReport : public ::testing::TestWithParam<Overflow> {};

TEST_P(RunTimeErrorReport, ReportsErrorSixAndEndsWithStatusZero) {
    const Overflow& overflow = GetParam();
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send(overflow.keys);
    const std::string prompt = overflow.prompt;
    WAIT_FOR(session, allOf({rowIs(overflow.promptRow, prompt),
                             cursorAt(overflow.promptRow, static_cast<int>(prompt.size()) + 1)}));
    session.send("1E39\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
    // The line end of the reply, then the report's own line end: two rows below the prompt.
    const int row = overflow.promptRow + 2;
    const std::string report = trimRight(session.screen().rowText(row));
    EXPECT_TRUE(std::regex_match(report, std::regex("Error 6 at pgm-ctr: [0-9]+"))) << dump(session.screen());
    EXPECT_EQ(colourFaults(session.screen(), row, 1, 80, grey), "");
    // The terminal's last line ended, as after the sign-off: the shell's prompt on a row of its own.
    expectTerminalHandedBack(session, std::pair{row + 1, 1});
}

INSTANTIATE_TEST_SUITE_P(Prompts, RunTimeErrorReport,
                         ::testing::Values(Overflow{"Menu", "", " Choose. ", 12},
                                           Overflow{"HelpPause", "3\r", " Press enter. ", 21},
                                           Overflow{"CardPause", "1\r", " Press enter. ", 12}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mimeon::e2e
