// The real mimeon on a pseudo-terminal, run as a job of a small job-control shell: every way
// out puts the terminal's modes back exactly, Ctrl-Z hands the terminal back and resuming takes
// it again, and a job continued in the background leaves the terminal alone.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/pty_session.h"
#include "terminal/renderer.h"
#include "tests/support/vterm_screen.h"

namespace mimeon {
namespace {

bool rawMode(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

constexpr const char* menuPrompt = " Choose. ";
constexpr std::string_view beginUpdate = "\x1b[?2026h";
constexpr std::string_view endUpdate = "\x1b[?2026l";

// mimeon as a job, on a window of 25 rows of 80 columns.
class Job : public PtySession {
public:
    explicit Job(const std::function<void(SessionOptions&)>& adjust = {}) : PtySession(options(adjust)) {}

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
    // Continued in the foreground, it draws the menu afresh, in raw mode, and 5 quits: its status
    // then, nullopt if the menu never came.
    std::optional<ExitStatus> resumeAndQuit() {
        wipeScreen();
        continueJob(true);
        if (!waitForScreen(menuPrompt)) return std::nullopt;
        EXPECT_TRUE(rawMode(modes()));
        send("5\r");
        return ended();
    }
    // The modes now differ from those at the start in nothing (speeds included).
    bool modesRestored() const { return modeDifferences(modesAtStart(), modes()).empty(); }

private:
    static SessionOptions options(const std::function<void(SessionOptions&)>& adjust) {
        SessionOptions options;
        options.argv = {MIMEON_BINARY};
        options.asJob = true;
        if (adjust) adjust(options);
        return options;
    }
    std::size_t seen_ = 0;
};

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

// Every other signal whose default action ends a process hands the terminal back first too.
INSTANTIATE_TEST_SUITE_P(EveryDefaultEnding, EndingBySignal, testing::Values(
    Ending{"SIGUSR1", SIGUSR1, nullptr, SIGUSR1}, Ending{"SIGUSR2", SIGUSR2, nullptr, SIGUSR2},
    Ending{"SIGALRM", SIGALRM, nullptr, SIGALRM}, Ending{"SIGPIPE", SIGPIPE, nullptr, SIGPIPE},
    Ending{"SIGXCPU", SIGXCPU, nullptr, SIGXCPU}, Ending{"SIGXFSZ", SIGXFSZ, nullptr, SIGXFSZ},
    Ending{"SIGVTALRM", SIGVTALRM, nullptr, SIGVTALRM}, Ending{"SIGPROF", SIGPROF, nullptr, SIGPROF},
    Ending{"SIGSYS", SIGSYS, nullptr, SIGSYS}, Ending{"SIGTRAP", SIGTRAP, nullptr, SIGTRAP},
    Ending{"SIGPWR", SIGPWR, nullptr, SIGPWR}, Ending{"SIGSTKFLT", SIGSTKFLT, nullptr, SIGSTKFLT},
    Ending{"SIGIO", SIGIO, nullptr, SIGIO}, Ending{"SIGQUIT", SIGQUIT, nullptr, SIGQUIT},
    Ending{"a real-time signal", SIGRTMIN + 1, nullptr, SIGRTMIN + 1}));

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

// The failing read ends it, without spinning: by SIGHUP, as the hang-up would; where SIGHUP was
// ignored at start, as under nohup, with the status for a lost terminal and one line on standard
// error (a file, under nohup).
TEST(Tty, HangUpEndsTheProgram) {
    for (const bool ignoreHangUp : {false, true}) {
        SCOPED_TRACE(ignoreHangUp ? "SIGHUP ignored" : "SIGHUP default");
        Job job([&](SessionOptions& options) {
            options.jobIgnoresHangUp = ignoreHangUp;
            options.captureStderr = true;
        });
        ASSERT_TRUE(job.waitForScreen(menuPrompt));
        job.hangUp();
        const auto status = job.ended();
        ASSERT_TRUE(status.has_value());
        if (ignoreHangUp) {
            EXPECT_TRUE(status->exited() && status->code() == 2) << status->describe();
            EXPECT_EQ(std::count(job.errors().begin(), job.errors().end(), '\n'), 1) << job.errors();
            EXPECT_TRUE(job.errors().ends_with("\n")) << job.errors();
        } else {
            EXPECT_TRUE(status->signaled() && status->signal() == SIGHUP) << status->describe();
        }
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
    ASSERT_TRUE(job.waitFor([](const VtermScreen& screen) {
        return screen.screenText().find(" Choose. 12") != std::string::npos && !screen.synchronizedUpdate();
    })) << "no full redraw after resuming";
    EXPECT_TRUE(rawMode(job.modes()));
    // One frame, the clear inside the synchronized update: never a blank screen on its own.
    const std::string resumed = job.newOutput();
    EXPECT_TRUE(resumed.starts_with(beginUpdate)) << testing::PrintToString(resumed.substr(0, 40));
    EXPECT_EQ(resumed.find(endUpdate), resumed.size() - endUpdate.size());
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
    const auto status = job.resumeAndQuit();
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

// mimeon under a wrapper script, so that its job has a second process (the shell that runs it and
// then prints "wrapper-done"). The shell sees the job stopped only once both have stopped.
void wrapped(SessionOptions& options) {
    options.argv = {"/bin/sh", "-c", "\"$0\"; echo wrapper-done", MIMEON_BINARY};
}

// Wanting the terminal from the background stops the whole job, as the kernel would stop it,
// not mimeon alone; else the shell never sees the job stopped, and its fg would not continue it.
TEST(Tty, InTheBackgroundTheWholeJobStops) {
    for (const bool startedInBackground : {true, false}) {
        SCOPED_TRACE(startedInBackground ? "started in the background" : "Ctrl-Z, then continued in the background");
        Job job([&](SessionOptions& options) {
            wrapped(options);
            options.jobStartsInBackground = startedInBackground;
        });
        if (!startedInBackground) {
            ASSERT_TRUE(job.waitForScreen(menuPrompt));
            job.send("\x1a");
            ASSERT_TRUE(job.waitForStops(1));  // the wrapper may stop before mimeon has handed back
            ASSERT_TRUE(job.waitFor([&](const VtermScreen&) { return job.modesRestored(); }));
            job.continueJob(false);
        }
        ASSERT_TRUE(job.waitForStops(startedInBackground ? 1 : 2)) << "the job was not seen stopped";
        EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
        const auto status = job.resumeAndQuit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
        EXPECT_NE(job.screen().screenText().find("wrapper-done"), std::string::npos);
        EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    }
}

// Started in the background while the shell's line editor had the terminal (no echo, no
// canonical input): the modes put back at the end are those found on taking the terminal in the
// foreground, the shell's modes for running a job.
TEST(Tty, TheModesPutBackAreThoseFoundInTheForeground) {
    Job job([](SessionOptions& options) {
        options.jobStartsInBackground = true;
        options.adjustModes = [](termios& modes) { modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO); };
    });
    ASSERT_TRUE(job.waitForStops(1));
    termios forJobs = job.modesAtStart();
    forJobs.c_lflag |= ICANON | ECHO;
    job.setModes(forJobs);
    const auto status = job.resumeAndQuit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited()) << status->describe();
    EXPECT_EQ(modeDifferences(forJobs, job.modes()), "");
}

// The system call the process is in, by number; -1 while it runs or once it has gone.
long inSystemCall(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return -1;
    return number;
}

// Why the system call a process is in cannot be seen here, or empty when it can: the file needs
// a kernel with it and the right to trace the process.
std::string systemCallsHidden(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    std::ifstream in(path);
    std::string first;
    if (!(in >> first)) return path + " is not readable here";
    return "";
}

// Waits, looking every 10 ms, until `condition` holds: for what shows in no output.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + defaultTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

// The second argument of the system call the process is in, -1 if unknown.
long secondArgument(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string first, second;
    if (!(in >> number >> first >> second)) return -1;
    return std::stol(second, nullptr, 16);
}

// Whether `signal` has been sent to the process and not yet delivered (its handler not yet run).
bool signalPending(pid_t pid, int signal) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool pending = false;
    while (std::getline(in, line)) {
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            pending = pending || (mask >> (signal - 1) & 1) != 0;
        }
    }
    return pending;
}

// Waits until the process is in one of `calls`, with `count` as its second argument if given.
bool waitForSystemCall(pid_t pid, std::initializer_list<long> calls, std::optional<long> count = std::nullopt) {
    return eventually([&] {
        const long now = inSystemCall(pid);
        for (const long call : calls) {
            if (now == call && (!count || secondArgument(pid) == *count)) return true;
        }
        return false;
    });
}

// While the terminal's output is held, a write of the program blocks; a SIGTERM then must still
// put the modes back and send the leave sequence, whether the write was handing the terminal back
// for a Ctrl-Z or drawing the screen again after fg, with raw mode just set.
struct BlockedWrite {
    const char* what;
    bool afterResume;
};

void PrintTo(const BlockedWrite& write, std::ostream* out) { *out << write.what; }

class KilledWhileBlockedInAWrite : public testing::TestWithParam<BlockedWrite> {};

TEST_P(KilledWhileBlockedInAWrite, RestoresTheTerminal) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    if (const std::string why = systemCallsHidden(job.pid()); !why.empty()) GTEST_SKIP() << why;
    if (GetParam().afterResume) {
        job.send("\x1a");
        ASSERT_TRUE(job.waitForStops(1));
        job.holdOutput(true);
        job.continueJob(true);
    } else {
        job.holdOutput(true);
        job.send("\x1a");
    }
    ASSERT_TRUE(waitForSystemCall(job.pid(), {SYS_write})) << "the write never blocked";
    job.signal(SIGTERM);
    job.holdOutput(false);  // the last words get out, whether the write was interrupted first or not
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(status->signaled()) << status->describe();
    EXPECT_EQ(status->signal(), SIGTERM);
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    EXPECT_NE(job.output().rfind(Renderer::leaveSequence()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Tty, KilledWhileBlockedInAWrite,
                         testing::Values(BlockedWrite{"handing back for a suspend", false},
                                         BlockedWrite{"drawing again after fg", true}));

}  // namespace
}  // namespace mimeon

