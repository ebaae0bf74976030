#pragma once

// Runs a real program on a pseudo-terminal and reads its output back through a real terminal
// emulator (libvterm). The test side plays the user at the keyboard and the terminal window:
// it sends key bytes, resizes the window, delivers signals and watches the emulated screen.
//
// Every wait is on a condition with a time-out; nothing sleeps for a fixed time. Output is read
// only while waiting, so a condition is always judged on everything that has arrived so far.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace mimeon {

inline constexpr std::chrono::milliseconds defaultTimeout{20000};

struct SessionOptions {
    // The program and its arguments; argv[0] is looked up on PATH when it has no slash.
    std::vector<std::string> argv;
    int rows = 25;
    int columns = 80;
    // Changes to the environment, applied over TERM=xterm-256color, LANG=LC_ALL=C.UTF-8;
    // nullopt removes the variable.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // When set, the program's standard output goes to this file instead of the terminal.
    std::string stdoutPath;
    // When set, the program's standard error goes to a pipe the session reads (see errors()).
    bool captureStderr = false;
    // When set, the program runs as a job of a small job-control shell that leads the terminal's
    // session: the job has its own process group and the terminal; its stops are counted
    // (stops()) and it can be continued in the background or the foreground (continueJob()).
    // pid() is then the job's, and its status carries no resource usage.
    bool asJob = false;
    // With asJob: the job starts with SIGHUP ignored, as under nohup.
    bool jobIgnoresHangUp = false;
    // With asJob: the job starts in the background (cmd &), the shell keeping the terminal.
    bool jobStartsInBackground = false;
    // Changes to the terminal's modes before the program starts (modesAtStart() has them).
    std::function<void(termios&)> adjustModes;
    // Keys typed before the program starts.
    std::string typeAhead;
};

// The outcome of a finished process, as waitpid gives it.
struct ExitStatus {
    int raw = 0;
    rusage usage{};  // of the process alone (peak memory, CPU time)
    bool exited() const;
    int code() const;  // when exited()
    bool signaled() const;
    int signal() const;  // when signaled()
    std::string describe() const;
};

class PtySession {
public:
    explicit PtySession(SessionOptions options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    VtermScreen& screen() { return screen_; }
    const VtermScreen& screen() const { return screen_; }
    pid_t pid() const { return pid_; }

    // Bytes as typed on the keyboard.
    void send(std::string_view bytes);
    // Waits until `condition` holds on the emulated screen, reading output meanwhile.
    bool waitFor(const std::function<bool(const VtermScreen&)>& condition,
                 std::chrono::milliseconds timeout = defaultTimeout);
    // Waits for the program to end; nullopt on time-out. Output keeps being read meanwhile, and
    // once it has ended, everything it wrote is on the screen.
    std::optional<ExitStatus> waitExit(std::chrono::milliseconds timeout = defaultTimeout);
    // Reads whatever output arrives within `quiet` of the last byte (for benchmarks).
    void drain(std::chrono::milliseconds quiet);

    // The window changes size: the kernel sends SIGWINCH to the foreground process group.
    void resize(int rows, int columns);
    void signal(int number);
    // With asJob: how often the job has stopped so far; continues it, giving it the terminal
    // first when `foreground`, else taking the terminal back to the shell.
    int stops() const { return stops_; }
    void continueJob(bool foreground);
    // With asJob: the shell takes the terminal back without stopping or continuing the job, as
    // it does when it has seen the job's other processes stop. Done once foregroundGroup() is no
    // longer pid().
    void takeTerminal();
    // The terminal's foreground process group, -1 if unknown.
    pid_t foregroundGroup() const;
    // Closes the terminal's master side, as when the terminal window is closed.
    void hangUp();

    // The terminal modes of the pty now, and as they were when the program was started.
    termios modes() const;
    const termios& modesAtStart() const { return modesAtStart_; }
    // Sets the modes, as the shell does between jobs.
    void setModes(const termios& modes);
    // Suspends the terminal's output, as Ctrl-S does under flow control, or resumes it: while it
    // is held, the program's writes to the terminal block.
    void holdOutput(bool hold);
    // Writes to the terminal from the program's side, as the next program on it would (after the
    // program has ended): the bytes go through the same output processing.
    void writeAsNextProgram(std::string_view bytes);
    // Standard error so far (with captureStderr).
    const std::string& errors() const { return errors_; }
    // Bytes the program has written to the terminal so far.
    std::size_t bytesReceived() const { return bytesReceived_; }
    // Everything the program has written to the terminal so far, byte for byte.
    const std::string& output() const { return output_; }

private:
    // Waits up to `timeout` for output, the end of the child or stderr; gives false when
    // nothing happened in that time.
    bool pump(std::chrono::milliseconds timeout);
    bool reap();
    void takeReports();
    void takeOutput(std::string_view bytes);
    void settle(std::chrono::steady_clock::time_point deadline);

    VtermScreen screen_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the modes can be read after the program has gone
    int stderrPipe_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    // With asJob: the shell (the session's leader), its reports and the commands to it.
    pid_t shell_ = -1;
    int reports_ = -1;
    int commands_ = -1;
    std::string reportBytes_;
    int stops_ = 0;
    std::optional<ExitStatus> status_;
    termios modesAtStart_{};
    std::string errors_;
    std::string output_;
    std::size_t bytesReceived_ = 0;
};

// Runs a program with no controlling terminal at all (a new session, stdin from /dev/null),
// standard output and standard error to pipes. For the refusal to start without a terminal.
struct DetachedRun {
    ExitStatus status;
    std::string out;
    std::string err;
};
DetachedRun runWithoutTerminal(const std::vector<std::string>& argv,
                               std::chrono::milliseconds timeout = defaultTimeout);

// The differences between two sets of terminal modes, empty when they are equal.
std::string modeDifferences(const termios& before, const termios& after);

}  // namespace mimeon
