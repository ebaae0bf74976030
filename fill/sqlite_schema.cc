/*
 * Builds a Schema from an existing SQLite file by asking SQLite itself, with one query for each
 * aspect of a table. readSqliteSchema opens a read-only Database, lists the tables, and for each
 * one queries its columns, foreign keys and indexes, turning the text rows into columns, unique
 * keys and references. Columns must come first, because the primary key step looks its column up
 * in the table being filled. checkReferences runs last, over the whole set. Refused constructs and
 * SQLite errors alike end the read with a SchemaError, so no partial Schema is returned.
 */
#include "fill/sqlite_schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace mimeon::fill {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

// A query's rows, every value as text (NULL as nullopt).
class Database {
public:
    explicit Database(const std::string& path) : path_(path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail();
    }
    ~Database() {
        if (db_) sqlite3_close(db_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    using Row = std::vector<std::optional<std::string>>;
    // Runs one query to its end and returns the rows as a vector, so the nested queries in
    // readSqliteSchema start with no outer statement still open. `parameter` fills the single `?`;
    // when it is empty nothing is bound.
    std::vector<Row> rows(const char* sql, const std::string& parameter = {}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) fail();
        // Finalizes the statement on each way out, including a throw from fail(), which has
        // already copied SQLite's message into the exception by then.
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } finalize{statement};
        if (!parameter.empty() && sqlite3_bind_text(statement, 1, parameter.c_str(), static_cast<int>(parameter.size()), SQLITE_TRANSIENT) != SQLITE_OK) fail();
        std::vector<Row> out;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < 16; ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                if (!text && i >= columns(sql)) break;
                row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text)) : std::nullopt);
            }
            out.push_back(std::move(row));
        }
        if (code != SQLITE_DONE) fail();
        return out;
    }

private:
    // The result columns of the queries below: counted by their commas (none has one inside).
    static int columns(const char* sql) {
        // "SELECT name, sql FROM ..." holds one comma before " FROM ", so the count is 2. A new
        // query must keep the upper-case keywords with their spaces and have no comma inside a
        // column expression, or rows() would take the wrong number of fields.
        const std::string_view text(sql);
        const std::size_t from = text.find("SELECT ") + 7, to = text.find(" FROM ");
        return 1 + static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to), ','));
    }
    [[noreturn]] void fail() const {
        // The message comes from the connection when there is one; SQLite leaves the handle null
        // only when it could not allocate it.
        throw SchemaError(path_ + ": cannot read the SQLite database: " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }

    std::string path_;
    sqlite3* db_ = nullptr;
};

// A declared type by SQLite's affinity rules, with the names that say more (DATE, BOOLEAN, UUID).
void applyType(Column& column, const std::string& declared) {
    const std::string type = upper(declared);
    const auto has = [&](const char* word) { return type.find(word) != std::string::npos; };
    std::vector<long> mods;
    // Collects the numbers after the first parenthesis: DECIMAL(10, 2) gives 10 and 2. Parsing
    // stops where strtol consumes nothing, so VARCHAR(MAX) gives no numbers and is read like a
    // plain VARCHAR.
    if (const std::size_t open = type.find('('); open != std::string::npos) {
        const char* at = type.c_str() + open + 1;
        char* end = nullptr;
        for (long v = std::strtol(at, &end, 10); end != at; v = std::strtol(at, &end, 10)) {
            mods.push_back(v);
            at = end;
            while (*at == ' ' || *at == ',') ++at;
        }
    }
    // The order of the tests matters, as they look for a word anywhere in the type. INT goes
    // first, as in SQLite's own rules, and DATETIME and TIMESTAMP must be tried before DATE and
    // TIME, which they contain.
    if (has("INT")) column.type = Type::bigint;
    else if (has("BOOL")) column.type = Type::boolean;
    else if (has("UUID")) column.type = Type::uuid;
    else if (has("JSON")) column.type = Type::json;
    else if (has("CHAR") || has("CLOB") || has("TEXT")) {
        // VARCHAR(40) becomes a varchar of length 40, while a type with no number, such as TEXT,
        // has no length limit.
        column.type = mods.empty() ? Type::text : Type::varchar;
        if (!mods.empty() && mods[0] > 0) column.length = static_cast<int>(mods[0]);
    } else if (has("BLOB") || type.empty()) column.type = Type::bytea;
    else if (has("REAL") || has("FLOA") || has("DOUB")) column.type = Type::doublePrecision;
    else if (has("DATETIME") || has("TIMESTAMP")) column.type = Type::timestamp;
    else if (has("DATE")) column.type = Type::date;
    else if (has("TIME")) column.type = Type::time;
    else {
        column.type = Type::numeric;
        // DECIMAL(10,2) gets precision 10 and scale 2, and DECIMAL(10) gets scale 0, as does a
        // scale that is negative or above the precision. A precision outside 1 to 38 is ignored,
        // leaving a numeric without limits.
        if (!mods.empty() && mods[0] > 0 && mods[0] <= 38) {
            column.precision = static_cast<int>(mods[0]);
            column.scale = mods.size() > 1 && mods[1] >= 0 && mods[1] <= mods[0] ? static_cast<int>(mods[1]) : 0;
        }
    }
}

