/*
 * Output is gathered in a temporary file beside the destination and renamed over it at the end, so
 * the destination changes in one step. The FileSink constructor follows symbolic links, picks that
 * route or direct writing, and opens the descriptor; write() appends to it, and finish() sets the
 * mode, syncs, closes and renames, in that order. The members fd_ and removeOnStop_ record what is
 * still open or still to be removed, and abandon() goes by them. SqliteWriter uses the same free
 * functions for its database file.
 */
#include "generator/output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "generator/message_text.h"
#include "generator/output/fd_sink.h"

namespace mimeon::generator {
namespace {

// Six letters or digits, as mkstemp's.
std::string randomSuffix() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = 0;
    // GRND_NONBLOCK fails instead of waiting while the kernel's random pool is not ready. The
    // fallback needs only to differ between calls and processes, because O_EXCL catches a name
    // already in use.
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        static std::atomic<std::uint64_t> counter{0};
        bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15);
    }
    std::string suffix(6, 'X');
    // Base-62 digits, lowest first: bits = 63 gives remainder 1 (B), then 1 again (B), then zeros,
    // so "BBAAAA".
    for (char& c : suffix) {
        c = letters[bits % 62];
        bits /= 62;
    }
    return suffix;
}

// "a/b.csv" gives "a", "/b.csv" gives "/", and a bare "b.csv" gives ".", so the result can always
// be opened as a directory.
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
    // "data/out.csv" gives the prefix "data/.out.csv.mimeon-"; the leading dot hides the file from
    // plain listings.
    const std::string prefix = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                               base + ".mimeon-";
    struct stat old {};
    const bool replacing = stat(path.c_str(), &old) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomSuffix();
        removeOnStop.emplace(name);
        // The kernel applies the umask (or the directory's default ACL) to 0666: no process-wide
        // umask() is changed to find out what it is.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            // Saved first, since the clean-up and the building of the message may change errno.
            const int error = errno;
            removeOnStop.reset();
            if (error == EEXIST) continue;
            throw OutputError(cat({"cannot create ", quoted(path), ": ", std::strerror(error)}));
        }
        struct stat created {};
        // fstat() comes before fchmod() so that the mode the kernel chose is known before it is
        // narrowed: with a umask of 022, 0644 is remembered while the file itself stays at 0600.
        if (fstat(fd, &created) != 0 || fchmod(fd, 0600) != 0) {
            const int error = errno;
            close(fd);
            unlink(name.c_str());
            removeOnStop.reset();
            throw OutputError(cat({"cannot create ", quoted(path), ": ", std::strerror(error)}));
        }
        // The mask drops the file type bits: 0100644 becomes 0644.
        return {fd, name, (replacing ? old.st_mode : created.st_mode) & 07777};
    }
    throw OutputError(cat({"cannot create ", quoted(path), ": ", std::strerror(EEXIST)}));
}

std::string replacedPath(const std::string& path) {
    // Link by link, as the kernel follows them, to the last name even when nothing is there yet
    // (a dangling link): the file is written there and the links kept.
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return current;
        // Some file systems report a link size of 0, hence PATH_MAX. The extra byte shows
        // truncation: a target that fills the whole buffer may have been cut, and is not followed.
        std::vector<char> target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return current;
        std::string next(target.data(), static_cast<std::size_t>(length));
        const auto slash = current.rfind('/');
        // A relative target counts from the link's own directory: "a/link" pointing to "b.csv"
        // gives "a/b.csv".
        if (next.front() != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        current = std::move(next);
    }
    return path;  // a loop: opening it says so
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only a missing feature leads to the fallback; other errors, EEXIST among them, are left in
    // errno for the caller.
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

FileSink::FileSink(const std::string& path) : path_(path), target_(replacedPath(path)) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) fail("write", EISDIR);
        direct_ = !S_ISREG(existing.st_mode);
    } else if (errno == ELOOP) {
        fail("write", ELOOP);
    }
    if (direct_) {
        fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) fail("open", errno);
        writing_ = path;
        return;
    }
    // rename() checks permissions on the directory, not on the file it replaces, so a read-only
    // file has to be caught here.
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
        fail("write", errno);  // a file the user may not change is not replaced behind their back
    auto temporary = createTemporaryBeside(target_, removeOnStop_);
    fd_ = temporary.fd;
    writing_ = temporary.path;
    mode_ = temporary.mode;
}

FileSink::~FileSink() { abandon(); }

void FileSink::abandon() noexcept {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // removeOnStop_ is set only while the temporary file still has its own name. After a
    // successful finish() it is empty, so the destructor removes nothing.
    if (!direct_ && removeOnStop_) {
        unlink(writing_.c_str());
        removeOnStop_.reset();
    }
}

void FileSink::fail(const char* what, int error) {
    throw OutputError(cat({"cannot ", what, " ", quoted(path_), ": ", std::strerror(error)}));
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
        // Cleared before close(), so that abandon() cannot close the same number again after a
        // failure.
        fd_ = -1;
        if (close(fd) != 0) fail("write", errno);
        return;
    }
    if (fchmod(fd_, mode_) != 0) fail("write", errno);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (fsync(fd_) != 0) fail("write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail("write", errno);
    if (rename(writing_.c_str(), target_.c_str()) != 0) fail("write", errno);
    // The temporary name is gone now; dropping the registration keeps abandon() and a stop from
    // trying to remove it.
    removeOnStop_.reset();
    syncDirectoryOf(target_);
}

}  // namespace mimeon::generator
