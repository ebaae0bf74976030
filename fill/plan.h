#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fill/people.h"
#include "fill/schema.h"

// What `mimeon fill` makes of a schema: for every table its count and, for every column, how
// its value of row r is computed from (seed, table, r) alone. A foreign key's value is the
// parent's key at a computed parent row; a UNIQUE or PRIMARY KEY's columns are the digits of a
// keyed permutation of the row number, so they never repeat and nothing is remembered.

namespace mimeon::fill {

__extension__ using Size128 = unsigned __int128;

// Rows per table when neither --rows nor a recipe gives a count.
inline constexpr std::uint64_t defaultRows = 1000;

enum class Kind : std::uint8_t {
    serial,      // low + r: 1, 2, 3... (a single-column integer primary key, serial and identity columns)
    foreignKey,  // the parent's referenced column at the picked parent row
    personal,    // a field of the row's person
    fullName,    // "Bill Harris", the row's person's
    integer,     // low to high
    decimal,     // low to high in units of 10^-scale
    floating,    // low to high
    boolean,
    date,        // days low to high since 1970-01-01
    timestamp,   // seconds low to high since 1970-01-01 00:00:00
    time,        // seconds of the day
    choice,      // one of the column's choices
    text,        // words, of lengths low to high
    uuid,
    json,
    bytes,       // 8 to 32 bytes, as hex: \\x0a1b...
    after,       // a date or timestamp later than the parent row's (the recipe's `after`)
    generated,   // left to the database (GENERATED ALWAYS AS ... STORED): not written
    inet,        // an address of 10.0.0.0/8: 10.0.0.0 + low to high
    interval,    // low to high seconds, as "2 days 03:04:05"
};

enum class Distribution : std::uint8_t { uniform, normal, zipf };

// One of the other columns of its row that a column is drawn from, by a CHECK comparing the two
// (`ends_at > starts_at`): the other's value, in this column's units, is a bound of this one's.
struct Above {
    std::size_t column = 0;  // the other column, drawn first
    bool strict = false;     // this > other (else this >= other)
    bool differs = false;    // this <> other: that one value left out
    std::int64_t times = 1, per = 1;  // the other's units in this column's: * times / per
};

struct Choice {
    Kind kind = Kind::text;
    long double low = 0, high = 0;
    int scale = 0;
    Distribution distribution = Distribution::uniform;
    double spread = 0;      // normal: the standard deviation; zipf: the exponent
    double nullShare = 0;   // of rows whose value is NULL
    PersonField field{};    // personal
    std::size_t foreignKey = 0, position = 0;  // foreignKey: which of the table's, and which column of it
    // From a unique key: the key (index into Planned::keys) and the digit of it this column is.
    int key = -1;
    std::size_t digit = 0;
    bool timeZone = false;  // timestamp with time zone
    std::size_t parentColumn = 0;  // after: the parent's date or timestamp, through foreignKey
    // Drawn from the row's values of other columns (their CHECKs comparing them with this one):
    // from the highest of them on, to `ceiling`, and for dates and times at most `reach` units
    // past it; within low..high where they are NULL.
    std::vector<Above> from;
    long double reach = 0;
    long double ceiling = 0;  // the highest it may be where drawn from another (low..high without)
    std::string why;        // for --explain: what chose it
};

// Children per parent row, from a recipe's `CHILD per PARENT LOW..HIGH`: parent p has
// LOW + pick(word of p) children, the child rows of each parent contiguous, so child r's parent
// is found from the counts' running sums (kept for every 64th parent) without a table of them.
struct Grouping {
    std::uint64_t low = 0, high = 0;
    Distribution distribution = Distribution::uniform;
    double spread = 0;
    std::uint64_t key = 0;
    std::vector<std::uint64_t> starts;  // the first child of parents 0, 64, 128...
    std::uint64_t parents = 0, total = 0;

    std::uint64_t childrenOf(std::uint64_t parent) const;
    // Child r's parent row and which of its children r is (from 0).
    std::pair<std::uint64_t, std::uint64_t> parentOf(std::uint64_t r) const;
};
Grouping makeGrouping(std::uint64_t parents, std::uint64_t low, std::uint64_t high, Distribution distribution, double spread,
                      std::uint64_t key);

struct PlannedKey {
    std::vector<std::size_t> columns;  // into the table's columns
    std::vector<std::uint64_t> radix;  // of each digit (a foreign key's columns share one)
    std::vector<int> digitOf;          // of each column above
    bool identity = false;             // a single serial column: digit = row, no permutation
    bool grouped = false;              // (a grouped reference, its children's number): digits of the grouping
    Size128 size = 0;        // the product of the radixes
};

struct PlannedForeignKey {
    std::size_t parent = 0;                   // into Plan::tables
    std::vector<std::size_t> columns;         // the child's
    std::vector<std::size_t> parentColumns;   // the parent's, in the same order
    bool self = false;                        // the table's own (an employee's manager): earlier rows only
    int key = -1;                             // the unique key whose digit picks the parent row, else -1
    std::size_t digit = 0;
    Distribution distribution = Distribution::uniform;
    double spread = 0;
    double nullShare = 0;
    std::optional<Grouping> grouping;  // children per parent row, from the recipe
};

struct PlannedTable {
    const Table* table = nullptr;
    std::uint64_t rows = 0;
    std::vector<Choice> choices;  // one per column
    std::vector<PlannedKey> keys;
    std::vector<PlannedForeignKey> foreignKeys;
    bool person = false;  // some column is personal
};

struct Plan {
    Schema schema;
    std::vector<PlannedTable> tables;  // parents before children
    std::uint64_t seed = 0;
};

// A column's choice in a recipe or --rows: the overrides the plan is made with.
struct ColumnOverride {
    std::optional<Kind> kind;
    std::optional<long double> low, high;
    std::optional<Distribution> distribution;
    double spread = 0;
    std::optional<double> nullShare;
    std::optional<std::pair<std::string, std::string>> after;  // a parent table's date or timestamp column
};
struct ChildrenPerParent {
    std::string parent;
    std::uint64_t low = 0, high = 0;
    Distribution distribution = Distribution::uniform;
    double spread = 0;
};
struct Overrides {
    std::map<std::string, std::uint64_t> rows;  // by table
    std::map<std::pair<std::string, std::string>, ColumnOverride> columns;  // by (table, column)
    std::map<std::string, ChildrenPerParent> perParent;  // by child table
};

// The plan of a schema; throws SchemaError for what cannot be honoured (a table or column the
// overrides name that the schema lacks, a key with fewer values than rows, a cycle of keys).
Plan makePlan(Schema schema, const Overrides& overrides, std::uint64_t seed);

// --explain: every table in the order written, its count and each column's choice.
std::string explainPlan(const Plan& plan);

}  // namespace mimeon::fill
