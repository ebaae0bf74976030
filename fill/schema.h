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
    text, varchar, character, date, timestamp, timestamptz, time, uuid, json, jsonb,
};
std::string_view typeName(Type type);

// A bound of a number or a text's length from a CHECK: `value >= low`, `value < high`...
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
    int line = 0;
    std::string file;  // the schema's, for messages

    const Column* column(std::string_view name) const;
    Column* column(std::string_view name);
};

struct Schema {
    std::vector<Table> tables;  // in the order of the schema text

    const Table* table(std::string_view name) const;
    Table* table(std::string_view name);
};

// Reads PostgreSQL DDL (CREATE TABLE, TYPE ... AS ENUM, DOMAIN, SEQUENCE, ALTER TABLE ... ADD
// CONSTRAINT, CREATE UNIQUE INDEX); views, functions, triggers, rules, grants, comments and
// settings are left alone. `file` names the text in messages. Throws SchemaError.
Schema readPostgresSchema(std::string_view sql, std::string_view file);

}  // namespace mimeon::fill
