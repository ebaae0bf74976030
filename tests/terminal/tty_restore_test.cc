// The real mimeon on a pseudo-terminal, run as a job of a small job-control shell: every way
// out puts the terminal's modes back exactly, Ctrl-Z hands the terminal back and resuming takes
// it again, and a job continued in the background leaves the terminal alone.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "pty_session.h"
#include "renderer.h"
#include "vterm_screen.h"

namespace mimeon {
namespace {

bool rawMode(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

// mimeon as a job, on a window of 25 rows of 80 columns.
class Job : public PtySession {
public:
    explicit Job(bool ignoreHangUp = false) : PtySession(options(ignoreHangUp)) {}

    bool waitForScreen(const std::string& text) {
        return waitFor([&](const VtermScreen& screen) { return screen.screenText().find(text) != std::string::npos; });
    }
    bool waitForStops(int count) {
        return waitFor([&](const VtermScreen&) { return stops() == count; });
    }
    // The program's status once it has ended.
    std::optional<ExitStatus> ended() { return waitExit(); }
    // Blanks the emulated screen, as the shell's output would overwrite it, and notes where the
    // output stands, for newOutput().
    void wipeScreen() {
        screen().feed("\x1b[H\x1b[2J");
        seen_ = output().size();
    }
    std::string newOutput() const { return output().substr(seen_); }
    // The modes now differ from those at the start in nothing (speeds included).
    bool modesRestored() const { return modeDifferences(modesAtStart(), modes()).empty(); }

private:
    static SessionOptions options(bool ignoreHangUp) {
        SessionOptions options;
        options.argv = {MIMEON_BINARY};
        options.asJob = true;
        options.jobIgnoresHangUp = ignoreHangUp;
        return options;
    }
    std::size_t seen_ = 0;
};

constexpr const char* menuPrompt = " Choose. ";

struct Ending {
    const char* what;
    int signal;      // sent with kill, or 0
    const char* keys;  // typed, or nullptr
    int expectedSignal;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.what; }

class EndingBySignal : public testing::TestWithParam<Ending> {};

TEST_P(EndingBySignal, RestoresTheModesAndDiesOfTheSignal) {
    const Ending& ending = GetParam();
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt)) << job.output();
    EXPECT_TRUE(rawMode(job.modes()));
    if (ending.signal != 0) job.signal(ending.signal);
    if (ending.keys != nullptr) job.send(ending.keys);
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(status->signaled()) << status->describe();
    EXPECT_EQ(status->signal(), ending.expectedSignal);
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    EXPECT_NE(job.output().rfind(Renderer::leaveSequence()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Tty, EndingBySignal, testing::Values(
    Ending{"SIGTERM", SIGTERM, nullptr, SIGTERM},
    Ending{"SIGHUP", SIGHUP, nullptr, SIGHUP},
    Ending{"SIGINT", SIGINT, nullptr, SIGINT},
    Ending{"Ctrl-C", 0, "\x03", SIGINT},
    Ending{"Ctrl-backslash", 0, "\x1c", SIGQUIT},
    Ending{"Ctrl-C while an Esc waits", 0, "12\x1b\x03", SIGINT}));

TEST(Tty, QuitRestoresTheModesWithStatusZero) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.send("5\r");
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(status->exited()) << status->describe();
    EXPECT_EQ(status->code(), 0);
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
}

// With SIGHUP ignored too, as under nohup: then the failing read ends it, without spinning.
TEST(Tty, HangUpEndsTheProgram) {
    for (const bool ignoreHangUp : {false, true}) {
        SCOPED_TRACE(ignoreHangUp ? "SIGHUP ignored" : "SIGHUP default");
        Job job(ignoreHangUp);
        ASSERT_TRUE(job.waitForScreen(menuPrompt));
        job.hangUp();
        const auto status = job.ended();
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(status->signaled()) << status->describe();
        EXPECT_EQ(status->signal(), SIGHUP);
    }
}

TEST(Tty, SuspendHandsTheTerminalBackAndResumeRedraws) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.send("12\x1a");  // and Ctrl-Z
    ASSERT_TRUE(job.waitForStops(1));
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    job.wipeScreen();
    job.continueJob(true);
    ASSERT_TRUE(job.waitForScreen(" Choose. 12")) << "no full redraw after resuming";
    EXPECT_TRUE(rawMode(job.modes()));
    // Nothing typed is lost: 12 and one Backspace is the reply 1, the identity card.
    job.send("\x7f\r");
    ASSERT_TRUE(job.waitForScreen("Press enter."));
    job.send("\r5\r");
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(status->exited()) << status->describe();
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
}

TEST(Tty, ContinuedInTheBackgroundItStopsAgainWithoutTouchingTheTerminal) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.send("\x1a");
    ASSERT_TRUE(job.waitForStops(1));
    job.wipeScreen();
    job.continueJob(false);
    ASSERT_TRUE(job.waitForStops(2)) << "did not stop for the terminal";
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    EXPECT_EQ(job.newOutput(), "");
    job.continueJob(true);
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    EXPECT_TRUE(rawMode(job.modes()));
    job.send("5\r");
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited()) << status->describe();
}

// kill %1 on a stopped job: the shell sends SIGTERM and SIGCONT.
TEST(Tty, KilledWhileStoppedInTheBackgroundDiesOfTheSignal) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.send("\x1a");
    ASSERT_TRUE(job.waitForStops(1));
    job.continueJob(false);
    ASSERT_TRUE(job.waitForStops(2));
    job.signal(SIGTERM);
    job.signal(SIGCONT);
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(status->signaled()) << status->describe();
    EXPECT_EQ(status->signal(), SIGTERM);
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
}

}  // namespace
}  // namespace mimeon
