/*
 * Runs a program on a pseudo-terminal, feeds what it writes to a terminal emulator and lets a test
 * type, wait for a screen and see how the program ended. The constructor prepares the terminal and
 * forks; as a job, the program gets a small shell between itself and the session, linked by a
 * report pipe and a command pipe. Nothing reads in the background: output, reports and the exit
 * are taken in by pump, which waitFor, waitExit and drain call in a loop. runWithoutTerminal is
 * the plain counterpart with pipes and no terminal.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace mimeon {

namespace {

using Clock = std::chrono::steady_clock;

// The message is built from errno, so this has to be called before another call can change it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Held at 0 because poll takes a negative timeout as "wait without end".
    return left < 0 ? 0 : static_cast<int>(left);
}

// Everything the child needs, prepared before fork so the child only makes system calls.
struct ChildPlan {
    // argv and envp point into the two storage vectors, so these must stay unchanged once the
    // constructor is done, and a copy of the plan would still point into the original.
    std::vector<std::string> argvStorage;
    std::vector<std::string> envStorage;
    std::vector<char*> argv;
    std::vector<char*> envp;
    bool ignoreHangUp = false;
    bool startInBackground = false;

    ChildPlan(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
        if (args.empty()) throw std::invalid_argument("no program to run");
        std::map<std::string, std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view text(*entry);
            const auto equals = text.find('=');
            if (equals == std::string_view::npos) continue;
            std::string name(text.substr(0, equals));
            // The window size comes from the pty alone; the locale and terminal type from the test.
            if (name == "COLUMNS" || name == "LINES" || name == "TERM" || name == "LANG" || name.starts_with("LC_")) {
                continue;
            }
            env[name] = std::string(text.substr(equals + 1));
        }
        env["TERM"] = "xterm-256color";
        env["LANG"] = "C.UTF-8";
        env["LC_ALL"] = "C.UTF-8";
        // Applied after the defaults, so a test can replace even TERM or LC_ALL; a change without
        // a value removes the variable. The map holds a name once, so a later value takes the
        // place of an earlier one.
        for (const auto& [name, value] : changes) {
            if (value) {
                env[name] = *value;
            } else {
                env.erase(name);
            }
        }
        argvStorage = args;
        for (auto& arg : argvStorage) argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (const auto& [name, value] : env) envStorage.push_back(name + "=" + value);
        // The pointers are taken in a second loop because push_back may move the strings while
        // envStorage grows, and pointers taken earlier would then dangle.
        for (auto& entry : envStorage) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    // In the child: default signal handling, no core files, then the program.
    [[noreturn]] void exec() {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        // exec resets handlers by itself but keeps ignored signals ignored, so those the test
        // runner ignores have to be reset here. The calls fail for SIGKILL and SIGSTOP, which does
        // no harm.
        for (int number = 1; number < NSIG; ++number) sigaction(number, &action, nullptr);
        // Comes after the loop, which would undo it. An ignored SIGHUP stays ignored across exec,
        // as with nohup.
        if (ignoreHangUp) {
            action.sa_handler = SIG_IGN;
            sigaction(SIGHUP, &action, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // Closes everything above standard error. A copy of the master side left open in the
        // program would keep the terminal from hanging up when the session closes its own.
        syscall(SYS_close_range, 3U, ~0U, 0U);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached when exec failed; 127 is the shells' status for a command that was not found.
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
};

// What the job-control shell tells the session: the job's pid, a stop, the end (wait status).
struct Report {
    char kind;  // 'P', 'S' or 'X'
    int value;
};

void report(int fd, char kind, int value) {
    // Sent as raw bytes between two processes of the same build. A record is far smaller than
    // PIPE_BUF, so the pipe takes it in one piece.
    const Report record{kind, value};
    [[maybe_unused]] const ssize_t written = write(fd, &record, sizeof record);
}

// In the session's leader: a small job-control shell. It starts the program as a job of its own
// process group holding the terminal, reports on it, and takes the commands 'f' (give the job
// the terminal and continue it), 'b' (take the terminal back and continue it) and 't' (take the
// terminal back only).
[[noreturn]] void runShell(ChildPlan& plan, int reports, int commands) {
    // Taking the terminal back from a background group raises SIGTTOU, which would stop the shell.
    // SIGHUP reaches the session's leader on a hang-up, and the shell has to live through it to
    // report how the job ended.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    // Only the terminal and the two pipes stay open here, so closing the master side hangs up.
    const int highReports = fcntl(reports, F_DUPFD, 64);
    const int highCommands = fcntl(commands, F_DUPFD, 64);
    // The high copies come first because the pipes may already sit on 3 or 4: if commands were 3,
    // moving reports straight to 3 would close it.
    dup2(highReports, 3);
    dup2(highCommands, 4);
    syscall(SYS_close_range, 5U, ~0U, 0U);
    reports = 3;
    commands = 4;
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        // The terminal goes to a foreground job before the program runs, as a shell does it.
        if (!plan.startInBackground) tcsetpgrp(STDIN_FILENO, getpid());
        // Until here the job still ignores SIGTTOU, inherited from the shell, which lets it take
        // the terminal from a background group. exec restores the default, so it has to come
        // afterwards.
        plan.exec();
    }
    // Set in the parent and in the child, since either may run first and both need the group to
    // exist before they hand it the terminal.
    setpgid(job, job);
    if (!plan.startInBackground) tcsetpgrp(STDIN_FILENO, job);
    report(reports, 'P', job);
    for (;;) {
        pollfd command{commands, POLLIN, 0};
        // The wait of up to 10 ms also sets the pace at which the job is checked below.
        if (commands >= 0 && poll(&command, 1, 10) > 0) {
            char what = 0;
            if (read(commands, &what, 1) == 1) {
                // Both 'b' and 't' give the terminal to the shell's own group; they differ in that
                // 't' sends no SIGCONT.
                tcsetpgrp(STDIN_FILENO, what == 'f' ? job : getpgrp());
                if (what != 't') kill(-job, SIGCONT);  // the whole job, as a shell does
            } else {  // the session has gone
                // The loop goes on after this, with commands at -1, until the killed job has been
                // collected and its end reported.
                kill(job, SIGKILL);
                close(commands);
                commands = -1;
            }
        } else if (commands < 0) {
            poll(nullptr, 0, 10);
        }
        int status = 0;
        // Gives 0 while nothing has changed. WUNTRACED adds stops to the exits, and a stopped job
        // keeps the loop running because it may be continued.
        if (waitpid(job, &status, WNOHANG | WUNTRACED) != job) continue;
        if (WIFSTOPPED(status)) {
            report(reports, 'S', WSTOPSIG(status));
            continue;
        }
        report(reports, 'X', status);
        // Leaving closes the report pipe, which the session sees as its end of file.
        _exit(0);
    }
}

int openPidfd(pid_t pid) {
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    // Without pidfd support in the kernel the result is -1, and pump falls back to short waits.
    return fd < 0 ? -1 : static_cast<int>(fd);
}

// Makes a single read of at most 4096 bytes, which can block, so it is called once poll has shown
// the descriptor ready. At end of file or on an error the text stays as it was; callers compare
// its size before and after to notice that.
void appendAvailable(int fd, std::string& to) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) to.append(buffer, static_cast<std::size_t>(n));
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take just part of the bytes; the loop goes on with the rest and repeats a
        // call that a signal interrupted.
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write to the terminal");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

// code() has a meaning just when exited() is true, and signal() just when signaled() is.
bool ExitStatus::exited() const { return WIFEXITED(raw); }
int ExitStatus::code() const { return WEXITSTATUS(raw); }
bool ExitStatus::signaled() const { return WIFSIGNALED(raw); }
int ExitStatus::signal() const { return WTERMSIG(raw); }

std::string ExitStatus::describe() const {
    if (exited()) return "exit status " + std::to_string(code());
    if (signaled()) return std::string("killed by ") + sigabbrev_np(signal()) + (WCOREDUMP(raw) ? " (core)" : "");
    return "wait status " + std::to_string(raw);
}

PtySession::PtySession(SessionOptions options) : screen_(options.rows, options.columns) {
    ChildPlan plan(options.argv, options.environment);
    plan.ignoreHangUp = options.jobIgnoresHangUp;
    plan.startInBackground = options.jobStartsInBackground;

    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) fail("posix_openpt");
    const char* slaveName = ptsname(master_);
    if (slaveName == nullptr) fail("ptsname");
    // The session keeps its own slave descriptor for its whole life: modes can still be read after
    // the program has ended, and the end of the last program does not hang up the master side.
    // O_NOCTTY keeps the terminal from becoming the test process's own.
    slave_ = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open the pty's slave side");
    const winsize size{static_cast<unsigned short>(options.rows), static_cast<unsigned short>(options.columns), 0, 0};
    // Size and modes are set before the fork, so the program finds them in place at its first
    // look.
    ioctl(master_, TIOCSWINSZ, &size);
    if (options.adjustModes) {
        termios modes{};
        tcgetattr(slave_, &modes);
        options.adjustModes(modes);
        tcsetattr(slave_, TCSANOW, &modes);
    }
    tcgetattr(slave_, &modesAtStart_);
    // Typed now, the bytes go through the line discipline in the modes above before the program
    // has even started: their echo shows they have.
    if (!options.typeAhead.empty()) {
        writeAll(master_, options.typeAhead);
        pollfd echo{master_, POLLIN, 0};
        // Waits just when the terminal echoes; with ECHO off nothing would come back and the whole
        // timeout would pass.
        if ((modesAtStart_.c_lflag & ECHO) != 0 && poll(&echo, 1, static_cast<int>(defaultTimeout.count())) > 0) {
            std::string echoed;
            appendAvailable(master_, echoed);
            takeOutput(echoed);
        }
    }

    int outFile = -1;
    if (!options.stdoutPath.empty()) {
        outFile = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (outFile < 0) fail("open " + options.stdoutPath);
    }
    int errPipe[2] = {-1, -1};
    if (options.captureStderr && pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe");
    int reportPipe[2] = {-1, -1};
    int commandPipe[2] = {-1, -1};
    if (options.asJob && (pipe2(reportPipe, O_CLOEXEC) != 0 || pipe2(commandPipe, O_CLOEXEC) != 0)) fail("pipe");

    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // A process has to lead a session without a controlling terminal before it can take one,
        // so setsid comes before TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        // Copies made by dup2 do not carry the close-on-exec flag, so these three stay open in the
        // program while the originals are closed.
        dup2(slave_, 0);
        dup2(outFile >= 0 ? outFile : slave_, 1);
        dup2(errPipe[1] >= 0 ? errPipe[1] : slave_, 2);
        if (options.asJob) runShell(plan, reportPipe[1], commandPipe[0]);
        plan.exec();
    }
    if (outFile >= 0) close(outFile);
    // The pipe reaches end of file when its last writer has gone, so the parent must not keep the
    // write end; waitExit waits for that end.
    if (errPipe[1] >= 0) close(errPipe[1]);
    stderrPipe_ = errPipe[0];
    if (!options.asJob) {
        pidfd_ = openPidfd(pid_);
        return;
    }
    close(reportPipe[1]);
    close(commandPipe[0]);
    reports_ = reportPipe[0];
    commands_ = commandPipe[1];
    // The forked child is the shell here, not the program. pid_ stays at -1 until the 'P' report
    // brings the job's pid, which pump takes in below.
    shell_ = pid_;
    pid_ = -1;
    const auto deadline = Clock::now() + defaultTimeout;
    while (pid_ < 0 && reports_ >= 0 && Clock::now() < deadline) pump(std::chrono::milliseconds(remainingMs(deadline)));
    if (pid_ < 0) {
        kill(shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
        // An exception from the constructor means that the destructor does not run, so the
        // descriptors are closed by hand.
        for (int fd : {master_, slave_, stderrPipe_, reports_, commands_}) {
            if (fd >= 0) close(fd);
        }
        throw std::runtime_error("the job did not start");
    }
}

PtySession::~PtySession() {
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int raw = 0;
        // A job is the shell's child, so the shell has to collect it; here just a directly started
        // program is waited for.
        if (shell_ < 0) waitpid(pid_, &raw, 0);
    }
    if (shell_ > 0) {
        // Closed before the wait, because the end of this pipe is what tells the shell to kill a
        // job that is still running and then leave.
        if (commands_ >= 0) close(commands_);
        commands_ = -1;
        waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, stderrPipe_, pidfd_, reports_, commands_}) {
        if (fd >= 0) close(fd);
    }
}

void PtySession::send(std::string_view bytes) { writeAll(master_, bytes); }

bool PtySession::reap() {
    // Checked first, since a pid that has been collected may be given to another process. A job's
    // status carries no resource usage, because the shell passes on the wait status alone.
    if (status_) return true;
    if (shell_ > 0) return false;  // a job's end comes with the shell's reports
    ExitStatus status;
    if (wait4(pid_, &status.raw, WNOHANG, &status.usage) == pid_) status_ = status;
    return status_.has_value();
}

bool PtySession::pump(std::chrono::milliseconds timeout) {
    // Does one round of waiting and reading, and tells whether anything arrived or the program's
    // end was noticed. Four places are enough for the master side, standard error, the reports and
    // the pidfd.
    pollfd fds[4];
    nfds_t count = 0;
    if (master_ >= 0) fds[count++] = {master_, POLLIN, 0};
    if (stderrPipe_ >= 0) fds[count++] = {stderrPipe_, POLLIN, 0};
    if (reports_ >= 0) fds[count++] = {reports_, POLLIN, 0};
    // Without a pidfd the end of the child is noticed by looking again every 10 ms.
    int waitMs = static_cast<int>(timeout.count());
    // Once the end is known the pidfd is left out: it would stay readable and make each later poll
    // return at once.
    if (!status_) {
        if (pidfd_ >= 0) {
            fds[count++] = {pidfd_, POLLIN, 0};
        } else if (shell_ < 0 && waitMs > 10) {
            waitMs = 10;
        }
    }
    const int ready = poll(fds, count, waitMs);
    // A poll interrupted by a signal counts as a quiet round, and the callers' loops decide
    // whether to go on.
    if (ready < 0 && errno != EINTR) fail("poll");
    bool happened = ready > 0;
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
        // A closed pipe may show POLLHUP without POLLIN. It still has to be read, as the empty
        // read is what marks the end.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        if (fds[i].fd == master_) {
            std::string chunk;
            appendAvailable(master_, chunk);
            takeOutput(chunk);
        } else if (fds[i].fd == stderrPipe_) {
            const std::size_t before = errors_.size();
            appendAvailable(stderrPipe_, errors_);
            if (errors_.size() == before) {  // end of file
                close(stderrPipe_);
                stderrPipe_ = -1;
            }
        } else if (fds[i].fd == reports_) {
            takeReports();
        }
    }
    if (!status_ && reap()) happened = true;
    return happened;
}

void PtySession::takeReports() {
    const std::size_t before = reportBytes_.size();
    appendAvailable(reports_, reportBytes_);
    if (reportBytes_.size() == before) {  // the shell has gone
        close(reports_);
        reports_ = -1;
    }
    // One read may bring several records or a part of one. With records of 8 bytes, 20 bytes give
    // two records and leave 4 for the next call.
    while (reportBytes_.size() >= sizeof(Report)) {
        Report record{};
        // Copied out because the record's bytes in the string need not be aligned for an int.
        std::memcpy(&record, reportBytes_.data(), sizeof record);
        reportBytes_.erase(0, sizeof record);
        if (record.kind == 'P') pid_ = record.value;
        if (record.kind == 'S') ++stops_;
        if (record.kind == 'X') status_ = ExitStatus{record.value, {}};
    }
}

void PtySession::takeOutput(std::string_view bytes) {
    if (bytes.empty()) return;
    bytesReceived_ += bytes.size();
    output_.append(bytes);
    screen_.feed(bytes);
    // Answers to the program's queries (cursor position, device attributes) go back.
    if (const std::string replies = screen_.takeReplies(); !replies.empty()) writeAll(master_, replies);
}

// What the program wrote just before it ended may still be on its way through the pty. A marker
// written behind it from the same side arrives after all of it; it is not shown.
void PtySession::settle(Clock::time_point deadline) {
    // After hangUp both descriptors are -1 and there is nothing left to collect.
    if (master_ < 0 || slave_ < 0) return;
    constexpr std::string_view marker = "\x1b_PTY-SESSION-SETTLED\x1b\\";
    writeAll(slave_, marker);
    std::string pending;
    while (Clock::now() < deadline) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, remainingMs(deadline)) <= 0) continue;
        appendAvailable(master_, pending);
        // The search covers everything gathered so far, since the marker may be split over two
        // reads.
        if (const auto at = pending.find(marker); at != std::string::npos) {
            // The text on both sides of the marker is kept: "abc", marker, "def" reaches the
            // screen as "abc" and then "def".
            takeOutput(std::string_view(pending).substr(0, at));
            takeOutput(std::string_view(pending).substr(at + marker.size()));
            return;
        }
    }
    // The time ran out before the marker came, so what was read is passed on as it is.
    takeOutput(pending);
}

bool PtySession::waitFor(const std::function<bool(const VtermScreen&)>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Once the program has ended, only output already on its way can still change the screen.
    constexpr std::chrono::milliseconds afterEnd{2000};
    // The condition is tried before the first wait, so a screen that already fits returns at once,
    // even with a timeout of 0.
    while (!condition(screen_)) {
        if (Clock::now() >= deadline) return false;
        // Noted before the pump, so that an end noticed during it still leaves another round for
        // output behind it.
        const bool ended = status_.has_value();
        // With 5000 ms left, a running program gets a slice of 5000 ms and an ended one 2000 ms;
        // with 500 ms left both get 500.
        const auto slice = ended ? std::min(afterEnd, std::chrono::milliseconds(remainingMs(deadline)))
                                 : std::chrono::milliseconds(remainingMs(deadline));
        if (!pump(slice) && ended) return condition(screen_);
    }
    return true;
}

std::optional<ExitStatus> PtySession::waitExit(std::chrono::milliseconds timeout) {
    // One deadline covers all three steps: the exit, the last output and the end of standard
    // error. No value means that the program had not ended in time; it is left running, and the
    // call can be repeated.
    const auto deadline = Clock::now() + timeout;
    while (!reap()) {
        if (Clock::now() >= deadline) return std::nullopt;
        pump(std::chrono::milliseconds(remainingMs(deadline)));
    }
    settle(deadline);
    // Standard error is complete once every writer has gone.
    while (stderrPipe_ >= 0 && Clock::now() < deadline) pump(std::chrono::milliseconds(remainingMs(deadline)));
    return status_;
}

void PtySession::drain(std::chrono::milliseconds quiet) {
    // Returns after a span of `quiet` without any event, so a program that keeps writing at
    // shorter intervals keeps this going.
    while (pump(quiet)) {}
}

void PtySession::resize(int rows, int columns) {
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    screen_.resize(rows, columns);
    // A changed size makes the kernel send SIGWINCH to the terminal's foreground group; setting
    // the same size again sends nothing.
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void PtySession::signal(int number) {
    // Skipped once the end is known, because the pid may by then belong to another process. For a
    // job, this signals the program and not its shell.
    if (!status_ && kill(pid_, number) != 0) fail("kill");
}

void PtySession::continueJob(bool foreground) {
    if (commands_ < 0) throw std::logic_error("not a job");
    // The shell acts on the command in its own time, so the job may not be running yet when this
    // returns.
    writeAll(commands_, foreground ? "f" : "b");
}

void PtySession::takeTerminal() {
    if (commands_ < 0) throw std::logic_error("not a job");
    writeAll(commands_, "t");
}

pid_t PtySession::foregroundGroup() const {
    pid_t group = -1;
    // Asked on the master side, because the test process does not belong to the terminal's
    // session.
    if (master_ < 0 || ioctl(master_, TIOCGPGRP, &group) != 0) return -1;
    return group;
}

void PtySession::hangUp() {
    // Closing the master side is what hangs up the terminal. The -1 values make pump and settle
    // pass over the closed descriptors.
    close(master_);
    master_ = -1;
    close(slave_);
    slave_ = -1;
}

termios PtySession::modes() const {
    termios now{};
    if (tcgetattr(slave_, &now) != 0) fail("tcgetattr");
    return now;
}

void PtySession::setModes(const termios& modes) {
    if (tcsetattr(slave_, TCSANOW, &modes) != 0) fail("tcsetattr");
}

void PtySession::holdOutput(bool hold) {
    // TCOOFF suspends the terminal's output as Ctrl-S does, and TCOON lets it go on.
    if (tcflow(slave_, hold ? TCOOFF : TCOON) != 0) fail("tcflow");
}

// Written on the slave side, so the bytes pass through the terminal's output processing like a
// program's own.
void PtySession::writeAsNextProgram(std::string_view bytes) { writeAll(slave_, bytes); }

DetachedRun runWithoutTerminal(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildPlan plan(argv, {});
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        setsid();  // a new session has no controlling terminal
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        plan.exec();
    }
    close(outPipe[1]);
    close(errPipe[1]);
    DetachedRun run;
    const auto deadline = Clock::now() + timeout;
    int open = 2;
    while (open > 0 && Clock::now() < deadline) {
        // Both pipes are watched together, since a program blocked on one full pipe would not get
        // on to the other. poll skips a negative descriptor, so a pipe that has ended drops out.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        if (poll(fds, 2, remainingMs(deadline)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            std::string& to = i == 0 ? run.out : run.err;
            const std::size_t before = to.size();
            appendAvailable(fds[i].fd, to);
            if (to.size() == before) {
                close(fds[i].fd);
                (i == 0 ? outPipe[0] : errPipe[0]) = -1;
                --open;
            }
        }
    }
    // A pipe still open here means that the time ran out; the status then normally shows SIGKILL.
    if (open > 0) kill(pid, SIGKILL);
    for (int fd : {outPipe[0], errPipe[0]}) {
        if (fd >= 0) close(fd);
    }
    wait4(pid, &run.status.raw, 0, &run.status.usage);
    return run;
}

std::string modeDifferences(const termios& before, const termios& after) {
    std::ostringstream out;
    auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
        // An empty result means equal modes. Flags are shown in octal: 10 and 2 in c_lflag give
        // "c_lflag: 012 -> 02". The switch back to decimal is for the control characters below,
        // which share the stream.
        if (a != b) out << name << ": 0" << std::oct << a << " -> 0" << b << std::dec << "\n";
    };
    flags("c_iflag", before.c_iflag, after.c_iflag);
    flags("c_oflag", before.c_oflag, after.c_oflag);
    flags("c_cflag", before.c_cflag, after.c_cflag);
    flags("c_lflag", before.c_lflag, after.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        if (before.c_cc[i] != after.c_cc[i]) {
            // The control characters are of a character type, so without the cast they would be
            // written as raw bytes and not as numbers.
            out << "c_cc[" << i << "]: " << int(before.c_cc[i]) << " -> " << int(after.c_cc[i]) << "\n";
        }
    }
    if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after)) {
        out << "speed changed\n";
    }
    return out.str();
}

}  // namespace mimeon
