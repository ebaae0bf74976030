#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace mimeon {

// The signals the host acts on. Their handlers only note the signal and write a byte into a pipe,
// so that the one blocking wait (poll on the tty and wakeFd()) returns; all real work is done by
// the main flow. Handlers are installed without SA_RESTART, so a blocked write returns EINTR too.
// A terminating signal that was ignored when the program started stays ignored.
class SignalWatch {
public:
    // Installs the handlers. On failure gives false and sets `why`.
    bool install(std::string& why);
    // Puts the previous dispositions back.
    void uninstall();
    ~SignalWatch() { uninstall(); }

    int wakeFd() const;
    // Empties the wake pipe; then take() tells which signals came.
    void drain();
    // Whether `signal` came since it was last taken; clears the note.
    static bool take(int signal);
    // A terminating signal (SIGINT, SIGQUIT, SIGTERM, SIGHUP) noted and not yet taken, else 0.
    static int pendingTermination();

    // Ends the process by `signal` with its default disposition, so the exit status tells it.
    [[noreturn]] static void dieBy(int signal);
    // Stops the process's group by `signal` (SIGTSTP or SIGTTOU) with its default action, the way
    // the kernel stops a job; returns once continued. False when no SIGCONT came: the kernel
    // discards such stops in a process group that no shell controls (an orphaned one).
    static bool stopSelf(int signal);

private:
    bool installed_ = false;
};

// What must happen to the terminal if the process dies without the main flow's help (a crash
// signal or std::terminate): put the saved modes back and send the leave sequence. Only
// async-signal-safe calls are made on that path.
void armEmergencyRestore(int fd, const termios& saved, std::string_view leave);
void disarmEmergencyRestore();
// Installs the crash-signal handlers and the terminate handler that do the above.
void installEmergencyRestore();

}  // namespace mimeon
