#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "fill/plan.h"
#include "generator/sink.h"

// Writing a plan's rows: one SQL script (COPY blocks, parents first, in one transaction) or one
// CSV file per table. Every byte depends on the plan, the seed and the shard alone: any number
// of threads gives the same bytes.

namespace mimeon::fill {

// sql: one script; csv: a file per table with a header row; copy: each table's rows in COPY's
// text format, a sink per table opened just before its rows and finished just after (a COPY
// into a database, table by table).
enum class Format : std::uint8_t { sql, csv, copy };

struct WriteOptions {
    Format format = Format::sql;
    std::uint64_t shard = 0, shards = 1;  // shard I of N: the I-th of N contiguous slices of every table
    unsigned threads = 1;
    std::uint64_t blockRows = 4096;
    bool scriptPerTable = false;  // sql: one script per table (each its own transaction), not one in all
};

// Where bytes go: for SQL one sink (asked with an empty name; with scriptPerTable one per table,
// asked with the table's name), for CSV and COPY one per table
// (asked with the table's name). For SQL and CSV every sink is opened before the first row and
// finished after the last, so a failure or a stop leaves none of them complete.
using OpenSink = std::function<std::unique_ptr<generator::Sink>(const std::string& table)>;

void writeFill(const Plan& plan, const WriteOptions& options, const OpenSink& open);

// `COPY "t" (a, b) FROM stdin`: the statement that the table's rows in COPY's text format follow.
std::string copyStatement(const PlannedTable& table);
// The statements that set each serial column's sequence past its rows (after a load).
std::string sequenceStatements(const Plan& plan);
std::string sequenceStatements(const PlannedTable& table);

// The rows [first, last) of a table of `rows` that shard I of N writes.
std::pair<std::uint64_t, std::uint64_t> shardRows(std::uint64_t rows, std::uint64_t shard, std::uint64_t shards);

// An identifier as SQL may name it: "users", "\"Order\"", sales."Line items".
std::string quotedName(std::string_view name);
// The same always in double quotes, whole (a dot inside it too); a text as an SQL literal.
std::string doubleQuoted(std::string_view name);
std::string sqlLiteral(std::string_view text);

}  // namespace mimeon::fill
