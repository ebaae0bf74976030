// mimeon as a citizen of a real terminal: window sizes, suspend and resume under a job-control
// shell, the signals that end it, a closed terminal, no terminal at all, a terminal that cannot
// do what it needs, standard output kept clean, and typed UTF-8.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/e2e_support.h"

namespace mimeon::e2e {
namespace {

// The screen holds some text, and every row of it is centred, as is the block of rows.
bool showsCentredNotice(const VtermScreen& screen) {
    int first = 0, last = 0;
    for (int row = 1; row <= screen.rows(); ++row) {
        const std::string text = screen.rowText(row);
        const auto left = text.find_first_not_of(' ');
        if (left == std::string::npos) continue;
        // Columns are counted in cells; the notice is expected in plain ASCII width anyway.
        const auto right = static_cast<std::size_t>(screen.columns()) - 1 - text.find_last_not_of(' ');
        if ((left > right ? left - right : right - left) > 1) return false;
        if (first == 0) first = row;
        last = row;
    }
    return first != 0 && std::abs((first - 1) - (screen.rows() - last)) <= 1;
}

TEST(WindowSize, TooSmallShowsACentredNoticeAndTheGridComesBack) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("2");
    WAIT_FOR(session, menuWithReply("2"));
    session.resize(20, 60);
    WAIT_FOR(session, showsCentredNotice);
    session.resize(25, 80);
    WAIT_FOR(session, menuWithReply("2"));  // the reply being typed is kept
    session.send("\r");
    WAIT_FOR(session, rowIs(4, aboutRow));
}

// The shell's prompt comes after the notice on a line of its own, not glued to its end.
TEST(WindowSize, QuittingOnATooSmallTerminalHandsBackAFreshLine) {
    PtySession session(mimeonOn(20, 60));
    WAIT_FOR(session, showsCentredNotice);
    session.send("5\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
    expectTerminalHandedBack(session, std::pair{12, 1});  // the notice stands on rows 10 and 11
}

TEST(WindowSize, ManyResizesInARowEndWithTheRightScreen) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("3");
    for (int i = 0; i < 20; ++i) session.resize(i % 2 == 0 ? 20 : 40, i % 3 == 0 ? 60 : 100);
    session.resize(25, 80);
    WAIT_FOR(session, menuWithReply("3"));
    session.send("\r");
    WAIT_FOR(session, rowIs(4, helpRow));
}

struct WindowSize {
    int rows;
    int columns;
    friend void PrintTo(const WindowSize& size, std::ostream* out) { *out << size.columns << "x" << size.rows; }
};

class BigEnough : public ::testing::TestWithParam<WindowSize> {};

// 24 rows are enough as long as row 25 holds nothing; a bigger window shows the grid top left.
TEST_P(BigEnough, AWalkThroughTheScreensRunsNormally) {
    const WindowSize size = GetParam();
    const int rows = std::min(size.rows, 25);
    PtySession session(mimeonOn(size.rows, size.columns));
    WAIT_FOR(session, [rows](const VtermScreen& screen) {
        return menuGolden().matches(screen, rows) && screen.cursorRow() == 12 && screen.cursorColumn() == 10;
    });
    for (int row = 1; row <= 11; ++row) EXPECT_EQ(colourFaults(session.screen(), row, 1, 80, red), "");
    session.send("3\r");
    WAIT_FOR(session, [rows](const VtermScreen& screen) {
        return Golden::load("help").matches(screen, rows) && screen.cursorRow() == 21 && screen.cursorColumn() == 15;
    });
    session.send("\r5\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
    EXPECT_TRUE(Golden::load("sign_off").matches(session.screen(), rows)) << dump(session.screen());
    expectTerminalHandedBack(session, std::pair{13, 1});
}

INSTANTIATE_TEST_SUITE_P(Sizes, BigEnough,
                         ::testing::Values(WindowSize{24, 80}, WindowSize{25, 80}, WindowSize{30, 100},
                                           WindowSize{50, 132}),
                         [](const auto& info) {
                             return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

// An interactive bash with job control on the pty, its prompt "shell> ".
SessionOptions shell() {
    SessionOptions options;
    options.argv = {"bash", "--norc", "--noprofile", "--noediting", "-i"};
    options.environment = {{"PS1", "shell> "}, {"HISTFILE", "/dev/null"}, {"PROMPT_COMMAND", std::nullopt}};
    return options;
}

const Condition atShellPrompt = [](const VtermScreen& screen) {
    return screen.cursorColumn() == 8 && screen.rowText(screen.cursorRow()).starts_with("shell> ");
};

Condition showsLineStarting(std::string start) {
    return [start = std::move(start)](const VtermScreen& screen) {
        for (int row = 1; row <= screen.rows(); ++row) {
            if (screen.rowText(row).starts_with(start)) return true;
        }
        return false;
    };
}

// At the shell's prompt after a Ctrl-Z: the cursor shown, no update left open, autowrap on and
// the prompt in the default colours.
void expectHandedBackAtThePrompt(const VtermScreen& screen) {
    EXPECT_TRUE(screen.cursorVisible()) << "cursor left hidden while stopped";
    EXPECT_FALSE(screen.synchronizedUpdate());
    EXPECT_TRUE(screen.autowrap()) << "autowrap left off while stopped";
    for (int column = 1; column <= 7; ++column) {
        EXPECT_EQ(screen.cell(screen.cursorRow(), column).foreground.kind, VtermColor::Kind::terminalDefault)
            << "the shell's prompt is not in the default colours\n" << dump(screen);
    }
}

TEST(Suspend, CtrlZStopsItUnderAShellAndFgRedrawsWithTheReplyKept) {
    PtySession session(shell());
    WAIT_FOR(session, atShellPrompt);
    session.send(std::string(MIMEON_BINARY) + "\r");
    WAIT_FOR(session, menuWithReply());
    session.send("2");
    WAIT_FOR(session, menuWithReply("2"));

    session.send("\x1a");
    WAIT_FOR(session, atShellPrompt);
    expectHandedBackAtThePrompt(session.screen());

    session.send("fg\r");
    WAIT_FOR(session, menuWithReply("2"));
    session.send("\r");
    WAIT_FOR(session, rowIs(4, aboutRow));
    session.send("\r5\r");
    WAIT_FOR(session, atShellPrompt);
    session.send("echo status=$?\r");
    WAIT_FOR(session, showsLineStarting("status=0 "));
    session.send("exit\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
}

TEST(Suspend, StartedInTheBackgroundItStopsUntilBroughtToTheForeground) {
    PtySession session(shell());
    WAIT_FOR(session, atShellPrompt);
    // The shell itself waits until the job has stopped.
    session.send(std::string(MIMEON_BINARY) +
                 " & until jobs -l | grep -q Stopped; do sleep 0.02; done; echo; echo now-stopped\r");
    WAIT_FOR(session, allOf({showsLineStarting("now-stopped"), atShellPrompt}));
    EXPECT_EQ(session.screen().rowText(2).find("Mimeon"), std::string::npos) << "drawn from the background\n"
                                                                             << dump(session.screen());
    EXPECT_EQ(modeDifferences(session.modesAtStart(), session.modes()), "") << "modes changed from the background";
    session.send("fg\r");
    WAIT_FOR(session, menuWithReply());
    session.send("5\r");
    WAIT_FOR(session, atShellPrompt);
    session.send("exit\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
}

// Under a wrapper script the job has two processes. Continued in the background, mimeon stops the
// whole job for the terminal, so that the shell sees it stopped and its fg continues it (for a job
// it thinks is running, fg only hands over the terminal).
TEST(Suspend, UnderAWrapperScriptCtrlZBgAndFgBringItBack) {
    PtySession session(shell());
    WAIT_FOR(session, atShellPrompt);
    session.send("sh -c '\"$0\"; echo wrapper-done' " + std::string(MIMEON_BINARY) + "\r");
    WAIT_FOR(session, menuWithReply());
    session.send("2");
    WAIT_FOR(session, menuWithReply("2"));
    session.send("\x1a");
    WAIT_FOR(session, atShellPrompt);
    expectHandedBackAtThePrompt(session.screen());
    session.send("bg; until jobs -l | grep -q Stopped; do sleep 0.02; done; echo; echo stopped-again\r");
    WAIT_FOR(session, allOf({showsLineStarting("stopped-again"), atShellPrompt}));
    session.send("fg\r");
    WAIT_FOR(session, menuWithReply("2"));
    session.send("\x7f" "5\r");  // Backspace, then quit
    WAIT_FOR(session, allOf({showsLineStarting("wrapper-done"), atShellPrompt}));
    session.send("exit\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
}

struct Ending {
    const char* name;
    const char* keys;  // typed, or empty to send the signal with kill
    int signal;
    friend void PrintTo(const Ending& value, std::ostream* out) { *out << '"' << value.name << '"'; }
};

class Signals : public ::testing::TestWithParam<Ending> {};

TEST_P(Signals, EndTheProgramByThatSignalWithTheTerminalRestored) {
    const Ending& ending = GetParam();
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("12");
    WAIT_FOR(session, menuWithReply("12"));
    if (*ending.keys != '\0') {
        session.send(ending.keys);
    } else {
        session.signal(ending.signal);
    }
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.signaled() && status.signal() == ending.signal) << status.describe();
    expectTerminalHandedBack(session);
}

INSTANTIATE_TEST_SUITE_P(Endings, Signals,
                         ::testing::Values(Ending{"CtrlC", "\x03", SIGINT}, Ending{"CtrlBackslash", "\x1c", SIGQUIT},
                                           Ending{"Term", "", SIGTERM}, Ending{"Hup", "", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// As with the hang-up signal alone: the program dies of SIGHUP.
TEST(Signals, ClosingTheTerminalEndsTheProgram) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.hangUp();
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.signaled() && status.signal() == SIGHUP) << status.describe();
}

// Keys typed before the program has the terminal answer the first prompt as if typed after it:
// the terminal, still in its usual modes, turned Enter into a line feed, which is read as Enter.
TEST(TypeAhead, KeysTypedBeforeTheStartAnswerTheMenu) {
    SessionOptions options = mimeonOn();
    options.typeAhead = "2\r";
    PtySession session(options);
    WAIT_FOR(session, rowIs(4, aboutRow));
}

// Esc and Enter arriving together (fast typing, a slow link, a paste) are two keys: the Esc erases
// the reply, the Enter sends the empty line (choice 0, the menu again), and 3 then gives Help.
TEST(TypeAhead, EscAndEnterInOneBurstAreTwoKeys) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("4\x1b\r3\r");
    WAIT_FOR(session, rowIs(4, helpRow));
}

bool oneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(NoTerminal, WithoutAControllingTerminalItSaysSoOnStandardError) {
    const DetachedRun run = runWithoutTerminal({MIMEON_BINARY});
    EXPECT_TRUE(run.status.exited() && run.status.code() == 1) << run.status.describe();
    EXPECT_TRUE(oneLine(run.err)) << "[" << run.err << "]";
    EXPECT_EQ(run.out, "");
}

TEST(NoTerminal, ADumbTerminalIsRefusedWithOneLineAndNothingDrawn) {
    SessionOptions options = mimeonOn();
    options.environment = {{"TERM", "dumb"}};
    options.captureStderr = true;
    PtySession session(options);
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 1) << status.describe();
    EXPECT_TRUE(oneLine(session.errors())) << "[" << session.errors() << "]";
    expectTerminalHandedBack(session, std::pair{1, 1});  // nothing was printed before the probe
}

TEST(StandardOutput, RedirectedToAFileItStaysEmpty) {
    const std::string path = ::testing::TempDir() + "mimeon_stdout_" + std::to_string(getpid());
    SessionOptions options = mimeonOn();
    options.stdoutPath = path;
    PtySession session(options);
    WAIT_FOR(session, menuWithReply());
    session.send("3\r");
    WAIT_FOR(session, rowIs(4, helpRow));
    session.send("\r5\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    unlink(path.c_str());
}

TEST(Utf8, ATypedCharacterOfCodePage437IsEchoed) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("\xc3\xa9");  // U+00E9, code 130
    WAIT_FOR(session, shows(menuGolden().withRow(12, " Choose. \u00e9"), 12, 11));
    EXPECT_EQ(colourFaults(session.screen(), 12, 10, 10, grey), "");
    session.send("\r2\r");  // not a number: the menu again, which then takes 2
    WAIT_FOR(session, rowIs(4, aboutRow));
}

TEST(Locale, InTheCLocaleTheMenuIsTheSame) {
    SessionOptions options = mimeonOn();
    options.environment = {{"LANG", "C"}, {"LC_ALL", "C"}};
    PtySession session(options);
    WAIT_FOR(session, menuWithReply());
    EXPECT_EQ(colourFaults(session.screen(), 1, 11, red), "");
}

}  // namespace
}  // namespace mimeon::e2e
