/*
 * Builds a SQLite database from a plan: the planned tables become CREATE TABLE statements, and
 * their rows then go in through one prepared INSERT per table, inside a single transaction. Worker
 * threads make the rows as blocks of bytes, which are decoded and inserted in row order. All of
 * this happens in a temporary file beside the target. Only once the database has closed without
 * error is that file given its attributes, synced and renamed over the target; an earlier failure
 * removes it.
 */
#include "fill/sqlite_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "fill/comparisons.h"
#include "fill/ordered.h"
#include "fill/rows.h"
#include "generator/output/output_file.h"

namespace mimeon::fill {

namespace {

const auto quoted = doubleQuoted;
const auto literal = sqlLiteral;

std::string list(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + quoted(n);
    return out;
}

// Cells other than booleans are bound as their text, so the affinity is what turns "42" into the
// integer 42 on storage. Arrays are tested first because '{1,2}' must stay text whatever its
// element type.
const char* affinity(const Column& column) {
    if (column.array) return "TEXT";
    switch (column.type) {
    case Type::smallint:
    case Type::integer:
    case Type::bigint:
    case Type::boolean: return "INTEGER";
    case Type::numeric: return "NUMERIC";
    case Type::real:
    case Type::doublePrecision: return "REAL";
    default: return "TEXT";
    }
}

std::string number(long double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12Lg", v);
    return text;
}

// The CHECKs SQLite can hold as they were: lists, number ranges, length bounds.
std::string checks(const Column& column) {
    // The clauses are joined with AND: bounds 1 and 10 on qty give "qty" >= 1 AND "qty" <= 10.
    // Nullable columns need no extra clause, since a CHECK that evaluates to NULL passes. With no
    // clause the result is empty and the caller writes no CHECK.
    std::vector<std::string> parts;
    const std::string name = quoted(column.name);
    // An array's cell is the whole '{a,b}' text, which would match no single label.
    if (!column.choices.empty() && !column.array) {
        std::string in;
        for (const std::string& v : column.choices) in += (in.empty() ? "" : ", ") + literal(v);
        parts.push_back(name + " IN (" + in + ")");
    }
    // Dates and timestamps stay out: their bounds are in seconds since 1970, while the column
    // holds text.
    const bool numeric = column.type == Type::smallint || column.type == Type::integer || column.type == Type::bigint ||
                         column.type == Type::numeric || column.type == Type::real || column.type == Type::doublePrecision;
    if (numeric && !column.array) {
        // Whole numbers arrive with inclusive bounds (x > 5 is read as 6, written >= 6), so the
        // strict form serves the fractional types.
        if (column.range.low) parts.push_back(name + (column.range.lowOpen ? " > " : " >= ") + number(*column.range.low));
        if (column.range.high) parts.push_back(name + (column.range.highOpen ? " < " : " <= ") + number(*column.range.high));
    }
    if (column.lengthRange.low) parts.push_back("length(" + name + ")" + (column.lengthRange.lowOpen ? " > " : " >= ") + number(*column.lengthRange.low));
    if (column.lengthRange.high) parts.push_back("length(" + name + ")" + (column.lengthRange.highOpen ? " < " : " <= ") + number(*column.lengthRange.high));
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " AND ") + p;
    return out;
}

// Owns the connection and the current INSERT. Errors name the path the user asked for, not the
// temporary file actually open.
class Database {
public:
    explicit Database(const std::string& path, const std::string& shown) : shown_(shown) {
        const int code = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code != SQLITE_OK) fail(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // After close() both pointers are null and nothing is left to do; on an exception this does
    // the closing, ignoring its result.
    ~Database() {
        sqlite3_finalize(insert_);
        if (db_) sqlite3_close(db_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs several statements separated by semicolons, stopping at the first that fails, so a
    // whole schema can go in one call.
    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }
    void prepare(const std::string& sql) {
        sqlite3_finalize(insert_);
        // Cleared at once, so that the destructor cannot finalize the old statement again.
        insert_ = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }
    // One row; a failed constraint names the table and the row.
    void insert(const Cells& cells, const std::vector<bool>& booleans, const std::string& table, std::uint64_t row) {
        for (std::size_t i = 0; i < cells.text.size(); ++i) {
            const std::string& text = cells.text[i];
            // A boolean is stored as 1 for exactly "true" and as 0 for other text, matching its
            // INTEGER column.
            const char* value = cells.null[i] ? nullptr : booleans[i] ? (text == "true" ? "1" : "0") : text.c_str();
            const int length = cells.null[i] || booleans[i] ? -1 : static_cast<int>(text.size());
            // SQLITE_STATIC makes no copy: the cells must stay unchanged until the step below has
            // run. Parameters count from 1, hence i + 1.
            if (sqlite3_bind_text(insert_, static_cast<int>(i + 1), value, length, SQLITE_STATIC) != SQLITE_OK) fail(sqlite3_errmsg(db_));
        }
        // Rows count from 0 here and from 1 in the message.
        if (sqlite3_step(insert_) != SQLITE_DONE) fail(std::string(sqlite3_errmsg(db_)) + " (table " + table + ", row " + std::to_string(row + 1) + ")");
        sqlite3_reset(insert_);
    }
    // Unlike the destructor, reports a failed close. db_ is cleared before that, so unwinding does
    // not close it twice, and the message has to come from the code alone.
    void close() {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        const int code = sqlite3_close(db_);
        db_ = nullptr;
        if (code != SQLITE_OK) fail(sqlite3_errstr(code));
    }
    [[noreturn]] void fail(const std::string& why) const { throw generator::OutputError("cannot write '" + shown_ + "': " + why); }

private:
    std::string shown_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

}  // namespace

std::string sqliteSchema(const Plan& plan) {
    std::string out;
    for (const PlannedTable& p : plan.tables) {
        const Table& table = *p.table;
        std::vector<std::string> lines;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const Column& column = table.columns[c];
            if (p.choices[c].kind == Kind::generated) continue;  // SQLite has no way to compute it as PostgreSQL would
            std::string line = quoted(column.name) + " " + affinity(column);
            if (column.notNull) line += " NOT NULL";
            const std::string check = checks(column);
            if (!check.empty()) line += " CHECK (" + check + ")";
            lines.push_back(line);
        }
        // Table constraints must follow all the columns in SQLite. A primary key on one INTEGER
        // column becomes the table's rowid.
        for (const UniqueKey& key : table.keys) lines.push_back(std::string(key.primary ? "PRIMARY KEY (" : "UNIQUE (") + list(key.columns) + ")");
        // Comparisons of two columns: numbers compare as numbers, dates and times as their texts
        // (the same order); intervals' texts ("10 days" before "2 days") do not.
        for (const Comparison& comparison : table.comparisons) {
            for (const std::string& name : {comparison.left, comparison.right}) {
                if (table.column(name)->type == Type::interval)
                    throw SchemaError(placeOf(table, comparison.line) + "table " + table.name + ", column " + name + ": " + comparisonClause(comparison) +
                                      " on intervals cannot be kept in a SQLite file");
            }
            lines.push_back("CHECK (" + comparisonText(comparison) + ")");
        }
        // Relies on parentColumns being filled in, as checkReferences does; an empty list would
        // print as (), which SQLite rejects.
        for (const ForeignKey& key : table.foreignKeys)
            lines.push_back("FOREIGN KEY (" + list(key.columns) + ") REFERENCES " + quoted(key.parent) + " (" + list(key.parentColumns) + ")");
        // The name is quoted whole, so "sales.orders" is one table name with a dot in it, not a
        // table in a schema.
        out += "CREATE TABLE " + quoted(table.name) + " (\n";
        for (std::size_t i = 0; i < lines.size(); ++i) out += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
        out += ");\n";
    }
    return out;
}

void writeSqlite(const Plan& plan, const WriteOptions& options, const std::string& path) {
    std::optional<generator::RemoveOnStop> removeOnStop;
    const std::string target = generator::replacedPath(path);
    // Beside the target, so the final rename stays within one file system. The descriptor is
    // closed because SQLite opens the file by its path.
    const generator::TemporaryFile temporary = generator::createTemporaryBeside(target, removeOnStop);
    ::close(temporary.fd);
    // Declared outside the database's scope, so on an exception the connection closes before the
    // file is unlinked.
    struct Remove {
        const std::string& path;
        bool kept = false;
        ~Remove() {
            if (!kept) ::unlink(path.c_str());
        }
    } remove{temporary.path};
    std::vector<std::unique_ptr<TableRows>> tables;
    // Table t is constructed while the vector holds just the tables before it.
    for (std::size_t t = 0; t < plan.tables.size(); ++t) tables.push_back(std::make_unique<TableRows>(plan, t, tables));
    {
        Database db(temporary.path, path);
        // Nothing to undo or protect in a file that a failed run throws away.
        db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; PRAGMA foreign_keys=ON");
        // Foreign keys are on and not deferred, so each INSERT is checked at once: a parent's rows
        // must come before those that refer to them, in the plan's order.
        db.exec(sqliteSchema(plan));
        db.exec("BEGIN");
        for (const auto& rows : tables) {
            const PlannedTable& p = rows->planned();
            std::string columns, marks;
            std::vector<bool> booleans;
            for (std::size_t c : rows->written()) {
                columns += (columns.empty() ? "" : ", ") + quoted(p.table->columns[c].name);
                marks += marks.empty() ? "?" : ", ?";
                // Parallel to the cells of a row. An array of booleans keeps its text.
                booleans.push_back(p.table->columns[c].type == Type::boolean && !p.table->columns[c].array);
            }
            db.prepare("INSERT INTO " + quoted(p.table->name) + " (" + columns + ") VALUES (" + marks + ")");
            const auto slice = shardRows(rows->rows(), options.shard, options.shards);
            const std::uint64_t first = slice.first, last = slice.second;
            const std::uint64_t block = options.blockRows;
            // Rows made on the workers, block by block, and inserted here in order.
            const std::uint64_t from = first;
            // Starts at the shard's first row, so messages give the row's number in the whole
            // table. Only the inserting side advances it; the workers count from `from`.
            std::uint64_t row = first;
            inOrder(
                (last - first + block - 1) / block, options.threads,
                [&](std::uint64_t b, std::string& bytes) {
                    // A block's rows as cells, NUL-separated with a flag byte for NULL.
                    thread_local Cells cells;
                    // With rows 0 to 250 and blocks of 100 there are (250 + 99) / 100 = 3 blocks,
                    // and the last runs from 200 to min(250, 300) = 250.
                    const std::uint64_t start = from + b * block, end = std::min(last, start + block);
                    for (std::uint64_t r = start; r < end; ++r) {
                        rows->row(r, cells);
                        for (std::size_t i = 0; i < cells.text.size(); ++i) {
                            bytes += cells.null[i] ? '\1' : '\0';
                            // The format needs texts without a NUL byte, which PostgreSQL text
                            // cannot hold either.
                            bytes += cells.text[i];
                            bytes += '\0';
                        }
                    }
                },
                [&](const std::string& bytes) {
                    Cells cells;
                    cells.text.resize(rows->written().size());
                    cells.null.resize(rows->written().size());
                    std::size_t at = 0;
                    while (at < bytes.size()) {
                        for (std::size_t i = 0; i < cells.text.size(); ++i) {
                            cells.null[i] = bytes[at] == '\1';
                            // The search skips the flag byte, itself NUL for a cell that is not
                            // NULL. For flag, "42", NUL at 0, end is 3, the text is the 2 bytes
                            // from 1, and the next cell starts at 4.
                            const std::size_t end = bytes.find('\0', at + 1);
                            cells.text[i].assign(bytes, at + 1, end - at - 1);
                            at = end + 1;
                        }
                        db.insert(cells, booleans, p.table->name, row++);
                    }
                });
        }
        db.exec("COMMIT");
        db.close();
    }
    // Reopened only for a descriptor: with synchronous=OFF SQLite has not synced the file, so the
    // fsync here must put its contents on disk before the rename.
    const int fd = ::open(temporary.path.c_str(), O_RDONLY | O_CLOEXEC);
    int applied = fd < 0 ? errno : generator::applyAttributes(fd, temporary.attributes);
    if (applied == 0 && ::fsync(fd) != 0) applied = errno;
    if (applied != 0) {
        const int error = applied;
        if (fd >= 0) ::close(fd);
        throw generator::OutputError("cannot write '" + path + "': " + std::strerror(error));
    }
    ::close(fd);
    // The rename replaces the target in one step, so a reader finds either the old file or the
    // complete new one.
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) throw generator::OutputError("cannot write '" + path + "': " + std::strerror(errno));
    // The temporary name is gone after the rename, so there is nothing left to unlink.
    remove.kept = true;
    generator::syncDirectoryOf(target);
}

}  // namespace mimeon::fill
