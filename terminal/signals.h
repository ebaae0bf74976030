#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>
#include <string_view>

namespace mimeon {

// The process's one watch over its signals, set up once by start().
//
// The signals the host acts on only get noted: their handler marks the signal and writes a byte
// into a pipe, so that a wait on the tty and wakeFd() (poll) returns; all real work is done by the
// main flow. They are installed without SA_RESTART, so a blocked read or write returns EINTR. The
// wait for a key is a read alone, with no poll before it: see interruptReadsOf(). The terminating
// ones are every signal whose default action ends the process, apart from the crash signals below
// and SIGKILL; one that was ignored when the program started (SIGHUP under nohup, say) stays
// ignored, and so does an ignored SIGTSTP.
//
// The crash signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and std::terminate cannot wait for
// the main flow: their handlers put the terminal back themselves, from what was armed with
// armEmergencyRestore(), on a signal stack of their own so that a stack overflow still gets
// there, and then let the process die as it would have.
class SignalWatch {
public:
    // The watch, set up the first time: every sigaction, the pipe and the signal stack are
    // checked, and on failure this gives nullptr and sets `why` (then and on every later call).
    static SignalWatch* start(std::string& why);
    // The dispositions found at start back, except the crash handlers', which stay to the end.
    // The watch is then over: start() gives it again, but no longer watching.
    void stop();

    int wakeFd() const { return wakeRead_; }
    // Empties the wake pipe; then take() tells which signals came.
    void drain();
    // Whether `signal` came since it was last taken; clears the note.
    bool take(int signal);
    // Reads that no noted signal can leave blocked, for the wait for a key without a poll before
    // it. Gives a copy of `fd` (close-on-exec) to read from, or -1 when none can be made. Every
    // noted signal sets the wake flag (takeWake()) and puts the pipe's write end in the copy's
    // place (dup3, which is async-signal-safe): a read of the copy that the signal interrupts
    // returns EINTR, one that had not yet begun fails at once (EBADF, the write end is not for
    // reading), and one that had returned keeps what it read. So a signal that comes between
    // the check of takeWake() and the read never waits for the next key. The handler runs on the
    // thread the signal is delivered to: a program with other threads has them hold the noted
    // signals blocked, so that it is the reading one.
    int interruptReadsOf(int fd);
    // Whether a noted signal came since the last call (then the copy is put back in place): true
    // means drain() and take() before the next read.
    bool takeWake();
    // The copy closed (stop() closes it too); reads are no longer cut short.
    void stopInterruptingReads();

    // A terminating signal noted and not yet taken, else 0.
    int pendingTermination() const;
    // SIGHUP was ignored when the program started: a hang-up is then not to end it by SIGHUP.
    bool hangUpIgnored() const { return hangUpIgnored_; }
    // SIGTSTP was ignored when the program started: the suspend key then does nothing.
    bool suspendIgnored() const { return suspendIgnored_; }

    // Ends the process by `signal` with its default disposition, so the exit status tells it.
    [[noreturn]] static void dieBy(int signal);
    // Stops the process's group by `signal` (SIGTSTP or SIGTTOU) with its default action, the way
    // the kernel stops a job; returns once continued. False when no SIGCONT came: the kernel
    // discards such stops in a process group that no shell controls (an orphaned one).
    bool stopSelf(int signal);

    // What the crash handlers put back: the saved modes and the leave sequence (after a CAN).
    // Only async-signal-safe calls are made on that path.
    void armEmergencyRestore(int fd, const termios& saved, std::string_view leave);
    void disarmEmergencyRestore();

    // While one lives, writing to the terminal from the background does not stop the process
    // (SIGTTOU) on a terminal set to tostop: for the reset bytes after a Ctrl-Z, which go out
    // even when the shell has taken the terminal already.
    class OutputFromTheBackground {
    public:
        OutputFromTheBackground();
        ~OutputFromTheBackground();
        OutputFromTheBackground(const OutputFromTheBackground&) = delete;
        OutputFromTheBackground& operator=(const OutputFromTheBackground&) = delete;

    private:
        struct sigaction previous_{};
        bool replaced_ = false;
    };

private:
    SignalWatch() = default;
    bool setUp(std::string& why);

    static constexpr int watchedCapacity = 96;
    struct Watched {
        int signal;
        bool replaced;  // our handler is on it; `previous` goes back at stop()
        struct sigaction previous;
    };
    std::array<Watched, watchedCapacity> watched_{};
    int watchedCount_ = 0;
    bool watching_ = false;
    bool hangUpIgnored_ = false;
    bool suspendIgnored_ = false;
    int wakeRead_ = -1;
    int interruptedFrom_ = -1;  // what the copy of interruptReadsOf() is put back from
};

}  // namespace mimeon
