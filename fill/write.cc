/*
 * Turns a plan into bytes for its sinks: one SQL script, a script per table, CSV files, or bare
 * COPY text. writeFill cuts each table's share of rows into blocks numbered in one sequence across
 * the tables; one callback fills a block with rows, and the other takes finished blocks and writes
 * them to the right sink. Table heads and tails are written from that second side as the block
 * numbers pass from one table to the next. The quoting and escaping helpers work in place on the
 * end of the output buffer. Sinks not brought to the end of a successful run are abandoned.
 */
#include "fill/write.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "fill/ordered.h"
#include "fill/rows.h"

namespace mimeon::fill {

namespace {

__extension__ using u128 = unsigned __int128;

// PostgreSQL's reserved key words that are likely column or table names.
constexpr std::array<std::string_view, 40> reserved{
    "all",     "analyse",  "analyze", "and",   "any",     "array",  "as",     "asc",        "both",    "case",
    "cast",    "check",    "collate", "column", "constraint", "create", "default", "desc", "distinct", "do",
    "else",    "end",      "except",  "false", "for",     "foreign", "from",  "grant",      "group",   "having",
    "in",      "limit",    "not",     "null",  "order",   "primary", "references", "select", "table", "user"};

std::string quotedPart(std::string_view name) {
    // Only lower-case letters, digits and underscores, not starting with a digit, may go unquoted:
    // PostgreSQL folds unquoted names to lower case, so Order has to be written "Order" to keep
    // its capital. An empty name is quoted too.
    const bool plain = !name.empty() && (name[0] == '_' || (name[0] >= 'a' && name[0] <= 'z')) &&
                       std::all_of(name.begin(), name.end(), [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }) &&
                       std::find(reserved.begin(), reserved.end(), name) == reserved.end() && name != "when" && name != "where" &&
                       name != "with" && name != "window" && name != "to" && name != "then" && name != "union" && name != "unique" &&
                       name != "using" && name != "true" && name != "only" && name != "or" && name != "on" && name != "into";
    return plain ? std::string(name) : doubleQuoted(name);
}

// Text between two `quote` characters, each one inside doubled.
std::string between(std::string_view text, char quote) {
    // With a single quote as `quote`, O'Brien becomes 'O''Brien'.
    std::string out(1, quote);
    for (char c : text) {
        if (c == quote) out += quote;
        out += c;
    }
    return out + quote;
}

// COPY's text format: a tab between fields, \N for NULL, backslash escapes.
struct CopySpecials {
    bool is[256] = {};
    constexpr CopySpecials() {
        for (const unsigned char c : {'\\', '\t', '\n', '\r'}) is[c] = true;
    }
};
constexpr CopySpecials copySpecials;

// Escapes the field that runs from `start` to the end of the buffer, leaving earlier fields alone.
// A field with no special character returns after one scan without a resize.
void escapeCopy(Block& out, std::size_t start) {
    const char* at = out.data() + start;
    const char* const end = out.data() + out.size();
    while (at != end && !copySpecials.is[static_cast<unsigned char>(*at)]) ++at;
    if (at == end) return;
    // In place, from the end back: each special one grows by its backslash.
    const std::size_t from = static_cast<std::size_t>(at - out.data());
    const std::size_t size = out.size();
    std::size_t specials = 0;
    for (std::size_t i = from; i < size; ++i) specials += copySpecials.is[static_cast<unsigned char>(out[i])];
    out.resize(size + specials);
    // Read again after the resize, which may have moved the buffer. For a, tab, b the size goes
    // from 3 to 4: b lands at 3, t at 2 and the backslash at 1. `to` stays at or above `i`, so no
    // character is overwritten before it is read, and the text before `from` stays in place.
    char* const text = out.data();
    for (std::size_t i = size, to = size + specials; i-- > from;) {
        const char c = text[i];
        if (!copySpecials.is[static_cast<unsigned char>(c)]) {
            text[--to] = c;
            continue;
        }
        text[--to] = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        text[--to] = '\\';
    }
}

// CSV as PostgreSQL's COPY (FORMAT csv) reads it: an empty field is NULL, a quoted empty one
// an empty text.
struct CsvSpecials {
    bool is[256] = {};
    constexpr CsvSpecials() {
        for (const unsigned char c : {',', '"', '\n', '\r'}) is[c] = true;
    }
};
constexpr CsvSpecials csvSpecials;

template <class Out>
void quoteCsv(Out& out, std::size_t start) {
    // This view is used only before the resize below, which may move the buffer under it. An empty
    // field is quoted so that it reads as an empty text and not as NULL.
    const std::string_view text = std::string_view(out).substr(start);
    // One pass, a table for the specials: whether to quote, and how many quotes to double.
    bool quote = text.empty() || text.front() == ' ' || text.back() == ' ';
    std::size_t quotes = 0;
    for (const char c : text) {
        quote |= csvSpecials.is[static_cast<unsigned char>(c)];
        quotes += c == '"';
    }
    if (!quote) return;
    // In place, from the end back: the closing quote, each quote doubled, the opening one.
    const std::size_t size = out.size();
    // For a"b the size grows from 3 by one doubled quote and two enclosing ones to 6, and the
    // result is "a""b".
    out.resize(size + quotes + 2);
    char* const field = out.data();
    std::size_t to = size + quotes + 2;
    field[--to] = '"';
    for (std::size_t i = size; i-- > start;) {
        field[--to] = field[i];
        if (field[i] == '"') field[--to] = '"';
    }
    field[--to] = '"';
}
void appendCsvField(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out += text;
    quoteCsv(out, start);
}

// Lists the columns in the order of written(). An unquoted list still passes each name through the
// CSV rules, so a name holding a comma remains one header field.
std::string columnList(const TableRows& rows, const char* separator, bool quoted) {
    std::string out;
    for (std::size_t c : rows.written()) {
        if (!out.empty()) out += separator;
        const std::string& name = rows.planned().table->columns[c].name;
        if (quoted) out += quotedPart(name);
        else appendCsvField(out, name);
    }
    return out;
}

// The largest value a serial column can hold after the load, for its sequence.
std::optional<long double> serialMaximum(const PlannedTable& table, std::size_t column) {
    const Choice& choice = table.choices[column];
    if (!table.table->columns[column].serial || table.rows == 0) return std::nullopt;
    if (choice.kind != Kind::serial && choice.kind != Kind::integer) return std::nullopt;
    if (choice.key >= 0) {
        const PlannedKey& key = table.keys[static_cast<std::size_t>(choice.key)];
        // Both cases count up from `low`: with low 1, an identity key over 1000 rows ends at 1000,
        // and a key digit with radix 50 ends at 50. The figures are for the whole table and not
        // for a shard, so each shard computes the same maximum.
        return key.identity ? choice.low + static_cast<long double>(table.rows) - 1 : choice.low + static_cast<long double>(key.radix[choice.digit]) - 1;
    }
    // Outside a key, a plain integer column may hold values up to its `high`, so that bound is
    // used whatever the rows really contain.
    return choice.kind == Kind::serial ? choice.low + static_cast<long double>(table.rows) - 1 : choice.high;
}

}  // namespace

std::string doubleQuoted(std::string_view name) { return between(name, '"'); }
std::string sqlLiteral(std::string_view text) { return between(text, '\''); }

std::string quotedName(std::string_view name) {
    // Only the first dot separates a schema from a name: a.b.c becomes a."b.c", the second part
    // being quoted for its dot.
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return quotedPart(name);
    return quotedPart(name.substr(0, dot)) + "." + quotedPart(name.substr(dot + 1));
}

std::pair<std::uint64_t, std::uint64_t> shardRows(std::uint64_t rows, std::uint64_t shard, std::uint64_t shards) {
    // The product is taken in 128 bits because rows times shards can exceed 64. With 10 rows and 3
    // shards the bounds are 0, 3, 6 and 10, so the slices are [0,3), [3,6) and [6,10): one slice's
    // end is the next one's start, with no gap or overlap. `shards` must not be 0.
    const auto at = [&](std::uint64_t i) { return static_cast<std::uint64_t>(static_cast<u128>(rows) * i / shards); };
    return {at(shard), at(shard + 1)};
}

std::string copyStatement(const PlannedTable& table) {
    std::string columns;
    for (std::size_t c = 0; c < table.table->columns.size(); ++c) {
        // PostgreSQL does not accept a generated column in COPY's column list. The fields of the
        // rows that follow must match this list in number and order.
        if (table.choices[c].kind == Kind::generated) continue;
        columns += (columns.empty() ? "" : ", ") + quotedPart(table.table->columns[c].name);
    }
    return "COPY " + quotedName(table.table->name) + " (" + columns + ") FROM stdin";
}

std::string sequenceStatements(const PlannedTable& table) {
    std::string out;
    for (std::size_t c = 0; c < table.table->columns.size(); ++c) {
        const auto maximum = serialMaximum(table, c);
        // A sequence starts at 1 by default and setval refuses a value below its minimum, so such
        // columns are left out. After setval to 1000, the next value handed out is 1001.
        if (!maximum || *maximum < 1) continue;
        char value[64];
        std::snprintf(value, sizeof value, "%.0Lf", *maximum);
        // pg_get_serial_sequence parses its first argument as an identifier, so the table name is
        // quoted as one inside the literal. The second argument is taken exactly as it stands, so
        // the column name gets no identifier quotes.
        out += "SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(" + sqlLiteral(quotedName(table.table->name)) + ", " +
               sqlLiteral(table.table->columns[c].name) + "), " + value + ");\n";
    }
    return out;
}

std::string sequenceStatements(const Plan& plan) {
    std::string out;
    for (const PlannedTable& table : plan.tables) out += sequenceStatements(table);
    return out;
}

void writeFill(const Plan& plan, const WriteOptions& options, const OpenSink& open) {
    std::vector<std::unique_ptr<TableRows>> tables;
    // Each TableRows is handed the vector holding the tables before it, so the plan's order must
    // be kept here.
    for (std::size_t t = 0; t < plan.tables.size(); ++t) tables.push_back(std::make_unique<TableRows>(plan, t, tables));
    std::vector<std::unique_ptr<generator::Sink>> sinks;
    // Abandons the opened sinks when an exception leaves writeFill before `finished` is set. It is
    // declared after `sinks` and so is destroyed while they still exist.
    struct Abandon {
        std::vector<std::unique_ptr<generator::Sink>>& sinks;
        bool finished = false;
        ~Abandon() {
            if (!finished) {
                for (auto& sink : sinks) {
                    if (sink) sink->abandon();
                }
            }
        }
    } abandon{sinks};
    const bool sql = options.format == Format::sql;
    const bool inTurn = options.format == Format::copy;
    const bool scripts = sql && options.scriptPerTable;
    const std::string head = "-- Made by mimeon fill, seed " + std::to_string(plan.seed) +
                             (options.shards > 1 ? ", shard " + std::to_string(options.shard + 1) + "/" + std::to_string(options.shards) : std::string()) +
                             (scripts ? ": one table's rows.\n" : ": tables parents first.\n") + "SET client_encoding = 'UTF8';\nBEGIN;\n";
    // A single script opens one sink, while CSV and per-table scripts open all of theirs here.
    // COPY opens none yet; begin() does that as each table's turn comes.
    if (sql && !scripts) {
        sinks.push_back(open(""));
        sinks[0]->write(head);
    } else if (!inTurn) {
        for (const auto& rows : tables) {
            sinks.push_back(open(rows->planned().table->name));
            if (scripts) sinks.back()->write(head);
        }
    }
    // Every table's blocks in one run, parents first: the workers go on to the next table's
    // rows while the last of one are still being made. A table's head is written before its first
    // block, its tail after its last (an empty table's both at once, when a later one begins).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> slices;
    std::vector<std::uint64_t> firstBlock{0};  // of each table, and the count in all after them
    for (const auto& rows : tables) {
        slices.push_back(shardRows(rows->rows(), options.shard, options.shards));
        // Rounds up to whole blocks. With 4096 rows a block, slices of 10000, 0 and 5000 rows take
        // 3, 0 and 2 blocks, and firstBlock becomes 0, 3, 3, 5. blockRows must not be 0.
        firstBlock.push_back(firstBlock.back() + (slices.back().second - slices.back().first + options.blockRows - 1) / options.blockRows);
    }
    const auto sinkOf = [&](std::size_t t) -> generator::Sink& { return *sinks[sql && !scripts ? 0 : inTurn ? sinks.size() - 1 : t]; };
    const auto begin = [&](std::size_t t) {
        const TableRows& rows = *tables[t];
        if (inTurn) sinks.push_back(open(rows.planned().table->name));
        generator::Sink& sink = sinkOf(t);
        // An empty slice gets no COPY statement, and end() makes the same test before writing the
        // terminator; the two must agree. A CSV file gets its header row even when it has no rows.
        if (sql && slices[t].first != slices[t].second) {
            std::string statement(1, '\n');
            statement += copyStatement(rows.planned());
            statement += ";\n";
            sink.write(statement);
        } else if (!sql && !inTurn) {
            sink.write(columnList(rows, ",", false) + "\n");
        }
    };
    const auto end = [&](std::size_t t) {
        generator::Sink& sink = sinkOf(t);
        if (sql && slices[t].first != slices[t].second) sink.write("\\.\n");
        if (scripts) {
            // Each script whole: its table's rows, its sequences, its commit.
            std::string tail(1, '\n');
            tail += sequenceStatements(tables[t]->planned());
            tail += "COMMIT;\n";
            sink.write(tail);
        }
        // In COPY mode a table's sink is finished before the next one is opened, so the last sink
        // in the list is always the current one.
        if (inTurn) sink.finish();
    };
    std::size_t current = 0;  // the table whose head is written and whose tail is not
    if (!tables.empty()) begin(0);
    // Ends the tables before t and begins each up to t.
    const auto reach = [&](std::size_t t) {
        for (; current < t; ++current) {
            end(current);
            if (current + 1 < tables.size()) begin(current + 1);
        }
    };
    const auto tableOf = [&](std::uint64_t block) {
        // Finds the last table whose first block is not after `block`. With firstBlock 0, 3, 3, 5,
        // block 3 belongs to table 2, passing over the empty table 1 that shares its start.
        return static_cast<std::size_t>(std::upper_bound(firstBlock.begin(), firstBlock.end(), block) - firstBlock.begin()) - 1;
    };
    const bool csv = options.format == Format::csv;
    std::uint64_t written = 0;  // blocks taken so far
    inOrder<Block>(
        firstBlock.back(), options.threads,
        [&](std::uint64_t block, Block& bytes) {
            // This callback only reads the tables, slices and block numbers; `current`, `written`
            // and the sinks belong to the writing callback. In the example above, block 4 is table
            // 2's second: it starts 4096 rows into the slice and is cut at row 5000.
            const std::size_t t = tableOf(block);
            const std::uint64_t from = slices[t].first + (block - firstBlock[t]) * options.blockRows;
            const std::uint64_t to = std::min(slices[t].second, from + options.blockRows);
            tables[t]->appendRows(from, to, bytes, csv ? ',' : '\t', csv ? "" : "\\N", csv ? quoteCsv<Block> : escapeCopy,
                                  csv ? TableRows::Escaping::csv : TableRows::Escaping::copy);
        },
        [&](const Block& bytes) {
            // Counting the blocks stands in for their numbers, so this relies on being called once
            // per block, in order and not concurrently. reach() writes the heads and tails due
            // before this block's bytes.
            reach(tableOf(written++));
            sinkOf(current).write(bytes);
        });
    if (!tables.empty()) {
        // Begins and ends the tables that no block reached, such as empty ones at the end of the
        // plan, or all of them when there are no blocks, and then closes the last table.
        reach(tables.size() - 1);
        end(tables.size() - 1);
    }
    if (sql && !scripts) {
        std::string tail(1, '\n');
        // The sequences are set after the last COPY and before COMMIT, so rows and sequences take
        // effect together.
        tail += sequenceStatements(plan);
        tail += "COMMIT;\n";
        sinks[0]->write(tail);
    }
    if (!inTurn) {
        // Finishing waits until all the bytes of all the sinks are written; COPY sinks were
        // already finished one by one in end().
        for (auto& sink : sinks) sink->finish();
    }
    // Set only after the last finish(), so a failure while finishing still abandons the sinks.
    abandon.finished = true;
}

}  // namespace mimeon::fill
