/*
 * Unlinks registered paths when a stop signal arrives, then hands the signal to whatever
 * disposition stood before. Constructing a RemoveOnStop or a DeferStop installs the handler, once
 * per process. The handler takes no lock, so it meets the rest of the code through the slots'
 * atomic flags, the deferring count and the noted signal. While a DeferStop lives, the first
 * signal is only noted, and its owner polls requested() and leaves through endByStop().
 */
#include "generator/output/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace mimeon::generator {
namespace {

constexpr std::array<int, 3> stopSignals{SIGINT, SIGTERM, SIGHUP};

struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX]{};
};
// Fixed storage, because a signal handler must not allocate; a ninth path at once makes
// RemoveOnStop throw.
std::array<Slot, 8> slots;

std::atomic<int> deferring{0};
volatile sig_atomic_t pendingSignal = 0;

std::mutex installLock;
bool installed = false;
struct sigaction previous[NSIG];

void removeRegistered() {
    for (auto& slot : slots) {
        if (slot.used.load()) unlink(slot.path);
    }
}

void passOn(int sig) {
    // The signal is blocked while its handler runs, so raise() leaves it pending until the handler
    // returns, and it then meets the disposition that was there before ours.
    sigaction(sig, &previous[sig], nullptr);
    raise(sig);
}

void onStop(int sig) {
    // The handler may interrupt code between a failed call and its look at errno.
    const int saved = errno;
    removeRegistered();
    // A second signal finds pendingSignal set and is passed on, even while deferring.
    if (deferring.load() > 0 && pendingSignal == 0) {
        pendingSignal = sig;
    } else {
        passOn(sig);
    }
    errno = saved;
}

void install() {
    std::lock_guard lock(installLock);
    if (installed) return;
    installed = true;
    for (int sig : stopSignals) {
        sigaction(sig, nullptr, &previous[sig]);
        if (previous[sig].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStop;
        sigemptyset(&action.sa_mask);
        // All three are blocked during the handler, so one stop cannot interrupt another.
        for (int other : stopSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

RemoveOnStop::RemoveOnStop(const std::string& path) {
    install();
    // A path of exactly PATH_MAX characters is refused too, as the terminating null needs a byte.
    if (path.size() >= PATH_MAX) throw std::length_error("path too long: " + path);
    std::lock_guard lock(installLock);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].used.load()) continue;
        // Filled before it is marked used, so the handler never reads a half-written path.
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].used.store(true);
        slot_ = static_cast<int>(i);
        return;
    }
    throw std::runtime_error("too many temporary outputs at once");
}

RemoveOnStop::~RemoveOnStop() {
    std::lock_guard lock(installLock);
    slots[static_cast<std::size_t>(slot_)].used.store(false);
}

DeferStop::DeferStop() {
    install();
    deferring.fetch_add(1);
}

DeferStop::~DeferStop() { deferring.fetch_sub(1); }

bool DeferStop::requested() { return pendingSignal != 0; }

void DeferStop::endByStop() {
    const int sig = pendingSignal;
    deferring.store(0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    passOn(sig);
    // If this thread had the signal blocked, raise() left it pending, and it is delivered here.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);  // only if the signal was caught by a handler that returned
}

BlockStopSignals::BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : stopSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

BlockStopSignals::~BlockStopSignals() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace mimeon::generator
