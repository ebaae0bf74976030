/*
 * Puts a thin layer between SQLite and the default VFS. install() records that VFS and registers
 * the wrapper; from then on xOpen pairs each wrapper file with a real one, and the file methods
 * pass their calls on to it. Only xWrite decides anything itself: it charges file growth to the
 * shared counter bytesLeft, which a test lowers to make the disk run full. Install before opening
 * the connections that should feel the limit.
 */
#pragma once

// A SQLite VFS over the default one whose disk holds only so many more bytes: a write that would
// grow a file past what is left fails with SQLITE_FULL, as on a full file system; writes inside a
// file's present size go through. Registered as the default VFS, so code under test meets it
// without knowing.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace failing_disk {

// One budget for all files and connections together, practically unlimited until a test stores a
// smaller number. It only counts down: truncating or deleting a file gives nothing back.
inline std::atomic<std::int64_t> bytesLeft{std::numeric_limits<std::int64_t>::max()};

namespace detail {

// The default VFS found by install(), and also the mark that install() has run. The functions
// below use it unchecked.
inline sqlite3_vfs* real = nullptr;

// Head of the memory block that SQLite allocates per open file; the real VFS's file object follows
// directly behind it. base has to stay the first member, because SQLite's sqlite3_file pointer is
// cast to File and back.
struct File {
    sqlite3_file base;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

inline sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner(); }

inline int xClose(sqlite3_file* f) { return in(f)->pMethods->xClose(in(f)); }
inline int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return in(f)->pMethods->xRead(in(f), b, n, o); }
// Charges only the bytes past the present end. With a size of 5000, writing 4096 bytes at offset
// 4096 grows the file by 3192; a write that starts beyond the end also pays for the gap. A refused
// write leaves both file and budget untouched.
inline int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    sqlite3_int64 size = 0;
    // Without the size the growth is unknown, so the write fails rather than going through
    // uncharged.
    if (in(f)->pMethods->xFileSize(in(f), &size) != SQLITE_OK) return SQLITE_IOERR_WRITE;
    const std::int64_t growth = o + n > size ? o + n - size : 0;
    if (growth > 0) {
        // A failed exchange reloads left, so the limit is tested again against the current value
        // and two threads cannot spend the same bytes.
        std::int64_t left = bytesLeft.load();
        do {
            if (growth > left) return SQLITE_FULL;
        } while (!bytesLeft.compare_exchange_weak(left, left - growth));
    }
    return in(f)->pMethods->xWrite(in(f), b, n, o);
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return in(f)->pMethods->xTruncate(in(f), s); }
inline int xSync(sqlite3_file* f, int flags) { return in(f)->pMethods->xSync(in(f), flags); }
inline int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return in(f)->pMethods->xFileSize(in(f), s); }
inline int xLock(sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); }
inline int xUnlock(sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); }
inline int xCheckReservedLock(sqlite3_file* f, int* r) { return in(f)->pMethods->xCheckReservedLock(in(f), r); }
inline int xFileControl(sqlite3_file* f, int op, void* a) { return in(f)->pMethods->xFileControl(in(f), op, a); }
inline int xSectorSize(sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); }
inline int xDeviceCharacteristics(sqlite3_file* f) { return in(f)->pMethods->xDeviceCharacteristics(in(f)); }

// Version 1: no shared memory and no memory mapping, so every write passes through xWrite.
inline const sqlite3_io_methods methods{1,     xClose,    xRead,        xWrite,
                                        xTruncate, xSync,     xFileSize,    xLock,
                                        xUnlock,   xCheckReservedLock, xFileControl, xSectorSize,
                                        xDeviceCharacteristics, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr};

inline int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* file = reinterpret_cast<File*>(f);
    // SQLite may call xClose even after a failed open unless pMethods is null, so it is cleared
    // first and set only once the real file is open.
    file->base.pMethods = nullptr;
    // Passes real, not the wrapper's own record, because a VFS may keep private data in its
    // record.
    const int code = real->xOpen(real, name, file->inner(), flags, out);
    if (code == SQLITE_OK && file->inner()->pMethods != nullptr) file->base.pMethods = &methods;
    return code;
}
inline int xDelete(sqlite3_vfs*, const char* n, int s) { return real->xDelete(real, n, s); }
inline int xAccess(sqlite3_vfs*, const char* n, int fl, int* r) { return real->xAccess(real, n, fl, r); }
inline int xFullPathname(sqlite3_vfs*, const char* n, int size, char* out) {
    return real->xFullPathname(real, n, size, out);
}
inline int xRandomness(sqlite3_vfs*, int n, char* out) { return real->xRandomness(real, n, out); }
inline int xSleep(sqlite3_vfs*, int us) { return real->xSleep(real, us); }
inline int xCurrentTime(sqlite3_vfs*, double* t) { return real->xCurrentTime(real, t); }
inline int xGetLastError(sqlite3_vfs*, int n, char* out) { return real->xGetLastError(real, n, out); }

// SQLite keeps a pointer to this record after registration, so it must have static lifetime.
inline sqlite3_vfs vfs{};

}  // namespace detail

// Makes the failing disk the default VFS (once).
inline void install() {
    using namespace detail;
    // By a second call the default VFS would be this wrapper, and real would then point to vfs
    // itself, sending each call round in an endless recursion.
    if (real != nullptr) return;
    real = sqlite3_vfs_find(nullptr);
    // Version 1 ends with xGetLastError, so SQLite does not look at the later members, which stay
    // null.
    vfs.iVersion = 1;
    // Room for both objects of a file; with less, the real VFS would write past the block.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "failing_disk";
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    sqlite3_vfs_register(&vfs, 1);
}

}  // namespace failing_disk
