/*
 * Makes a masked copy of an SQLite database whose input is opened read-only. maskSqlite lists the
 * tables, holds the rules against them and builds a masker for each table before it creates any
 * output. copyAndMask then has SQLite write a full copy, reads rows through the input's connection
 * and updates the copy through a second one. The output is finished only after the copy is
 * committed and closed.
 */
#include "mask/sqlite_copy.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "generator/output/output_file.h"
#include "generator/sql_text.h"
#include "mask/buffered.h"
#include "mask/error.h"
#include "mask/table_masker.h"

namespace mimeon::mask {

namespace {

void appendIdentifier(std::string& out, std::string_view name) {
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Owns one connection. Its statements have to go first, since sqlite3_close refuses while one is
// not finalized; declaring the Database before them gives that order.
class Database {
public:
    Database(const std::string& path, int flags, const std::string& name) : name_(name) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) fail("cannot open it");
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* get() const { return db_; }
    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot change it");
    }
    // Reports the connection's latest error, so call it straight after the call that failed. A
    // failed open still leaves a handle to ask, unless memory for it ran out.
    [[noreturn]] void fail(const char* what) const {
        throw generator::WriteError(name_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }

private:
    sqlite3* db_ = nullptr;
    std::string name_;
};

class Statement {
public:
    Statement(const Database& db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &s_, nullptr) != SQLITE_OK) {
            throw MaskError(std::string("SQLite refused ") + sql.substr(0, 80) + ": " + sqlite3_errmsg(db.get()));
        }
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return s_; }
    // The next row: true, false at the end.
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        db_.fail("cannot read or write it");
    }
    // SQLITE_TRANSIENT has SQLite take its own copy, so the caller may reuse the buffer at once. A
    // null `text` binds SQL NULL; an empty string needs a non-null pointer.
    void bind(int i, const char* text, std::size_t size) { sqlite3_bind_text(s_, i, text, static_cast<int>(size), SQLITE_TRANSIENT); }
    const char* text(int column) const { return reinterpret_cast<const char*>(sqlite3_column_text(s_, column)); }

private:
    const Database& db_;
    sqlite3_stmt* s_ = nullptr;
};

struct Table {
    std::string name;
    std::vector<std::string> columns;
};

