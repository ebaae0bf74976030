#include "generator/output/fd_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mimeon::generator {

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) throw OutputClosed();
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void FdSink::write(std::string_view bytes) {
    if (const int error = writeAll(fd_, bytes); error != 0) fail(error);
}

void FdSink::finish() {}

void FdSink::fail(int error) const { throw WriteError(std::string(name_).append(": ").append(std::strerror(error))); }

StdoutSink::StdoutSink() : FdSink(STDOUT_FILENO, "standard output") {}

void StdoutSink::finish() {
    // A file system may report a deferred write error only when the file is closed (NFS, a
    // quota), so standard output is closed here and that is checked too.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR) fail(errno);
}

}  // namespace mimeon::generator
