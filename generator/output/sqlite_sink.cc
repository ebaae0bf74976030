/*
 * Turns a stream of NUL-ended fields into rows of one SQLite table. The sink cuts the bytes into
 * records, carrying a split one over to the next write, and hands each to the writer, which binds
 * it to one prepared insert inside one open transaction. The writer works either on a temporary
 * file that commit renames into place or directly on the existing database. Failures end in
 * abandon(), which undoes whatever is still open.
 */
#include "generator/output/sqlite_sink.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "generator/message_text.h"

namespace mimeon::generator {

SqliteWriter::SqliteWriter(const std::string& path, const std::string& table, std::vector<SqlColumn> columns,
                           ExistingFile existingFile)
    : path_(path), target_(replacedPath(path)), table_(table), columns_(std::move(columns)) {
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    // Other stat failures count as no file and go on to openNew().
    if (!exists && errno == ELOOP) throw OutputError(cat({"cannot write ", quoted(path), ": ", std::strerror(ELOOP)}));
    if (exists && !S_ISREG(existing.st_mode)) throw OutputError(cat({"cannot write ", quoted(path), ": not a regular file"}));
    replace_ = existingFile == ExistingFile::replace;
    inPlace_ = exists && !replace_;
    try {
        if (inPlace_) {
            openExisting();
        } else {
            openNew();
        }
        // For table t with columns a and b this builds "INSERT INTO t (a, b) VALUES (?, ?)".
        std::string insert = "INSERT INTO " + table_ + " (";
        std::string marks;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            insert += (i > 0 ? ", " : "") + columns_[i].name;
            marks += (i > 0 ? ", ?" : "?");
        }
        insert += ") VALUES (" + marks + ")";
        if (sqlite3_prepare_v3(db_, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db_));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cleanup has
        // to happen here.
        abandon();
        throw;
    }
}

SqliteWriter::~SqliteWriter() { abandon(); }

void SqliteWriter::fail(std::string_view what) { throw OutputError(cat({"cannot write ", quoted(path_), ": ", what})); }

// The connection's text serves only while its last error is still this code; otherwise the generic
// text for the code does.
void SqliteWriter::failCode(int code) {
    // The extended message when there is one ("database or disk is full", "disk I/O error").
    fail(db_ != nullptr && sqlite3_errcode(db_) == code ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

void SqliteWriter::exec(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) failCode(code);
}

void SqliteWriter::openNew() {
    auto temporary = createTemporaryBeside(target_, removeOnStop_);
    close(temporary.fd);  // SQLite opens it itself; an empty file is an empty database
    writing_ = temporary.path;
    attributes_ = temporary.attributes;
    lock_ = std::move(temporary.lock);
    if (sqlite3_open_v2(writing_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_));  // without a connection: out of memory, or no library
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    // A negative size is in KiB, so this is 8 MiB whatever the page size.
    exec("PRAGMA cache_size=-8192");
    exec(createTableSql(table_, columns_).c_str());
    // Without an open transaction each insert would commit by itself.
    exec("BEGIN");
    inTransaction_ = true;
}

void SqliteWriter::openExisting() {
    removeLeftTemporaries(target_);  // a new file's, that a run killed before its end left beside
    if (access(path_.c_str(), R_OK | W_OK) != 0) {
        const int error = errno;
        fail(std::strerror(error));
    }
    writing_ = path_;
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_));  // without a connection: out of memory, or no library
    // Waits up to five seconds for another connection's lock before giving up as busy.
    sqlite3_busy_timeout(db_, 5000);
    int code = sqlite3_exec(db_, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) failOpening(code);
    // The columns are checked inside the transaction, so that no other run can change the table
    // between the check and the rows; nothing is written until they are known to match.
    deferStop_.emplace();
    // IMMEDIATE takes the write lock now instead of at the first insert.
    code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) failOpening(code);
    inTransaction_ = true;
    sqlite3_stmt* info = nullptr;
    // A table that does not exist gives no rows here, not an error, so an empty result means it is
    // still to be created.
    code = sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1, &info, nullptr);
    if (code != SQLITE_OK) failOpening(code);
    sqlite3_bind_text(info, 1, table_.c_str(), -1, SQLITE_STATIC);
    std::vector<SqlColumn> found;
    while ((code = sqlite3_step(info)) == SQLITE_ROW) {
        // Copied into strings, because SQLite's text lasts only until the next step.
        found.push_back({reinterpret_cast<const char*>(sqlite3_column_text(info, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(info, 1))});
    }
    sqlite3_finalize(info);
    if (code != SQLITE_DONE) failOpening(code);
    if (!found.empty()) {
        // Order counts but letter case does not: (a, b) matches (A, B) and is refused against (b,
        // a).
        bool same = found.size() == columns_.size();
        for (std::size_t i = 0; same && i < found.size(); ++i) {
            same = strcasecmp(found[i].name.c_str(), columns_[i].name.c_str()) == 0 &&
                   strcasecmp(found[i].type.c_str(), columns_[i].type.c_str()) == 0;
        }
        if (!same) {
            std::string have;
            for (const auto& column : found) have += (have.empty() ? "" : ", ") + column.name + " " + column.type;
            fail("its table " + table_ + " has other columns (" + have + "); use --replace to start it afresh");
        }
    }
    // Reached with a matching table as well as with none, so the statement has to accept one that
    // is already there.
    exec(createTableSql(table_, columns_).c_str());
}