namespace mimeon {
namespace {

// Killed while the terminal's output is held, the last words wait for the terminal; a resize (or
// any other signal) during that wait must not drop them.
TEST(Tty, ASignalDuringTheLastWordsDoesNotDropThem) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    if (const std::string why = systemCallsHidden(job.pid()); !why.empty()) GTEST_SKIP() << why;
    job.holdOutput(true);
    job.signal(SIGTERM);
    // Waiting on the terminal alone (one descriptor), not on it and the signals' pipe for a key.
#ifdef SYS_poll
    ASSERT_TRUE(waitForSystemCall(job.pid(), {SYS_poll, SYS_ppoll}, 1)) << "the last words never waited";
#else
    ASSERT_TRUE(waitForSystemCall(job.pid(), {SYS_ppoll}, 1)) << "the last words never waited";
#endif
    job.signal(SIGWINCH);
    // The output is let go only once the resize has cut into the wait.
    ASSERT_TRUE(eventually([&] { return !signalPending(job.pid(), SIGWINCH); }));
    job.holdOutput(false);
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(status->signaled()) << status->describe();
    EXPECT_EQ(status->signal(), SIGTERM);
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    EXPECT_NE(job.output().rfind(Renderer::leaveSequence()), std::string::npos) << "the last words were dropped";
}

// A job of several processes: the shell takes the terminal back as soon as it sees the others
// stopped, maybe before mimeon has handled its Ctrl-Z. The reset bytes still go out (autowrap,
// colours and the cursor are the shell's again); the modes, the shell's now, are left alone.
TEST(Tty, SuspendedAfterTheShellTookTheTerminalItStillSendsTheResetBytes) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    const std::size_t before = job.output().size();
    job.takeTerminal();
    ASSERT_TRUE(eventually([&] { return job.foregroundGroup() != job.pid(); }));
    job.signal(SIGTSTP);
    ASSERT_TRUE(job.waitForStops(1));
    ASSERT_TRUE(job.waitFor([&](const VtermScreen&) {
        return job.output().find(Renderer::leaveSequence(), before) != std::string::npos;
    })) << "no reset bytes after the Ctrl-Z";
    EXPECT_TRUE(rawMode(job.modes())) << "the modes were changed from the background";
    const auto status = job.resumeAndQuit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
}

