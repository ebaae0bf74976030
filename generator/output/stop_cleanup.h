#pragma once

#include <exception>
#include <string>

namespace mimeon::generator {

// What the outputs leave to clean up when a stop ends a run part-way. The library installs no
// signal handler: a host that ends the process on a signal calls, from its handler,
//
//     removeStopTemporaries();             // every temporary file an output has registered
//     if (!deferStop(signal)) /* end the process by `signal` now */;
//
// deferStop() only notes the stop while an output has work in place to undo first (a database
// transaction in an existing file): that output asks stopRequested() between its steps, undoes its
// work and throws StopRequested, which the host catches to end the process. A second stop while
// the first is noted is not deferred. Both calls, and stopRequested(), are async-signal-safe.
void removeStopTemporaries() noexcept;
bool deferStop(int signal) noexcept;
// The stop noted by deferStop() and not yet handled, else 0.
int stopRequested() noexcept;

// A run's output undid its work because a stop was requested (the signal deferStop() noted).
class StopRequested : public std::exception {
public:
    explicit StopRequested(int signal) : signal_(signal) {}
    const char* what() const noexcept override { return "stopped by a signal"; }
    int signal() const { return signal_; }

private:
    int signal_;
};

// A path that removeStopTemporaries() unlinks while the object lives. Register the path before
// creating the file, so that no stop can come between the two.
class RemoveOnStop {
public:
    explicit RemoveOnStop(const std::string& path);  // throws WriteError
    ~RemoveOnStop();
    RemoveOnStop(const RemoveOnStop&) = delete;
    RemoveOnStop& operator=(const RemoveOnStop&) = delete;

private:
    int slot_;
};

// While one lives, deferStop() notes a first stop instead of letting the host end the process.
class DeferStop {
public:
    DeferStop();
    ~DeferStop();
    DeferStop(const DeferStop&) = delete;
    DeferStop& operator=(const DeferStop&) = delete;

    // No longer deferring; gives the stop noted meanwhile (0 if none), to be acted on now.
    int end() noexcept;

private:
    bool ended_ = false;
};

}  // namespace mimeon::generator
