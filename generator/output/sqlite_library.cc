// The SQLite functions the outputs call, each with the name and type <sqlite3.h> gives it,
// forwarding to libsqlite3's own, which is loaded the first time one of them is called: a process
// that writes no SQLite database (the interactive program, every other format) never maps the
// library. Where it cannot be loaded, opening a database fails and the messages say why.
//
// A function the outputs newly call goes in the list below and gets its forwarder.

#include <sqlite3.h>

#include <string>

#include "process/shared_library.h"

namespace {

constexpr const char* libraryName = "libsqlite3.so.0";

#define MIMEON_SQLITE_FUNCTIONS(X) \
    X(sqlite3_bind_text)           \
    X(sqlite3_busy_timeout)        \
    X(sqlite3_close)               \
    X(sqlite3_column_text)         \
    X(sqlite3_errcode)             \
    X(sqlite3_errmsg)              \
    X(sqlite3_errstr)              \
    X(sqlite3_exec)                \
    X(sqlite3_finalize)            \
    X(sqlite3_open_v2)             \
    X(sqlite3_prepare_v2)          \
    X(sqlite3_prepare_v3)          \
    X(sqlite3_reset)               \
    X(sqlite3_step)

MIMEON_LIBRARY_FUNCTIONS(libraryName, MIMEON_SQLITE_FUNCTIONS)

}  // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    const Library& sqlite = library();
    if (!sqlite.loaded()) {
        *db = nullptr;
        return SQLITE_CANTOPEN;
    }
    return sqlite.sqlite3_open_v2(filename, db, flags, vfs);
}

// Without the library there is no connection: the message is why.
const char* sqlite3_errmsg(sqlite3* db) {
    const Library& sqlite = library();
    return sqlite.loaded() ? sqlite.sqlite3_errmsg(db) : sqlite.failure.c_str();
}

const char* sqlite3_errstr(int code) {
    const Library& sqlite = library();
    return sqlite.loaded() ? sqlite.sqlite3_errstr(code) : sqlite.failure.c_str();
}

int sqlite3_errcode(sqlite3* db) {
    const Library& sqlite = library();
    return sqlite.loaded() ? sqlite.sqlite3_errcode(db) : SQLITE_CANTOPEN;
}

// Closing no connection does nothing, as in SQLite itself.
int sqlite3_close(sqlite3* db) {
    const Library& sqlite = library();
    return sqlite.loaded() ? sqlite.sqlite3_close(db) : SQLITE_OK;
}

// The rest take a connection or a statement, which only a loaded library gives.
int sqlite3_busy_timeout(sqlite3* db, int milliseconds) { return library().sqlite3_busy_timeout(db, milliseconds); }

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** error) {
    return library().sqlite3_exec(db, sql, callback, argument, error);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
    return library().sqlite3_prepare_v2(db, sql, bytes, statement, tail);
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail) {
    return library().sqlite3_prepare_v3(db, sql, bytes, flags, statement, tail);
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int bytes, void (*destructor)(void*)) {
    return library().sqlite3_bind_text(statement, index, text, bytes, destructor);
}

int sqlite3_step(sqlite3_stmt* statement) { return library().sqlite3_step(statement); }

int sqlite3_reset(sqlite3_stmt* statement) { return library().sqlite3_reset(statement); }

int sqlite3_finalize(sqlite3_stmt* statement) { return library().sqlite3_finalize(statement); }

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
    return library().sqlite3_column_text(statement, column);
}

}  // extern "C"
