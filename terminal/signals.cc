#include "terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iterator>

#include "process/signals.h"

namespace mimeon {

namespace {

constexpr int jobControl[] = {SIGTSTP, SIGCONT, SIGWINCH};
using process::crashSignals;

// What the handlers see: the notes and the wake pipe, and what the crash path puts back.
volatile std::sig_atomic_t noted[NSIG];
volatile std::sig_atomic_t terminating[NSIG];
int wakeWrite = -1;
// Set by every noted signal; the copy of the tty that reads are cut short on (-1: none).
volatile std::sig_atomic_t woken = 0;
volatile std::sig_atomic_t interruptedRead = -1;

volatile std::sig_atomic_t emergencyArmed = 0;
int emergencyFd = -1;
termios emergencyModes{};
std::array<char, 128> emergencyLeave{};
std::size_t emergencyLeaveLength = 0;

std::array<struct sigaction, std::size(crashSignals)> previousCrashActions{};
std::terminate_handler previousTerminate = nullptr;

// The crash handlers' own stack, for when the fault is that the main one has run out.
constexpr std::size_t crashStackSize = 64 * 1024;
alignas(16) char crashStack[crashStackSize];

SignalWatch* theWatch = nullptr;
bool setUpFailed = false;
std::string setUpFailure;

extern "C" void noteSignal(int signal) {
    const int savedErrno = errno;
    noted[signal] = 1;
    woken = 1;
    if (const int fd = interruptedRead; fd >= 0) {
        [[maybe_unused]] const int replaced = dup3(wakeWrite, fd, O_CLOEXEC);  // reads now fail
    }
    const char byte = 0;
    [[maybe_unused]] const auto written = write(wakeWrite, &byte, 1);  // a full pipe wakes anyway
    errno = savedErrno;
}

void emergencyRestore() {
    if (emergencyArmed == 0) return;
    emergencyArmed = 0;
    std::atomic_signal_fence(std::memory_order_acquire);  // what was armed, as it was armed
    if (tcgetpgrp(emergencyFd) != getpgrp()) return;  // in the background: the shell owns it
    [[maybe_unused]] const auto written = write(emergencyFd, emergencyLeave.data(), emergencyLeaveLength);
    tcsetattr(emergencyFd, TCSANOW, &emergencyModes);
}

extern "C" void onCrash(int signal) {
    emergencyRestore();
    for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
        if (crashSignals[i] == signal) sigaction(signal, &previousCrashActions[i], nullptr);
    }
    raise(signal);  // delivered with the previous action once this handler returns
}

[[noreturn]] void onTerminate() {
    emergencyRestore();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

bool ignored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

std::string failure(const char* what, int signal) {
    const char* name = sigabbrev_np(signal);
    return std::string("cannot ") + what + " SIG" + (name != nullptr ? name : std::to_string(signal).c_str()) +
           ": " + std::strerror(errno);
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

void unblock(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

SignalWatch* SignalWatch::start(std::string& why) {
    if (theWatch == nullptr && !setUpFailed) {
        static SignalWatch watch;
        if (watch.setUp(setUpFailure)) {
            theWatch = &watch;
        } else {
            setUpFailed = true;
        }
    }
    if (theWatch == nullptr) why = setUpFailure;
    return theWatch;
}

bool SignalWatch::setUp(std::string& why) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::string("cannot make a pipe for signals: ") + std::strerror(errno);
        return false;
    }
    wakeRead_ = fds[0];
    wakeWrite = fds[1];

    // Every noted signal is held off while the noting handler runs.
    struct sigaction noting{};
    noting.sa_handler = noteSignal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns EINTR
    int signals[watchedCapacity];
    int count = 0;
    for (int signal : process::namedTerminatingSignals) signals[count++] = signal;
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && count < watchedCapacity - 3; ++signal) signals[count++] = signal;
    for (int signal : jobControl) signals[count++] = signal;
    for (int i = 0; i < count; ++i) sigaddset(&noting.sa_mask, signals[i]);

    // Each signal is set once, its previous action read by the same call. One that was ignored
    // and stays ignored is given back SIG_IGN: held off meanwhile, a signal that comes in between
    // is still pending then, and the kernel discards it as the ignored signal it was.
    sigset_t before;
    sigprocmask(SIG_BLOCK, &noting.sa_mask, &before);
    bool done = true;
    for (int i = 0; i < count && done; ++i) {
        const int signal = signals[i];
        const bool isJobControl =
            std::find(std::begin(jobControl), std::end(jobControl), signal) != std::end(jobControl);
        Watched& entry = watched_[static_cast<std::size_t>(i)];
        entry.signal = signal;
        terminating[signal] = isJobControl ? 0 : 1;
        noted[signal] = 0;
        if (sigaction(signal, &noting, &entry.previous) != 0) {
            why = failure("handle", signal);
            done = false;
            break;
        }
        if (signal == SIGHUP) hangUpIgnored_ = ignored(entry.previous);
        if (signal == SIGTSTP) suspendIgnored_ = ignored(entry.previous);
        entry.replaced = !(signal != SIGCONT && signal != SIGWINCH && ignored(entry.previous));
        if (!entry.replaced && sigaction(signal, &entry.previous, nullptr) != 0) {
            why = failure("keep ignoring", signal);
            done = false;
        }
        watchedCount_ = i + 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!done) return false;
    watching_ = true;

    // The crash handlers run on a stack of their own, unless one is set already (a sanitizer's).
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0) {
        why = std::string("cannot read the signal stack: ") + std::strerror(errno);
        return false;
    }
    if ((current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = crashStack;
        own.ss_size = crashStackSize;
        if (sigaltstack(&own, nullptr) != 0) {
            why = std::string("cannot set a signal stack: ") + std::strerror(errno);
            return false;
        }
    }
    struct sigaction crash{};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(crashSignals); ++i) {
        if (sigaction(crashSignals[i], &crash, &previousCrashActions[i]) != 0) {
            why = failure("handle", crashSignals[i]);
            return false;
        }
    }
    previousTerminate = std::set_terminate(onTerminate);
    return true;
}

