#include "generator/output/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/message_text.h"
#include "generator/output/fd_sink.h"

namespace mimeon::generator {
namespace {

constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffixLength = 6;

// Six letters or digits, as mkstemp's.
std::string randomSuffix() {
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        static std::atomic<std::uint64_t> counter{0};
        bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15);
    }
    std::string suffix(suffixLength, 'X');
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

// The name of the temporaries of `path` before their suffix: ".NAME.mimeon-".
std::string temporaryPrefix(const std::string& path) {
    const auto slash = path.rfind('/');
    return "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".mimeon-";
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

TemporaryLock::TemporaryLock(TemporaryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TemporaryLock& TemporaryLock::operator=(TemporaryLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void TemporaryLock::release() noexcept {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int applyAttributes(int fd, const FileAttributes& attributes) {
    if (attributes.replacing) {
        struct stat now {};
        if (fstat(fd, &now) == 0 && (now.st_uid != attributes.uid || now.st_gid != attributes.gid) &&
            fchown(fd, attributes.uid, attributes.gid) != 0) {
            // Not root: the group at least, where the user belongs to it; else the user's own.
            (void)fchown(fd, static_cast<uid_t>(-1), attributes.gid);
        }
    }
    return fchmod(fd, attributes.mode) == 0 ? 0 : errno;
}

void removeLeftTemporaries(const std::string& path) {
    // A run holds its temporary's lock from before its name can be seen to after the name is gone
    // (createTemporaryBeside checks that the name it locked is still its file), so a temporary
    // whose lock is free is no run's. It is removed while locked, and only if the name is still
    // the file that was locked.
    const std::string prefix = temporaryPrefix(path);
    DIR* directory = opendir(directoryOf(path).c_str());
    if (directory == nullptr) return;
    const int at = dirfd(directory);
    const uid_t self = geteuid();
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + suffixLength ||
            name.find_first_not_of(letters, prefix.size()) != std::string_view::npos) {
            continue;
        }
        const int fd = openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat locked {}, named {};
        if (fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && locked.st_uid == self &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(locked, named)) {
            unlinkat(at, entry->d_name, 0);
        }
        close(fd);
    }
    closedir(directory);
}

TemporaryFile createTemporaryBeside(const std::string& path, std::optional<RemoveOnStop>& removeOnStop) {
    const auto slash = path.rfind('/');
    const std::string prefix = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + temporaryPrefix(path);
    removeLeftTemporaries(path);
    struct stat old {};
    const bool replacing = stat(path.c_str(), &old) == 0;
    const auto fail = [&](int error) {
        removeOnStop.reset();
        return OutputError(cat({"cannot create ", quoted(path), ": ", std::strerror(error)}));
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomSuffix();
        removeOnStop.emplace(name);
        // The kernel applies the umask (or the directory's default ACL) to 0666: no process-wide
        // umask() is changed to find out what it is.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            const int error = errno;
            removeOnStop.reset();
            if (error == EEXIST) continue;
            throw fail(error);
        }
        // Locked, and still at its name: another run's removeLeftTemporaries() may have taken the
        // lock and removed the file in the moment before. (A file system without flock locks
        // nothing, and there no run removes a temporary either.)
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd);
            removeOnStop.reset();
            continue;
        }
        struct stat created {}, named {};
        const int lock = fstat(fd, &created) == 0 && fchmod(fd, 0600) == 0 ? dup(fd) : -1;
        if (lock < 0) {
            const int error = errno;
            close(fd);
            unlink(name.c_str());
            throw fail(error);
        }
        if (lstat(name.c_str(), &named) != 0 || !sameFile(created, named)) {
            close(lock);
            close(fd);
            removeOnStop.reset();
            continue;
        }
        FileAttributes attributes;
        attributes.mode = (replacing ? old.st_mode : created.st_mode) & 07777;
        attributes.replacing = replacing;
        attributes.uid = old.st_uid;
        attributes.gid = old.st_gid;
        return {fd, name, attributes, TemporaryLock(lock)};
    }
    throw fail(EEXIST);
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
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
        fail("write", errno);  // a file the user may not change is not replaced behind their back
    auto temporary = createTemporaryBeside(target_, removeOnStop_);
    fd_ = temporary.fd;
    writing_ = temporary.path;
    attributes_ = temporary.attributes;
    lock_ = std::move(temporary.lock);
}

FileSink::~FileSink() { abandon(); }

void FileSink::abandon() noexcept {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!direct_ && removeOnStop_) {
        unlink(writing_.c_str());
        removeOnStop_.reset();
    }
    lock_.release();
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
        fd_ = -1;
        if (close(fd) != 0) fail("write", errno);
        return;
    }
    if (const int error = applyAttributes(fd_, attributes_); error != 0) fail("write", error);
    if (fsync(fd_) != 0) fail("write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail("write", errno);
    if (rename(writing_.c_str(), target_.c_str()) != 0) fail("write", errno);
    removeOnStop_.reset();
    lock_.release();
    syncDirectoryOf(target_);
}

}  // namespace mimeon::generator