// SQLite reads the file lazily, so one that is no database can pass the open and be found out only
// by a later statement.
void SqliteWriter::failOpening(int code) {
    if (code == SQLITE_NOTADB) fail("not a SQLite database (use --replace to start it afresh)");
    failCode(code);
}

void SqliteWriter::addRow(std::span<const std::string_view> values) {
    stopIfRequested();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Parameters count from 1. SQLITE_STATIC makes no copy, so the caller's bytes must stay
        // put until the step below is done.
        sqlite3_bind_text(insert_, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()), SQLITE_STATIC);
    }
    const int code = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    if (code != SQLITE_DONE) failCode(code);
}

void SqliteWriter::commit() {
    try {
        commitOrThrow();
    } catch (...) {
        abandon();  // nothing half-done stays behind: the transaction rolled back, the temporary removed
        throw;
    }
}

void SqliteWriter::commitOrThrow() {
    stopIfRequested();
    // sqlite3_close() refuses a connection that still has an unfinalized statement.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    exec("COMMIT");
    inTransaction_ = false;
    const int code = sqlite3_close(db_);
    db_ = nullptr;
    if (code != SQLITE_OK) fail(sqlite3_errstr(code));
    if (inPlace_) {
        // A stop that came while the commit was made: the rows are in, and the process is to end.
        const int signal = deferStop_->end();
        deferStop_.reset();
        if (signal != 0) throw StopRequested(signal);
        return;
    }
    // The pages were written with syncs off, so the closed file is opened again for its attributes
    // and one fsync, before the rename gives it the final name.
    const int fd = open(writing_.c_str(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : applyAttributes(fd, attributes_);
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (error != 0) {
        if (fd >= 0) close(fd);
        fail(std::strerror(error));
    }
    close(fd);
    // A new file must not replace one that another run created meanwhile (shards started side by side):
    // its rows would be lost without a word.
    const bool placed = replace_ ? rename(writing_.c_str(), target_.c_str()) == 0 : renameWithoutReplacing(writing_, target_);
    if (!placed) {
        const int error = errno;
        if (error == EEXIST) fail("another run created it meanwhile, so nothing was added (run again to append to it)");
        fail(std::strerror(error));
    }
    // The temporary's name is gone, so a later abandon() has nothing to unlink.
    removeOnStop_.reset();
    lock_.release();
    syncDirectoryOf(target_);
}

// Does nothing for a new file, which defers no stop. The signal is read before abandon(), since
// ending the deferral can clear it.
void SqliteWriter::stopIfRequested() {
    if (!deferStop_) return;
    const int signal = stopRequested();
    if (signal == 0) return;
    abandon();  // the transaction rolled back
    throw StopRequested(signal);
}

// May run repeatedly, as each handle is cleared once released. The deferral ends last, so that a
// stop cannot interrupt the rollback.
void SqliteWriter::abandon() noexcept {
    if (insert_ != nullptr) {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
    }
    if (db_ != nullptr) {
        if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_ = false;
        sqlite3_close(db_);
        db_ = nullptr;
    }
    // In place, writing_ is the user's own file; this stays unset there, which keeps that file
    // from being unlinked.
    if (removeOnStop_) {
        unlink(writing_.c_str());
        removeOnStop_.reset();
    }
    lock_.release();
    deferStop_.reset();
}

SqliteSink::SqliteSink(const std::string& path, const FormatOptions& options, ExistingFile existing)
    : columns_(options.fields.size()) {
    writer_.emplace(path, options.table, sqlColumns(options.fields, SqlTypes::sqliteFile, options.distinctKeys), existing);
    values_.reserve(columns_);
}

// Takes whole records off the front of `bytes` and leaves the incomplete tail. With two columns,
// a, b and c, each NUL-ended, give the row (a, b) and leave c with its NUL.
void SqliteSink::addRows(std::string_view& bytes) {
    for (;;) {
        values_.clear();
        std::string_view rest = bytes;
        while (values_.size() < columns_) {
            const auto end = rest.find('\0');
            if (end == std::string_view::npos) return;
            values_.push_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        writer_->addRow(values_);
        bytes = rest;
    }
}

// With two columns and c carried over, a block of d and e completes the row (c, d) and carries e.
void SqliteSink::write(std::string_view bytes) {
    if (!carry_.empty()) {
        // Complete the split record first, from as few bytes of the new block as it needs.
        std::size_t ends = static_cast<std::size_t>(std::count(carry_.begin(), carry_.end(), '\0'));
        std::size_t take = 0;
        while (ends < columns_ && take < bytes.size()) {
            if (bytes[take++] == '\0') ++ends;
        }
        carry_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // The block ended inside the same record, and all of it is now in the carry.
        if (ends < columns_) return;
        std::string_view whole = carry_;
        addRows(whole);
        // Cleared only after the row is added, because its values point into this string.
        carry_.clear();
    }
    addRows(bytes);
    carry_.assign(bytes);
}

void SqliteSink::finish() {
    // Thrown before the commit, so the transaction is still open for abandon() or the destructor
    // to undo.
    if (!carry_.empty()) throw OutputError("a record was cut short");
    writer_->commit();
}

// The writer's destructor does the undoing, which after a commit finds nothing left. No write() or
// finish() may follow.
void SqliteSink::abandon() noexcept { writer_.reset(); }

}  // namespace mimeon::generator
