#pragma once

#include <string>
#include <string_view>

#include "generator/sink.h"

namespace mimeon::generator {

// Writes all of `bytes` to `fd`, retrying partial writes and interruptions. A reader that went
// away (EPIPE: a pipe or FIFO closed at its other end, as head closes it) throws OutputClosed,
// wherever the descriptor came from; any other failure gives back its errno, 0 meaning all was
// written. The host must ignore SIGPIPE, or that signal ends the process first.
int writeAll(int fd, std::string_view bytes);

// An open file descriptor (not owned).
class FdSink : public Sink {
public:
    FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    void write(std::string_view bytes) override;  // throws WriteError, OutputClosed
    void finish() override;

protected:
    [[noreturn]] void fail(int error) const;

private:
    int fd_;
    std::string name_;
};

// Standard output; finish() closes it, so a deferred error is seen.
class StdoutSink final : public FdSink {
public:
    StdoutSink();
    void finish() override;
};

}  // namespace mimeon::generator
