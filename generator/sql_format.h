#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/format.h"
#include "generator/record.h"

namespace mimeon::generator {

// A column of the table the database formats create: zip and phone are text, so leading digits and
// the phone's punctuation survive; birth_date is a DATE, id a BIGINT, uuid a UUID in the sql text
// (PostgreSQL's type; SQLite keeps the name and stores the values as text) and TEXT in a SQLite file.
struct SqlColumn {
    std::string name;
    std::string type;  // "TEXT", "DATE", "BIGINT", "INTEGER", "UUID"
    std::string_view constraint = {};  // after NOT NULL: "PRIMARY KEY", "UNIQUE" or none
};
enum class SqlTypes : std::uint8_t { sqlText, sqliteFile };
// With distinctKeys (FormatOptions::distinctKeys), id is the PRIMARY KEY and uuid, email and
// username are UNIQUE.
std::vector<SqlColumn> sqlColumns(const std::vector<Field>& fields, SqlTypes types = SqlTypes::sqlText, bool distinctKeys = false);

// "CREATE TABLE IF NOT EXISTS people (first_name TEXT NOT NULL, ...)", without the semicolon. The
// table name must be one that tableNameProblem() takes.
std::string createTableSql(std::string_view table, const std::vector<SqlColumn>& columns);

// How many records one INSERT statement of the sql format holds, and how many one transaction does.
// Measured with sqlite3 reading the output: longer INSERTs parse more slowly, and more transactions
// cost a sync each (PostgreSQL loads these sizes at the same speed as larger ones).
inline constexpr std::uint64_t sqlInsertRecords = 1000;
inline constexpr std::uint64_t sqlTransactionRecords = 10 * sqlInsertRecords;

// The sql format is standard SQL that PostgreSQL and SQLite both run unchanged (its layout in
// generator/layout.cc); its statements depend only on a record's position, so shards join up
// exactly. The sqlite format's records are the rows a SQLite sink reads: each field's text and a
// NUL byte.

}  // namespace mimeon::generator
