// The program run as a whole on an in-memory console: scripted replies go in, and the screen
// standing at each prompt is compared with a golden screen.
//
// A golden screen is two fixtures of 25 lines of 80 characters (shared with the end-to-end
// tests): NAME.txt holds the characters,
// NAME.attr the colours, one hex digit per cell for the foreground colour, and '.' for a blank on
// the black background (whose foreground does not show).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "tests/support/golden_screen.h"
#include "app/program.h"
#include "console/random_source.h"
#include "tests/support/scripted_keyboard.h"
#include "console/text_console.h"

namespace mimeon {
namespace {

constexpr std::string_view cardTitleRow = "  ------=Your Personal Info.=------";

struct FixedClock : Clock {
    TimeOfDay localTimeOfDay() override { return {45296, 250'000'000}; }  // 12:34:56.25
};

// Hands out the scripted keys and keeps the screen as it stood when each reply began, that is
// with its prompt written and nothing typed yet.
class PromptRecorder : public Keyboard {
public:
    PromptRecorder(ScriptedKeyboard& script, const TextConsole& console) : script_(script), console_(console) {}

    Key readKey() override {
        if (atLineStart_) atPrompt.push_back(console_.screen());
        const Key key = script_.readKey();
        atLineStart_ = key == enterKey;
        return key;
    }

    std::vector<Screen> atPrompt;

private:
    ScriptedKeyboard& script_;
    const TextConsole& console_;
    bool atLineStart_ = true;
};

struct ProgramRun {
    explicit ProgramRun(std::vector<std::string_view> replies) {
        for (const auto reply : replies) script.reply(reply);
    }
    void run() { status = runProgram(console, keyboard, clock, random); }

    TextConsole console;
    ScriptedKeyboard script;
    PromptRecorder keyboard{script, console};
    FixedClock clock;
    RandomSource random;
    int status = -1;
};

std::string readFixture(const std::string& file) { return loadGoldenScreen(programScreen(file)); }

std::string screenCharacters(const Screen& screen) {
    std::string text;
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const auto c = screen.at(row, column).character;
            text.push_back(c == 0 ? ' ' : static_cast<char>(c));
        }
        text.push_back('\n');
    }
    return text;
}

std::string screenColours(const Screen& screen) {
    std::string text;
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell cell = screen.at(row, column);
            if (cell.character == ' ' && (cell.attribute & 0x70) == 0) {
                text.push_back('.');
            } else if (cell.attribute < 16) {
                text.push_back("0123456789abcdef"[cell.attribute]);
            } else {
                text.push_back('?');  // a background or blink that no screen of ours sets
            }
        }
        text.push_back('\n');
    }
    return text;
}

void expectGolden(const Screen& screen, const std::string& name) {
    EXPECT_EQ(screenCharacters(screen), readFixture(name + ".txt")) << "characters of " << name;
    EXPECT_EQ(screenColours(screen), readFixture(name + ".attr")) << "colours of " << name;
}

std::string rowOf(const Screen& screen, int row) {
    return screenCharacters(screen).substr(static_cast<std::size_t>((row - 1) * (screenColumns + 1)), screenColumns);
}

// The program has stopped: status 0, the keys after the last one it wanted left unread, and the
// visible cursor shown again where the last output left it.
void expectEnded(const ProgramRun& run, std::size_t keysLeft, int cursorRow, int cursorColumn) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.script.remaining(), keysLeft) << "keys read after the end";
    const Screen& screen = run.console.screen();
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorRow, cursorRow);
    EXPECT_EQ(screen.cursorColumn, cursorColumn);
}

TEST(MainMenu, IsDrawnFramedInRedWithTheGreyPromptOnRow12) {
    ProgramRun run({"5"});
    run.run();
    ASSERT_EQ(run.keyboard.atPrompt.size(), 1u);
    expectGolden(run.keyboard.atPrompt[0], "menu");
}

TEST(SignOff, StandsOnRow12FromColumn25InGreyAndTheProgramEnds) {
    ProgramRun run({"5", "2"});
    run.run();
    expectGolden(run.console.screen(), "sign_off");
    expectEnded(run, 2, 13, 1);
}

struct InfoCase {
    const char* choice;
    const char* pauseReply;
    const char* golden;
    int promptRow;
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << '"' << c.choice << "\" then \"" << c.pauseReply << '"'; }

class InfoScreen : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoScreen, IsShownWithItsPauseThenTheMenuComesBack) {
    const InfoCase& c = GetParam();
    ProgramRun run({c.choice, c.pauseReply, "5"});
    run.run();
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.keyboard.atPrompt.size(), 3u);
    expectGolden(run.keyboard.atPrompt[1], c.golden);
    EXPECT_EQ(rowOf(run.keyboard.atPrompt[1], c.promptRow).substr(0, 14), " Press enter. ");
    expectGolden(run.keyboard.atPrompt[2], "menu");
}

