// The real mimeon on a pseudo-terminal, run as a job of a small job-control shell of this test's
// own: every way out puts the terminal's modes back exactly, Ctrl-Z hands the terminal back and
// resuming takes it again, and a job continued in the background leaves the terminal alone.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "renderer.h"
#include "vterm_screen.h"

namespace mimeon {
namespace {

std::string programPath() {
    if (const char* path = std::getenv("MIMEON_BINARY")) return path;
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) return "mimeon";
    std::string path(self);
    path.erase(path.rfind('/'));
    return path + "/../../mimeon";  // build/tests/terminal -> build
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool rawMode(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

// The shell side, in the child: gives the terminal to the job, reports "P<pid>", "S" when the
// job stops and "X<status>" when it ends; takes 'b' (continue in the background) and 'f'
// (bring to the foreground and continue).
[[noreturn]] void runShell(const std::string& program, bool ignoreHangUp, int reports, int commands) {
    signal(SIGTTOU, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_DFL);
        signal(SIGHUP, ignoreHangUp ? SIG_IGN : SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    const std::string started = "P" + std::to_string(job) + "\n";
    [[maybe_unused]] auto ignored = write(reports, started.data(), started.size());
    for (;;) {
        pollfd command{commands, POLLIN, 0};
        if (poll(&command, 1, 10) > 0) {
            char what = 0;
            if (read(commands, &what, 1) == 1) {
                tcsetpgrp(STDIN_FILENO, what == 'f' ? job : getpgrp());
                kill(job, SIGCONT);
            }
        }
        int status = 0;
        const pid_t changed = waitpid(job, &status, WNOHANG | WUNTRACED);
        if (changed != job) continue;
        if (WIFSTOPPED(status)) {
            ignored = write(reports, "S\n", 2);
            continue;
        }
        const std::string ended = "X" + std::to_string(status) + "\n";
        ignored = write(reports, ended.data(), ended.size());
        _exit(0);
    }
}

class Job {
public:
    explicit Job(bool ignoreHangUp = false) {
        int slave = -1;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        EXPECT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
        tcgetattr(slave, &before_);
        int reports[2];
        int commands[2];
        EXPECT_EQ(pipe(reports), 0);
        EXPECT_EQ(pipe(commands), 0);
        const std::string program = programPath();
        shell_ = fork();
        if (shell_ == 0) {
            close(master_);
            close(reports[0]);
            close(commands[1]);
            login_tty(slave);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            runShell(program, ignoreHangUp, reports[1], commands[0]);
        }
        close(slave);
        close(reports[1]);
        close(commands[0]);
        reports_ = reports[0];
        commands_ = commands[1];
        fcntl(master_, F_SETFL, O_NONBLOCK);
        fcntl(reports_, F_SETFL, O_NONBLOCK);
        EXPECT_TRUE(waitFor([&] { return job_ > 0; })) << "no job started";
    }

    ~Job() {
        if (job_ > 0 && !ended_) kill(job_, SIGKILL);
        if (master_ >= 0) close(master_);
        close(reports_);
        close(commands_);
        if (shell_ > 0) waitpid(shell_, nullptr, 0);
    }

    // Reads what comes from the terminal and the shell until `condition` holds or 20 s pass.
    bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fds[2]{{master_, POLLIN, 0}, {reports_, POLLIN, 0}};
            poll(fds, master_ >= 0 ? 2 : 1, 10);  // a short poll: the shell's reports need no wake-up
            pump();
        }
        return true;
    }

    // Waits until the terminal, as an emulator shows it, has `text` somewhere on the screen.
    bool waitForScreen(const std::string& text) {
        return waitFor([&] { return screen_.screenText().find(text) != std::string::npos; });
    }
    // Blanks the emulated screen, as the shell's output would overwrite it, and notes where the
    // output stands, for newOutput().
    void wipeScreen() {
        screen_.feed("\x1b[H\x1b[2J");
        seen_ = output_.size();
    }
    std::string newOutput() const { return output_.substr(seen_); }

    void type(const std::string& bytes) {
        [[maybe_unused]] auto ignored = write(master_, bytes.data(), bytes.size());
    }
    void command(char what) {
        [[maybe_unused]] auto ignored = write(commands_, &what, 1);
    }
    void hangUp() {
        close(master_);
        master_ = -1;
    }

    termios modes() const {
        termios now{};
        tcgetattr(master_, &now);
        return now;
    }
    const termios& before() const { return before_; }
    pid_t pid() const { return job_; }
    int stops() const { return stops_; }
    bool ended() const { return ended_; }
    int status() const { return status_; }
    const std::string& output() const { return output_; }

private:
    void pump() {
        char buffer[4096];
        ssize_t count;
        while (master_ >= 0 && (count = read(master_, buffer, sizeof buffer)) > 0) {
            output_.append(buffer, count);
            screen_.feed(std::string_view(buffer, count));
        }
        while ((count = read(reports_, buffer, sizeof buffer)) > 0) reports_text_.append(buffer, count);
        std::size_t end;
        while ((end = reports_text_.find('\n')) != std::string::npos) {
            const std::string line = reports_text_.substr(0, end);
            reports_text_.erase(0, end + 1);
            if (line[0] == 'P') job_ = std::stoi(line.substr(1));
            if (line[0] == 'S') ++stops_;
            if (line[0] == 'X') {
                status_ = std::stoi(line.substr(1));
                ended_ = true;
            }
        }
    }

    int master_ = -1;
    int reports_ = -1;
    int commands_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    termios before_{};
    std::string output_;
    std::size_t seen_ = 0;
    VtermScreen screen_{25, 80};
    std::string reports_text_;
    int stops_ = 0;
    bool ended_ = false;
    int status_ = 0;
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
    if (ending.signal != 0) kill(job.pid(), ending.signal);
    if (ending.keys != nullptr) job.type(ending.keys);
    ASSERT_TRUE(job.waitFor([&] { return job.ended(); }));
    ASSERT_TRUE(WIFSIGNALED(job.status())) << job.status();
    EXPECT_EQ(WTERMSIG(job.status()), ending.expectedSignal);
    EXPECT_TRUE(sameModes(job.modes(), job.before()));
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
    job.type("5\r");
    ASSERT_TRUE(job.waitFor([&] { return job.ended(); }));
    ASSERT_TRUE(WIFEXITED(job.status()));
    EXPECT_EQ(WEXITSTATUS(job.status()), 0);
    EXPECT_TRUE(sameModes(job.modes(), job.before()));
}

// With SIGHUP ignored too, as under nohup: then the failing read ends it, without spinning.
TEST(Tty, HangUpEndsTheProgram) {
    for (const bool ignoreHangUp : {false, true}) {
        SCOPED_TRACE(ignoreHangUp ? "SIGHUP ignored" : "SIGHUP default");
        Job job(ignoreHangUp);
        ASSERT_TRUE(job.waitForScreen(menuPrompt));
        job.hangUp();
        ASSERT_TRUE(job.waitFor([&] { return job.ended(); }));
        ASSERT_TRUE(WIFSIGNALED(job.status()));
        EXPECT_EQ(WTERMSIG(job.status()), SIGHUP);
    }
}

TEST(Tty, SuspendHandsTheTerminalBackAndResumeRedraws) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.type("12\x1a");  // and Ctrl-Z
    ASSERT_TRUE(job.waitFor([&] { return job.stops() == 1; }));
    EXPECT_TRUE(sameModes(job.modes(), job.before()));
    job.wipeScreen();
    job.command('f');
    ASSERT_TRUE(job.waitForScreen(" Choose. 12")) << "no full redraw after resuming";
    EXPECT_TRUE(rawMode(job.modes()));
    // Nothing typed is lost: 12 and one Backspace is the reply 1, the identity card.
    job.type("\x7f\r");
    ASSERT_TRUE(job.waitForScreen("Press enter."));
    job.type("\r5\r");
    ASSERT_TRUE(job.waitFor([&] { return job.ended(); }));
    ASSERT_TRUE(WIFEXITED(job.status()));
    EXPECT_TRUE(sameModes(job.modes(), job.before()));
}

TEST(Tty, ContinuedInTheBackgroundItStopsAgainWithoutTouchingTheTerminal) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.type("\x1a");
    ASSERT_TRUE(job.waitFor([&] { return job.stops() == 1; }));
    job.wipeScreen();
    job.command('b');
    ASSERT_TRUE(job.waitFor([&] { return job.stops() == 2; })) << "did not stop for the terminal";
    EXPECT_TRUE(sameModes(job.modes(), job.before()));
    EXPECT_EQ(job.newOutput(), "");
    job.command('f');
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    EXPECT_TRUE(rawMode(job.modes()));
    job.type("5\r");
    ASSERT_TRUE(job.waitFor([&] { return job.ended(); }));
    EXPECT_TRUE(WIFEXITED(job.status()));
}

// kill %1 on a stopped job: the shell sends SIGTERM and SIGCONT.
TEST(Tty, KilledWhileStoppedInTheBackgroundDiesOfTheSignal) {
    Job job;
    ASSERT_TRUE(job.waitForScreen(menuPrompt));
    job.type("\x1a");
    ASSERT_TRUE(job.waitFor([&] { return job.stops() == 1; }));
    job.command('b');
    ASSERT_TRUE(job.waitFor([&] { return job.stops() == 2; }));
    kill(job.pid(), SIGTERM);
    kill(job.pid(), SIGCONT);
    ASSERT_TRUE(job.waitFor([&] { return job.ended(); }));
    ASSERT_TRUE(WIFSIGNALED(job.status()));
    EXPECT_EQ(WTERMSIG(job.status()), SIGTERM);
    EXPECT_TRUE(sameModes(job.modes(), job.before()));
}

}  // namespace
}  // namespace mimeon
