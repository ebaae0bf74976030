#include "cli/stop_policy.h"

#include <signal.h>

#include <cerrno>

#include "process/signals.h"

namespace mimeon::cli {
namespace {

extern "C" void onStop(int signal) {
    const int savedErrno = errno;
    generator::removeStopTemporaries();
    if (!generator::deferStop(signal)) process::dieBy(signal);
    errno = savedErrno;
}

}  // namespace

void installStopPolicy() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    struct sigaction stop {};
    stop.sa_handler = onStop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);  // one stop handled at a time: the others wait until it returns
    process::forEachTerminatingSignal([&](int signal) { sigaddset(&stop.sa_mask, signal); });
    // A signal that cannot be handled (none of these, on Linux) keeps its default action, which
    // ends the process as well, only without the cleanup.
    process::forEachTerminatingSignal([&](int signal) {
        if (signal != SIGPIPE) process::handleUnlessIgnored(signal, stop);
    });
}

void endByStop(const generator::StopRequested& stop) { process::dieBy(stop.signal()); }

}  // namespace mimeon::cli
