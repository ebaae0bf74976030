#include "generator/output/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "generator/output/fd_sink.h"

namespace mimeon::generator {
namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

TemporaryFile createTemporaryBeside(const std::string& path, std::optional<RemoveOnStop>& removeOnStop) {
    const auto slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                       base + ".mimeon-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    BlockStopSignals blocked;  // no stop signal between creating the file and registering it
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw OutputError("cannot create " + quoted(path) + ": " + std::strerror(error));
    }
    name.assign(buffer.data());
    removeOnStop.emplace(name);
    return {fd, name};
}

std::string replacedPath(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;  // a dangling link is replaced itself
    std::string resolved(real);
    std::free(real);
    return resolved;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails the same way on an existing name.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

void syncDirectoryOf(const std::string& path) {
    const int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // some file systems cannot sync a directory; the rename has happened either way
    close(fd);
}

unsigned modeForReplacing(const std::string& path) {
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) return old.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

FileSink::FileSink(const std::string& path) : path_(path), target_(replacedPath(path)) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) throw OutputError("cannot write " + quoted(path) + ": Is a directory");
        direct_ = !S_ISREG(existing.st_mode);
    }
    if (direct_) {
        fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) fail("open", errno);
        writing_ = path;
        return;
    }
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
        fail("write", errno);  // a file the user may not change is not replaced behind their back
    mode_ = modeForReplacing(target_);
    auto temporary = createTemporaryBeside(target_, removeOnStop_);
    fd_ = temporary.fd;
    writing_ = temporary.path;
}

FileSink::~FileSink() { abandon(); }

void FileSink::abandon() noexcept {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!direct_ && removeOnStop_) {
        unlink(writing_.c_str());
        removeOnStop_.reset();
    }
}

void FileSink::fail(const char* what, int error) {
    throw OutputError(std::string("cannot ") + what + " " + quoted(path_) + ": " + std::strerror(error));
}

void FileSink::write(std::string_view bytes) {
    if (const int error = writeAll(fd_, bytes); error != 0) fail("write", error);
}

void FileSink::finish() {
    try {
        finishOrThrow();
    } catch (...) {
        abandon();
        throw;
    }
}

void FileSink::finishOrThrow() {
    if (direct_) {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) fail("write", errno);
        return;
    }
    if (fchmod(fd_, mode_) != 0) fail("write", errno);
    if (fsync(fd_) != 0) fail("write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail("write", errno);
    if (rename(writing_.c_str(), target_.c_str()) != 0) fail("write", errno);
    removeOnStop_.reset();
    syncDirectoryOf(target_);
}

}  // namespace mimeon::generator
