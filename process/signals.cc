#include "process/signals.h"

#include <pthread.h>
#include <unistd.h>

namespace mimeon::process {

void dieBy(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);  // to this thread, where it is now unblocked: the process ends here
    _exit(128 + signal);  // only if its default action did not end the process
}

Handled handleUnlessIgnored(int signal, const struct sigaction& action, struct sigaction* previous) {
    struct sigaction found {};
    if (sigaction(signal, nullptr, &found) != 0) return Handled::failed;
    if (previous != nullptr) *previous = found;
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return Handled::keptIgnored;
    return sigaction(signal, &action, nullptr) == 0 ? Handled::installed : Handled::failed;
}

}  // namespace mimeon::process
