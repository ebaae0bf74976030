#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A database schema as `mimeon fill` needs it: the tables, their columns' types and the
// constraints the rows must keep. Read from PostgreSQL DDL by PostgreSQL's own parser
// (libpg-query); what the reader cannot honour it refuses, never leaves out.

namespace mimeon::fill {

// Something in the schema (or the plan asked of it) that cannot be honoured: one line naming
// the table, the column and the clause.
class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Type : std::uint8_t {
    smallint, integer, bigint, numeric, real, doublePrecision, boolean,
    text, varchar, character, date, timestamp, timestamptz, time, uuid, json, jsonb, tsvector, bytea, inet, interval,
};
std::string_view typeName(Type type);

// A bound of a number or a text's length from a CHECK: `value >= low`, `value < high`...
// Dates and timestamps are bounded in seconds since 1970-01-01 00:00:00 UTC.
struct Range {
    std::optional<long double> low, high;  // inclusive once read (x > 5 on integers is x >= 6)
    bool lowOpen = false, highOpen = false;  // strict, for the types that are not whole numbers
};

struct Column {
    std::string name;
    Type type = Type::text;
    int length = 0;               // varchar(n), char(n); 0: unlimited
    int precision = 0, scale = 0; // numeric(p, s); precision 0: unconstrained
    bool notNull = false;
    bool hasDefault = false;
    bool serial = false;          // serial types, identity columns, a DEFAULT nextval(...)
    bool generated = false;       // GENERATED ALWAYS AS (...) STORED: the database computes it
    bool array = false;           // an array of the type: '{a,b}'
    std::string enumType;         // the enum's name, if the type is one
    std::vector<std::string> choices;  // an enum's labels or a CHECK's IN list
    Range range;                  // from CHECKs on the value
    Range lengthRange;            // from CHECKs on length(column)
    int line = 0;                 // in the schema text, for messages
};

struct ForeignKey {
    std::vector<std::string> columns;
    std::string parent;
    std::vector<std::string> parentColumns;  // empty: the parent's primary key
    int line = 0;
};

// A CHECK comparing two columns of a row, as written: `left op right` (`ends_at > starts_at`),
// op one of <, <=, >, >=, <> (!= read as <>). It holds where either side is NULL.
struct Comparison {
    std::string left, op, right;
    int line = 0;
};

struct UniqueKey {
    std::vector<std::string> columns;
    bool primary = false;
    int line = 0;
};

struct Table {
    std::string name;  // as the output names it: "orders", or "sales.orders" outside public
    std::vector<Column> columns;
    std::vector<UniqueKey> keys;  // the primary key first, if any
    std::vector<ForeignKey> foreignKeys;
    std::vector<Comparison> comparisons;  // CHECKs between two columns, named as written
    int line = 0;
    std::string file;  // the schema's, for messages
    // A partitioned table (PARTITION BY): its rows go through it into its partitions, which are
    // not filled themselves; the partition key's values are kept within the partitions' bounds.
    std::string partitionKey;
    char partitionStrategy = 0;  // 'r', 'l' or 'h'
    std::vector<std::pair<std::optional<long double>, std::optional<long double>>> partitionRanges;  // [from, to)
    std::vector<std::string> partitionValues;
    bool defaultPartition = false;
    bool partition = false;  // a partition of another table: left out of the plan, its references the parent's
    std::string partitionOf;

    const Column* column(std::string_view name) const;
    Column* column(std::string_view name);
};

struct Schema {
    std::vector<Table> tables;  // in the order of the schema text

    const Table* table(std::string_view name) const;
    Table* table(std::string_view name);
};

// Seconds since 1970-01-01 00:00:00 UTC of "2022-01-31", "2022-01-31 13:45:00", with an offset
// ("+01", "-05:30") where `zoned`; nothing if the text is not one.
std::optional<long double> secondsOf(std::string_view text, bool zoned);

// Every reference names a table of the schema and its PRIMARY KEY or a UNIQUE key (the primary
// key filled in where none is named); throws SchemaError naming the first that does not.
void checkReferences(Schema& schema);
// "schema.sql:12: " (no line where it is 0): where a message about the table points.
std::string placeOf(const Table& table, int line);

// Reads PostgreSQL DDL (CREATE TABLE, TYPE ... AS ENUM, DOMAIN, SEQUENCE, ALTER TABLE ... ADD
// CONSTRAINT, CREATE UNIQUE INDEX); views, functions, triggers, rules, grants, comments and
// settings are left alone. `file` names the text in messages. Throws SchemaError.
Schema readPostgresSchema(std::string_view sql, std::string_view file);

}  // namespace mimeon::fill