// About sets no colour of its own: its red comes from the menu, which sets colour 4 after the
// choice is read. Help is reached from replies that round to exactly 3 in single precision.
INSTANTIATE_TEST_SUITE_P(
    Choices, InfoScreen,
    testing::Values(InfoCase{"2", "", "about", 12}, InfoCase{"3", "42", "help", 21},
                    InfoCase{"4", "no digits", "disclaimer", 18}, InfoCase{"2.99999999", "", "help", 21},
                    InfoCase{"3.0000001", "", "help", 21}, InfoCase{" +3 ", "-1", "help", 21}),
    [](const testing::TestParamInfo<InfoCase>& info) { return std::to_string(info.index) + "_" + info.param.golden; });

class ChoiceOfNothing : public testing::TestWithParam<const char*> {};

TEST_P(ChoiceOfNothing, DrawsTheMenuAgainAtOnce) {
    ProgramRun run({GetParam(), "5"});
    run.run();
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.keyboard.atPrompt.size(), 2u) << "no screen comes between the two menus";
    expectGolden(run.keyboard.atPrompt[1], "menu");
}

INSTANTIATE_TEST_SUITE_P(Replies, ChoiceOfNothing,
                         testing::Values("5.5", "6", "100", "0", "0.5", "-1", "", "abc", "1E5000", "-5", "0.99999"));

class IdentityChoice : public testing::TestWithParam<const char*> {};

TEST_P(IdentityChoice, ShowsAnIdentityCard) {
    ProgramRun run({GetParam(), "", "5"});
    run.run();
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.keyboard.atPrompt.size(), 3u);
    const Screen& card = run.keyboard.atPrompt[1];
    EXPECT_EQ(rowOf(card, 2).substr(0, cardTitleRow.size()), cardTitleRow);
    EXPECT_EQ(rowOf(card, 12).substr(0, 14), " Press enter. ");
    expectGolden(run.keyboard.atPrompt[2], "menu");
}

INSTANTIATE_TEST_SUITE_P(Replies, IdentityChoice,
                         testing::Values("1", "1.5", "2.5", "3.5", "4.5", "4.75", "4.999", "3.0000003", "1.0000001"));

TEST(RunTimeError, OverflowAtTheMenuIsReportedBelowThePromptAndEndsTheProgram) {
    ProgramRun run({"1E39", "5"});
    run.run();
    expectGolden(run.console.screen(), "error_at_menu");
    expectEnded(run, 2, 14, 22);  // no line end after the report
}

struct PauseErrorCase {
    const char* choice;
    int reportRow;  // two rows below the pause prompt: the reply's line end, then the report's
};

void PrintTo(const PauseErrorCase& c, std::ostream* out) { *out << "choice " << c.choice; }

class OverflowAtPause : public testing::TestWithParam<PauseErrorCase> {};

TEST_P(OverflowAtPause, IsReportedWithThePauseReplyPlace) {
    ProgramRun run({GetParam().choice, "1E39", "5"});
    run.run();
    const Screen& screen = run.console.screen();
    const std::string report = "Error 6 at pgm-ctr: 2";
    EXPECT_EQ(rowOf(screen, GetParam().reportRow), report + std::string(80 - report.size(), ' '));
    for (int column = 1; column <= static_cast<int>(report.size()); ++column) {
        EXPECT_EQ(screen.at(GetParam().reportRow, column).attribute, 7) << "column " << column;
    }
    EXPECT_EQ(rowOf(screen, GetParam().reportRow - 1), std::string(80, ' '));
    expectEnded(run, 2, GetParam().reportRow, static_cast<int>(report.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, OverflowAtPause,
                         testing::Values(PauseErrorCase{"2", 14}, PauseErrorCase{"3", 23}, PauseErrorCase{"4", 20},
                                         PauseErrorCase{"1", 14}),
                         [](const testing::TestParamInfo<PauseErrorCase>& info) {
                             return std::string("choice") + info.param.choice;
                         });

TEST(RunTimeErrorReport, LeavesOutThePlaceWhenItIsUnknown) {
    TextConsole console;
    console.startConsole();
    console.setColor(4);
    console.printText("abc");
    reportRunTimeError(console, 5, 0);
    EXPECT_EQ(console.rowText(2).substr(0, 8), "Error 5 ");
    EXPECT_EQ(console.rowText(2), "Error 5" + std::string(73, ' '));
    EXPECT_EQ(console.attribute(), 7);
    EXPECT_EQ(console.cursorPosition().row, 2);
    EXPECT_EQ(console.cursorPosition().column, 8);
}

// The reply parser never gives a NaN, and an infinity cannot be stored; were one to reach the
// dispatch, it selects nothing: no screen, no key read.
TEST(Dispatch, ANonFiniteChoiceSelectsNothing) {
    for (const float choice : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()}) {
        TextConsole console;
        console.startConsole();
        console.printText("untouched");
        const Screen before = console.screen();
        ScriptedKeyboard noKeys;
        FixedClock clock;
        RandomSource random;
        EXPECT_TRUE(dispatchMenuChoice(choice, console, noKeys, clock, random)) << choice;
        EXPECT_EQ(console.screen(), before) << choice;
    }
}

}  // namespace
}  // namespace mimeon