// Output processing the user set (here capitals, as stty olcuc) is off while the program draws,
// and back on every way out: the stop, the resume, the end by a signal.
TEST(Tty, OutputProcessingIsOffWhileDrawingAndBackOnEveryWayOut) {
    Job job([](SessionOptions& options) {
        options.adjustModes = [](termios& modes) { modes.c_oflag |= OPOST | OLCUC; };
    });
    ASSERT_TRUE(job.waitForScreen(menuPrompt)) << job.screen().screenText();
    job.send("\x1a");
    ASSERT_TRUE(job.waitForStops(1));
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    job.wipeScreen();
    job.continueJob(true);
    ASSERT_TRUE(job.waitForScreen(menuPrompt)) << job.screen().screenText();
    job.signal(SIGTERM);
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->signaled() && status->signal() == SIGTERM) << status->describe();
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
}

}  // namespace
}  // namespace mimeon

namespace mimeon {
namespace {

// The suspend key is the user's own (stty susp ^Y here); Ctrl-Z is then a key like any other.
TEST(Tty, TheSuspendKeyIsTheOneTheTerminalWasSetTo) {
    Job job([](SessionOptions& options) {
        options.adjustModes = [](termios& modes) { modes.c_cc[VSUSP] = 0x19; };
    });
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.send("\x1a");
    job.send("\x19");
    ASSERT_TRUE(job.waitForStops(1));
    EXPECT_TRUE(job.modesRestored()) << modeDifferences(job.modesAtStart(), job.modes());
    job.wipeScreen();
    job.continueJob(true);
    // Code 26 in the reply, shown as its glyph; erased, and 5 quits.
    ASSERT_TRUE(job.waitForScreen(" Choose. \u2192")) << job.screen().screenText();
    job.send("\x7f" "5\r");
    const auto status = job.ended();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited() && status->code() == 0) << status->describe();
}

}  // namespace
}  // namespace mimeon
