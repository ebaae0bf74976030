#pragma once

#include <signal.h>

#include <array>

namespace mimeon::process {

// Every named signal whose default action ends the process, but for SIGKILL (which no handler
// sees) and the crash signals below. The realtime signals, SIGRTMIN to SIGRTMAX, end it too;
// their numbers are known only at run time (see forEachTerminatingSignal).
inline constexpr std::array namedTerminatingSignals{
    SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The signals of a fault in the program itself. Their default action ends the process too, but a
// handler for them cannot wait for the program's own flow, and a sanitizer may have its own.
inline constexpr std::array crashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Calls `each` with every signal of namedTerminatingSignals, then every realtime signal.
template <class Each>
void forEachTerminatingSignal(Each&& each) {
    for (const int signal : namedTerminatingSignals) each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

// Ends the process by `signal` with its default action, so that whoever waits for it sees that
// signal. Safe in a signal handler and in any thread.
[[noreturn]] void dieBy(int signal);

// What handleUnlessIgnored did.
enum class Handled { installed, keptIgnored, failed };

// Sets `action` on `signal` unless the signal is ignored now (as nohup leaves SIGHUP, or a shell
// leaves SIGINT and SIGQUIT for a job in the background): an ignore set by whoever started the
// process stays. `previous` (if not null) receives the disposition found. Sets errno on failure.
Handled handleUnlessIgnored(int signal, const struct sigaction& action, struct sigaction* previous = nullptr);

}  // namespace mimeon::process
