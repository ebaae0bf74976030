#pragma once

#include <signal.h>

#include <string>

namespace mimeon::generator {

// What an output does when SIGINT, SIGTERM or SIGHUP ends the run part-way: the temporary files it
// registered are removed at once from the signal handler, and the signal then ends the process as it
// would have without us (or goes on to the handler that was there before). A signal the process was
// started ignoring (nohup) stays ignored.

// A path removed if a stop signal arrives while the object lives.
class RemoveOnStop {
public:
    // Call with the stop signals blocked (see BlockStopSignals) between creating the file and this.
    explicit RemoveOnStop(const std::string& path);
    ~RemoveOnStop();
    RemoveOnStop(const RemoveOnStop&) = delete;
    RemoveOnStop& operator=(const RemoveOnStop&) = delete;

private:
    int slot_;
};

// While one lives, a first stop signal is only noted, so that work written in place (a database
// transaction) can be undone cleanly before the process ends: the owner asks requested() between
// steps and, once it has undone its work, calls endByStop(). A second signal ends the process at once.
class DeferStop {
public:
    DeferStop();
    ~DeferStop();
    DeferStop(const DeferStop&) = delete;
    DeferStop& operator=(const DeferStop&) = delete;

    static bool requested();
    [[noreturn]] static void endByStop();
};

// Holds SIGINT, SIGTERM and SIGHUP back in this thread while it lives.
class BlockStopSignals {
public:
    BlockStopSignals();
    ~BlockStopSignals();
    BlockStopSignals(const BlockStopSignals&) = delete;
    BlockStopSignals& operator=(const BlockStopSignals&) = delete;

private:
    sigset_t saved_;  // the thread's signal mask before
};

}  // namespace mimeon::generator
