#include "terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

namespace mimeon {

namespace {

constexpr std::array<int, 4> terminating{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::array<int, 7> watched{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
std::array<struct sigaction, watched.size()> previousActions{};
std::array<bool, watched.size()> replaced{};

volatile std::sig_atomic_t noted[NSIG];
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void noteSignal(int signal) {
    const int savedErrno = errno;
    noted[signal] = 1;
    const char byte = 0;
    [[maybe_unused]] const auto written = write(wakeWrite, &byte, 1);  // a full pipe wakes anyway
    errno = savedErrno;
}

bool ignoredAtStart(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

bool isTerminating(int signal) {
    for (int each : terminating) {
        if (each == signal) return true;
    }
    return false;
}

// Gives back the action it replaces.
struct sigaction setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    struct sigaction previous{};
    sigaction(signal, &action, &previous);
    return previous;
}

// The noting handler, with every watched signal held off while it runs.
void watch(int signal) {
    struct sigaction action{};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (int each : watched) sigaddset(&action.sa_mask, each);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns EINTR
    sigaction(signal, &action, nullptr);
}

void unblock(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

bool SignalWatch::install(std::string& why) {
    if (installed_) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::string("cannot make a pipe for signals: ") + std::strerror(errno);
        return false;
    }
    wakeRead = fds[0];
    wakeWrite = fds[1];
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const int signal = watched[i];
        noted[signal] = 0;
        sigaction(signal, nullptr, &previousActions[i]);
        replaced[i] = !((isTerminating(signal) || signal == SIGTSTP) && ignoredAtStart(previousActions[i]));
        if (replaced[i]) watch(signal);
    }
    installed_ = true;
    return true;
}

void SignalWatch::uninstall() {
    if (!installed_) return;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (replaced[i]) sigaction(watched[i], &previousActions[i], nullptr);
    }
    close(wakeRead);
    close(wakeWrite);
    wakeRead = wakeWrite = -1;
    installed_ = false;
}

int SignalWatch::wakeFd() const { return wakeRead; }

void SignalWatch::drain() {
    char buffer[64];
    while (read(wakeRead, buffer, sizeof buffer) > 0) {}
}

bool SignalWatch::take(int signal) {
    if (noted[signal] == 0) return false;
    noted[signal] = 0;
    return true;
}

int SignalWatch::pendingTermination() {
    for (int signal : terminating) {
        if (noted[signal] != 0) return signal;
    }
    return 0;
}

void SignalWatch::dieBy(int signal) {
    setDisposition(signal, SIG_DFL);
    unblock(signal);
    raise(signal);
    _exit(128 + signal);  // only if the default action did not end the process
}

bool SignalWatch::stopSelf(int signal) {
    const struct sigaction previous = setDisposition(signal, SIG_DFL);
    unblock(signal);
    noted[SIGCONT] = 0;
    // The whole process group, as the kernel stops a job: a shell counts the job stopped (and its
    // fg continues it) only once every process of it has stopped, a wrapper script's shell too.
    // Sent to this process as well, the stop takes effect before kill returns, and the SIGCONT
    // handler has run by then.
    kill(0, signal);
    sigaction(signal, &previous, nullptr);
    return noted[SIGCONT] != 0;
}

// Crash path -------------------------------------------------------------------------------------

namespace {

constexpr std::array<int, 5> crashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, crashSignals.size()> previousCrashActions{};
std::terminate_handler previousTerminate = nullptr;

volatile std::sig_atomic_t emergencyArmed = 0;
int emergencyFd = -1;
termios emergencyModes{};
std::array<char, 128> emergencyLeave{};
std::size_t emergencyLeaveLength = 0;

void emergencyRestore() {
    if (emergencyArmed == 0) return;
    emergencyArmed = 0;
    if (tcgetpgrp(emergencyFd) != getpgrp()) return;  // in the background: the shell owns it
    [[maybe_unused]] const auto written = write(emergencyFd, emergencyLeave.data(), emergencyLeaveLength);
    tcsetattr(emergencyFd, TCSANOW, &emergencyModes);
}

extern "C" void onCrash(int signal) {
    emergencyRestore();
    for (std::size_t i = 0; i < crashSignals.size(); ++i) {
        if (crashSignals[i] == signal) sigaction(signal, &previousCrashActions[i], nullptr);
    }
    raise(signal);  // delivered with the previous action once this handler returns
}

[[noreturn]] void onTerminate() {
    emergencyRestore();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void armEmergencyRestore(int fd, const termios& saved, std::string_view leave) {
    emergencyArmed = 0;
    emergencyFd = fd;
    emergencyModes = saved;
    // CAN first: it cancels an escape sequence that a cut-off write may have left open.
    emergencyLeave[0] = '\x18';
    emergencyLeaveLength = 1 + std::min(leave.size(), emergencyLeave.size() - 1);
    std::memcpy(emergencyLeave.data() + 1, leave.data(), emergencyLeaveLength - 1);
    emergencyArmed = 1;
}

void disarmEmergencyRestore() { emergencyArmed = 0; }

void installEmergencyRestore() {
    static bool done = false;
    if (done) return;
    done = true;
    for (std::size_t i = 0; i < crashSignals.size(); ++i) {
        previousCrashActions[i] = setDisposition(crashSignals[i], onCrash);
    }
    previousTerminate = std::set_terminate(onTerminate);
}

}  // namespace mimeon