// Whether a CREATE TABLE's text holds a CHECK (outside quotes).
bool hasCheck(const std::string& sql) {
    // The closing character being waited for, or 0 outside quotes. A doubled quote inside a
    // literal needs no case of its own: the first closes the literal and the second opens it again
    // at once.
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            quote = c == '[' ? ']' : c;
            continue;
        }
        const auto word = [](char x) { return (x >= 'A' && x <= 'Z') || (x >= 'a' && x <= 'z') || (x >= '0' && x <= '9') || x == '_'; };
        // CHECK counts only as a whole word in either case, so a column named checked or recheck
        // does not match.
        if (upper(sql.substr(i, 5)) == "CHECK" && (i == 0 || !word(sql[i - 1])) && (i + 5 >= sql.size() || !word(sql[i + 5]))) return true;
    }
    return false;
}

}  // namespace

// The length 16 is given explicitly because the signature ends in a NUL, which a view made from
// the bare literal would leave out. Input shorter than 16 bytes compares unequal.
bool isSqliteDatabase(std::string_view bytes) { return bytes.substr(0, 16) == std::string_view("SQLite format 3\0", 16); }

Schema readSqliteSchema(const std::string& path) {
    Database db(path);
    Schema schema;
    for (const auto& row : db.rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")) {
        Table table;
        table.name = row[0].value_or("");
        table.file = path;
        const std::string where = path + ": table " + table.name;
        if (hasCheck(row[1].value_or(""))) throw SchemaError(where + ": CHECK constraints of a SQLite schema not supported");
        std::vector<std::pair<int, std::string>> primary;
        for (const auto& c : db.rows("SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?)", table.name)) {
            Column column;
            column.name = c[0].value_or("");
            applyType(column, c[1].value_or(""));
            column.notNull = c[2].value_or("0") != "0";
            column.hasDefault = c[3].has_value();
            // table_xinfo reports 2 in `hidden` for a virtual generated column and 3 for a stored
            // one.
            column.generated = c[5].value_or("0") == "2" || c[5].value_or("0") == "3";
            if (c[5].value_or("0") == "1") continue;  // a virtual table's hidden column
            const int pk = std::atoi(c[4].value_or("0").c_str());
            if (pk > 0) primary.emplace_back(pk, column.name);
            table.columns.push_back(column);
        }
        // pk is 0 outside the key and otherwise the column's place in it, counted from 1. For
        // columns a, b with PRIMARY KEY (b, a) the pairs are (2, a) and (1, b), and sorting
        // restores the key's order b, a.
        std::sort(primary.begin(), primary.end());
        if (!primary.empty()) {
            UniqueKey key{{}, true, 0};
            for (const auto& [order, name] : primary) key.columns.push_back(name);
            // An INTEGER PRIMARY KEY is the rowid: 1, 2, 3... as SQLite would number it.
            if (key.columns.size() == 1) {
                Column& only = *table.column(key.columns[0]);
                if (only.type == Type::bigint) only.serial = only.hasDefault = true;
                only.notNull = true;
            }
            table.keys.push_back(key);
        }
        std::map<int, ForeignKey> references;
        for (const auto& f : db.rows("SELECT id, seq, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?)", table.name)) {
            // A foreign key over several columns comes as one row per column sharing an id, so the
            // rows are gathered by that id.
            ForeignKey& key = references[std::atoi(f[0].value_or("0").c_str())];
            key.parent = f[2].value_or("");
            key.columns.push_back(f[3].value_or(""));
            // `to` is NULL when the REFERENCES clause names no parent columns; parentColumns then
            // stays empty, which the size check below lets through.
            if (f[4]) key.parentColumns.push_back(*f[4]);
        }
        for (auto& [id, key] : references) {
            if (!key.parentColumns.empty() && key.parentColumns.size() != key.columns.size())
                throw SchemaError(where + ", column " + key.columns[0] + ": a FOREIGN KEY naming only some parent columns");
            table.foreignKeys.push_back(key);
        }
        for (const auto& index : db.rows("SELECT name, \"unique\", origin FROM pragma_index_list(?)", table.name)) {
            // Skips indexes that are not unique, and the one SQLite makes for a primary key, which
            // was already added from the columns' pk numbers.
            if (index[1].value_or("0") != "1" || index[2].value_or("") == "pk") continue;
            UniqueKey key{{}, false, 0};
            for (const auto& part : db.rows("SELECT name, cid FROM pragma_index_info(?)", index[0].value_or(""))) {
                // index_info gives a NULL name where the indexed term is not a named column.
                if (!part[0]) throw SchemaError(where + ": UNIQUE index " + index[0].value_or("") + " on an expression not supported");
                key.columns.push_back(*part[0]);
            }
            table.keys.push_back(key);
        }
        schema.tables.push_back(std::move(table));
    }
    if (schema.tables.empty()) throw SchemaError(path + ": the SQLite database has no tables");
    // Runs only after the loop, since a table may refer to one that is listed later.
    checkReferences(schema);
    return schema;
}

}  // namespace mimeon::fill