std::vector<Table> tablesOf(const Database& db) {
    std::vector<Table> tables;
    // A bare _ in LIKE matches any character. Escaped, it limits the exclusion to SQLite's own
    // sqlite_ names, so a table called sqlitedata is still listed.
    Statement list(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    while (list.step()) tables.push_back({list.text(0), {}});
    for (Table& t : tables) {
        Statement columns(db, "SELECT name FROM pragma_table_info(?1)");
        columns.bind(1, t.name.data(), t.name.size());
        while (columns.step()) t.columns.emplace_back(columns.text(0));
    }
    return tables;
}

// Copies the input into `temporary` and masks the copy's cells, in one transaction.
void copyAndMask(const Database& in, const std::vector<Table>& tables, const std::vector<std::unique_ptr<const TableMasker>>& maskers,
                 const std::string& temporary, const std::string& output) {
    std::string vacuum = "VACUUM INTO ";
    generator::appendSqlString(vacuum, temporary);
    if (sqlite3_exec(in.get(), vacuum.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) in.fail("cannot copy it");
    {
        // The enclosing block closes this connection before the caller's finish() runs. Errors
        // name the output the user asked for, not the temporary file.
        Database out(temporary, SQLITE_OPEN_READWRITE, "'" + output + "'");
        // No journal: a copy that fails is removed whole.
        out.exec("PRAGMA journal_mode = OFF; BEGIN");
        std::vector<Cell> cells;
        std::vector<std::string> texts;
        TableMasker::Output masked;
        for (std::size_t ti = 0; ti < tables.size(); ++ti) {
            const Table& t = tables[ti];
            const TableMasker& masker = *maskers[ti];
            if (!masker.active()) continue;
            std::string select = "SELECT rowid";
            // Result column 0 is the rowid, so the cell of needed()[i] is read from column i + 1
            // below.
            for (std::size_t c : masker.needed()) appendIdentifier(select += ", ", t.columns[c]);
            select += " FROM ";
            appendIdentifier(select, t.name);
            std::string update = "UPDATE ";
            appendIdentifier(update, t.name);
            update += " SET ";
            std::vector<std::size_t> changed;
            for (std::size_t c : masker.needed()) {
                if (!masker.masked(c)) continue;
                if (!changed.empty()) update += ", ";
                appendIdentifier(update, t.columns[c]);
                // ?1 is the rowid, so masked columns count from ?2, and the binds below have to
                // use the same i + 2. If email is the only masked column of users, this builds
                // UPDATE "users" SET "email" = ?2 WHERE rowid = CAST(?1 AS INTEGER).
                update += " = ?" + std::to_string(changed.size() + 2);
                changed.push_back(c);
            }
            update += " WHERE rowid = CAST(?1 AS INTEGER)";
            std::unique_ptr<Statement> rows;
            try {
                rows = std::make_unique<Statement>(in, select);
            } catch (const MaskError&) {
                throw MaskError("table " + t.name + " has no rowid (WITHOUT ROWID); this build does not mask such tables");
            }
            Statement write(out, update);
            cells.assign(t.columns.size(), Cell{});
            texts.assign(t.columns.size(), std::string{});
            std::uint64_t row = 0;
            while (rows->step()) {
                ++row;
                const std::string rowid = rows->text(0);
                for (std::size_t i = 0; i < masker.needed().size(); ++i) {
                    const std::size_t c = masker.needed()[i];
                    const char* text = rows->text(static_cast<int>(i + 1));
                    cells[c].null = text == nullptr;
                    // SQLite's text pointer does not outlive the next step, so the text is copied.
                    // The cell only views that copy and is set again for each row, as the
                    // assignment may move the buffer.
                    texts[c] = text ? text : "";
                    cells[c].text = texts[c];
                }
                masker.maskRow(cells, row, masked);
                // A statement that has been stepped refuses new bindings until it is reset.
                sqlite3_reset(write.get());
                write.bind(1, rowid.data(), rowid.size());
                for (std::size_t i = 0; i < changed.size(); ++i) {
                    const std::string_view text = masked.text(changed[i]);
                    if (masked.null(changed[i])) write.bind(static_cast<int>(i + 2), nullptr, 0);
                    else if (text.empty()) write.bind(static_cast<int>(i + 2), texts[changed[i]].data(), texts[changed[i]].size());
                    else write.bind(static_cast<int>(i + 2), text.data(), text.size());
                }
                // An UPDATE yields no rows, so the result says nothing; a value that breaks a
                // UNIQUE or CHECK constraint throws here and ends the run.
                write.step();
            }
        }
        out.exec("COMMIT");
    }
}

}  // namespace

void maskSqlite(const std::string& input, const std::string& output, const MaskContext& context, const StreamOptions& options) {
    Database in(input, SQLITE_OPEN_READONLY, "'" + input + "'");
    const std::vector<Table> tables = tablesOf(in);
    // A misspelled table or column stops the run here, before anything is written.
    for (const Rule& r : context.rules.rules) {
        const auto t = std::find_if(tables.begin(), tables.end(), [&](const Table& t) {
            return context.rules.namesTable(r.table, t.name) || r.table == "main." + t.name;
        });
        if (t == tables.end()) throw MaskError("rules line " + std::to_string(r.line) + ": the database has no table " + r.table);
        if (std::find(t->columns.begin(), t->columns.end(), r.column) == t->columns.end()) {
            throw MaskError("rules line " + std::to_string(r.line) + ": table " + r.table + " has no column " + r.column);
        }
    }
    std::vector<std::unique_ptr<const TableMasker>> maskers;
    // Maskers are kept in the order of `tables`, because copyAndMask pairs the two by index.
    for (const Table& t : tables) {
        checkUnruled(t.name, t.columns, context.rules, options);
        maskers.push_back(std::make_unique<const TableMasker>(context, t.name, t.columns));
    }

    // The copy is the output file's temporary (the generator's file renamed into place): empty
    // until VACUUM INTO fills it, removed if anything below fails or a stop comes, flushed and
    // renamed into place by finish().
    generator::FileSink file(output);
    try {
        copyAndMask(in, tables, maskers, file.writingPath(), output);
        file.finish();
    } catch (...) {
        // copyAndMask has unwound by now, so its connection to the temporary file is already
        // closed.
        file.abandon();
        throw;
    }
}

}  // namespace mimeon::mask
