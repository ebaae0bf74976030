#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/format.h"
#include "generator/output/output_file.h"
#include "generator/output/stop_cleanup.h"
#include "generator/sink.h"
#include "generator/sql_format.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mimeon::generator {

// Rows into one table of a SQLite database file, through prepared statements in one transaction; the
// file is the old one or a complete new one, whatever happens.
//
// A new file (no file at `path`, or ExistingFile::replace) is built in a temporary file beside `path` with no
// rollback journal and no syncs (journal_mode=OFF, synchronous=OFF, locking_mode=EXCLUSIVE: nothing of
// it needs undoing or protecting, since a failed run throws it away) and is synced once and renamed into
// place by commit(). An existing file is appended to in place, in one transaction under the file's own
// journal mode and syncs, if its table has exactly these columns (or it has no such table yet);
// otherwise the constructor refuses before changing anything. A failure rolls the transaction back,
// so the file is as it was; so does a stop noted by deferStop() while the transaction is open, after
// which addRow() or commit() throws StopRequested.
// What a run does with a SQLite file that is there already: adds its rows to it, or starts it afresh
// (--replace).
enum class ExistingFile : std::uint8_t { appendTo, replace };

class SqliteWriter {
public:
    // Throws OutputError.
    SqliteWriter(const std::string& path, const std::string& table, std::vector<SqlColumn> columns, ExistingFile existing);
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    // One row, a value per column in the order given. Throws OutputError.
    void addRow(std::span<const std::string_view> values);
    void commit();

private:
    void openNew();
    void openExisting();
    void exec(const char* sql);
    [[noreturn]] void fail(std::string_view what);
    [[noreturn]] void failCode(int code);
    [[noreturn]] void failOpening(int code);  // an existing file that SQLite cannot read as a database
    void commitOrThrow();
    void abandon() noexcept;
    void stopIfRequested();

    std::string path_;    // as given, for messages
    std::string target_;  // what a new file replaces
    std::string table_;
    std::vector<SqlColumn> columns_;
    bool inPlace_ = false;
    bool replace_ = false;
    std::string writing_;
    FileAttributes attributes_;
    TemporaryLock lock_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    bool inTransaction_ = false;
    std::optional<RemoveOnStop> removeOnStop_;
    std::optional<DeferStop> deferStop_;
};

// The bytes of the sqlite format (each field's text and a NUL byte) into a SqliteWriter: a run's
// records in one table of the file at `path`; finish() commits them, abandon() leaves the old file.
class SqliteSink final : public Sink {
public:
    SqliteSink(const std::string& path, const FormatOptions& options, ExistingFile existing);  // throws OutputError
    void write(std::string_view bytes) override;
    void finish() override;
    void abandon() noexcept override;

private:
    void addRows(std::string_view& bytes);

    std::optional<SqliteWriter> writer_;
    std::size_t columns_;
    std::vector<std::string_view> values_;
    std::string carry_;  // a record split between two writes
};

}  // namespace mimeon::generator