void SignalWatch::stop() {
    if (!watching_) return;
    stopInterruptingReads();
    for (int i = 0; i < watchedCount_; ++i) {
        const Watched& each = watched_[static_cast<std::size_t>(i)];
        if (each.replaced) sigaction(each.signal, &each.previous, nullptr);
    }
    watching_ = false;
}

int SignalWatch::interruptReadsOf(int fd) {
    stopInterruptingReads();
    if (!watching_) return -1;
    // Above the standard three: one of them closed at start would otherwise be taken by the copy.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return -1;
    interruptedFrom_ = fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    interruptedRead = copy;
    return copy;
}

bool SignalWatch::takeWake() {
    if (woken == 0) return false;
    woken = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // a signal from now on is noted again
    // Put back even when no signal replaced it (one that came before the copy was made).
    if (const int copy = interruptedRead; copy >= 0) {
        while (dup3(interruptedFrom_, copy, O_CLOEXEC) < 0 && errno == EINTR) {}
    }
    return true;
}

void SignalWatch::stopInterruptingReads() {
    const int copy = interruptedRead;
    if (copy < 0) return;
    interruptedRead = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // no handler replaces it from now on
    close(copy);
    interruptedFrom_ = -1;
}

void SignalWatch::drain() {
    char buffer[64];
    while (read(wakeRead_, buffer, sizeof buffer) > 0) {}
}

bool SignalWatch::take(int signal) {
    if (noted[signal] == 0) return false;
    noted[signal] = 0;
    return true;
}

int SignalWatch::pendingTermination() const {
    for (int i = 0; i < watchedCount_; ++i) {
        const int signal = watched_[static_cast<std::size_t>(i)].signal;
        if (terminating[signal] != 0 && noted[signal] != 0) return signal;
    }
    return 0;
}

void SignalWatch::dieBy(int signal) { process::dieBy(signal); }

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

void SignalWatch::armEmergencyRestore(int fd, const termios& saved, std::string_view leave) {
    emergencyArmed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // disarmed before anything changes
    emergencyFd = fd;
    emergencyModes = saved;
    // CAN first: it cancels an escape sequence that a cut-off write may have left open.
    emergencyLeave[0] = '\x18';
    emergencyLeaveLength = 1 + std::min(leave.size(), emergencyLeave.size() - 1);
    std::memcpy(emergencyLeave.data() + 1, leave.data(), emergencyLeaveLength - 1);
    std::atomic_signal_fence(std::memory_order_release);  // a handler that sees it armed sees all of it
    emergencyArmed = 1;
}

void SignalWatch::disarmEmergencyRestore() { emergencyArmed = 0; }

SignalWatch::OutputFromTheBackground::OutputFromTheBackground() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    replaced_ = sigaction(SIGTTOU, &ignore, &previous_) == 0;
}

SignalWatch::OutputFromTheBackground::~OutputFromTheBackground() {
    if (replaced_) sigaction(SIGTTOU, &previous_, nullptr);
}

}  // namespace mimeon
