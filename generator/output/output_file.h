#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generator/output/stop_cleanup.h"
#include "generator/sink.h"

namespace mimeon::generator {

// A failure of an output, as one line for the user ("cannot write 'out.csv': No space left on device").
using OutputError = WriteError;

// What a finished file takes from the file it replaces: its mode, and its owner and group.
struct FileAttributes {
    unsigned mode = 0;  // the old file's, or what the kernel gave the new one (0666 less the umask)
    bool replacing = false;
    unsigned uid = 0, gid = 0;  // the old file's, when replacing
};
// Gives the file open at `fd` those attributes: the old file's owner and group first, as far as the
// process may change them (root keeps another user's file theirs; another user keeps its group
// where they belong to it), then the mode, which a change of owner would clear set-user-ID bits of.
// 0, or the errno of setting the mode.
int applyAttributes(int fd, const FileAttributes& attributes);

// The lock that a run holds on its temporary file from its creation until it is renamed into place
// or removed: a temporary that no run holds (flock) was left by a run that is gone.
class TemporaryLock {
public:
    TemporaryLock() = default;
    explicit TemporaryLock(int fd) : fd_(fd) {}
    ~TemporaryLock() { release(); }
    TemporaryLock(TemporaryLock&& other) noexcept;
    TemporaryLock& operator=(TemporaryLock&& other) noexcept;
    void release() noexcept;

private:
    int fd_ = -1;
};

// A file written whole or not at all. The bytes go to a temporary file beside `path` (same directory,
// so the rename cannot cross file systems); finish() flushes it to the disk and renames it into place,
// so a reader sees the old file or the complete new one, never a half-written one. Abandoned or destroyed
// without finish(), or stopped (see stop_cleanup.h), the temporary file is removed and the old file is as it
// was. The new file takes the old one's permissions and owner (see FileAttributes), or those the kernel
// gives a new file (0666 less the umask). It is a new file: other hard links to the old one keep the old bytes.
//
// A path that names something other than a regular file or a missing one (a terminal, a pipe,
// /dev/null, /dev/full) is written directly: there is nothing to replace.
class FileSink final : public Sink {
public:
    explicit FileSink(const std::string& path);  // throws OutputError
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void write(std::string_view bytes) override;  // throws OutputError
    void finish() override;                       // throws OutputError
    void abandon() noexcept override;

    // Where the bytes go until finish(): the temporary file, or the path itself when written directly.
    const std::string& writingPath() const { return writing_; }

private:
    [[noreturn]] void fail(const char* what, int error);
    void finishOrThrow();

    std::string path_;    // as given, for messages
    std::string target_;  // what the rename replaces
    std::string writing_;
    int fd_ = -1;
    bool direct_ = false;
    FileAttributes attributes_;
    TemporaryLock lock_;
    std::optional<RemoveOnStop> removeOnStop_;
};

// A fresh temporary file beside `path`, in the same directory and named after it
// (".NAME.mimeon-XXXXXX"), registered in `removeOnStop` for removal on a stop before it exists,
// and locked (TemporaryLock) by this run. First removes the temporaries of `path` that earlier
// runs left (killed by SIGKILL, or by a crash of the program or the machine): those of the same
// name, owned by the same user, that no run holds. Gives back its descriptor (open for writing),
// its name, the lock (a descriptor of its own, to be kept until the file is renamed or removed,
// whatever is done with the first) and the attributes the finished file is to get (see
// FileAttributes). Until then only its owner may read or write it. Throws OutputError naming `path`.
struct TemporaryFile {
    int fd;
    std::string path;
    FileAttributes attributes;
    TemporaryLock lock;
};
TemporaryFile createTemporaryBeside(const std::string& path, std::optional<RemoveOnStop>& removeOnStop);

// Removes the temporaries of `path` that runs now gone left behind, as createTemporaryBeside() does.
void removeLeftTemporaries(const std::string& path);

// Where a new file for `path` goes: the file a symbolic link at `path` points to, whether or not it
// exists yet (so writing through the link keeps it, as cp does), else `path` itself.
std::string replacedPath(const std::string& path);

// Renames `from` to `to` only if nothing is at `to` yet; false (errno EEXIST) if something is.
bool renameWithoutReplacing(const std::string& from, const std::string& to);

// Makes a rename into `path`'s directory durable.
void syncDirectoryOf(const std::string& path);

}  // namespace mimeon::generator
