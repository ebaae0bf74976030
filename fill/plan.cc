/*
 * Decides, before a row is made, how each column of each table gets its values, and throws
 * SchemaError for what cannot be kept. makePlan works in passes that read what earlier ones left:
 * each column's own choice, foreign keys, children per parent, dates after a parent's, unique
 * keys, comparisons, then the order of the tables and the last checks of references. Until the end
 * the planned tables and their references are indexed as in the schema; then they are moved into
 * the order of writing and the references renumbered. explainPlan prints such a finished plan and
 * relies on the new numbers.
 */
#include "fill/plan.h"

#include "dataset/civil_date.h"
#include "fill/comparisons.h"
#include "fill/draw.h"
#include "fill/people.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace mimeon::fill {

namespace {

__extension__ using u128 = unsigned __int128;
// A key's number of distinct values is a product over its columns and soon leaves 64 bits. Past
// this limit the product is cut, which changes no answer, as it is far above a 64-bit count of
// rows.
constexpr u128 sizeLimit = u128{1} << 120;

std::string where(const Table& table, const Column* column = nullptr) {
    return "table " + table.name + (column ? ", column " + column->name : std::string());
}
// Marked noreturn so that a function may end in it without a value, as capacityOf does. The place
// given is the column's line where there is a column, else the table's.
[[noreturn]] void refuse(const Table& table, const Column* column, const std::string& clause) {
    throw SchemaError(placeOf(table, column ? column->line : table.line) + where(table, column) + ": " + clause);
}

// std::to_string takes no 128-bit number. The digits come out last one first, so each goes in at
// the front.
std::string decimal(u128 value) {
    if (value == 0) return "0";
    std::string digits;
    while (value != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return digits;
}

// 10^n, without libm (the program maps none).
long double tenTo(int n) {
    long double v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

bool textType(Type type) { return type == Type::text || type == Type::varchar || type == Type::character || type == Type::tsvector; }
bool integerType(Type type) { return type == Type::smallint || type == Type::integer || type == Type::bigint; }

// Bounds are long double because a 64-bit mantissa, as on x86, holds 9223372036854775807 exactly,
// where a double would round it up to 2^63. The lowest value of a type is -typeMax(type) - 1, for
// example -32768 for smallint.
long double typeMax(Type type) {
    switch (type) {
    case Type::smallint: return 32767;
    case Type::integer: return 2147483647.0L;
    default: return 9223372036854775807.0L;
    }
}

// The window of dates and times a column gets without a recipe: ten years to the end of 2024.
const long long windowFirstDay = dataset::daysFromCivil({2015, 1, 1});
const long long windowLastDay = dataset::daysFromCivil({2024, 12, 31});

// A word anywhere in the name counts, so "Customers" and "app_user" match, and so does
// "membership". It decides only whether a column called "name" holds a person's name or plain
// words.
bool looksPersonTable(const std::string& name) {
    static const char* const words[] = {"user", "customer", "employee", "person", "people", "staff", "member", "author",
                                        "actor", "client", "patient", "student", "contact", "account", "owner"};
    std::string lowerName;
    for (char c : name) lowerName += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return lowerName.find(w) != std::string::npos; });
}

// Whole numbers a CHECK range leaves: ceil of the low bound (or one past it when strict).
void integerBounds(const Column& column, Choice& choice, long double scale, long double defaultLow, long double defaultHigh,
                   long double hardLow, long double hardHigh, const Table& table) {
    // The defaults and hard limits come in the units of the choice, the CHECK's bounds in those of
    // the column; scale turns the second into the first, such as 100 for two digits after the
    // point.
    long double low = defaultLow, high = defaultHigh;
    const Range& range = column.range;
    if (range.low) {
        const long double v = *range.low * scale;
        // With scale 100, `> 0` starts at 1 unit, which is 0.01, and `>= 0` at 0. With scale 1,
        // both `> 2.5` and `>= 2.5` start at 3.
        low = range.lowOpen ? std::floor(v) + 1 : std::ceil(v);
        // With a low bound alone the default window keeps its width and moves up if it must: `>=
        // 5000` with defaults 1 to 1000 gives 5000 to 5999, where the plain default high would lie
        // below the low bound.
        if (!range.high) high = std::max(high, low + defaultHigh - defaultLow);
    }
    if (range.high) {
        const long double v = *range.high * scale;
        high = range.highOpen ? std::ceil(v) - 1 : std::floor(v);
        // The same downwards: `<= -5` with defaults 1 to 1000 gives -1004 to -5.
        if (!range.low) low = std::min(low, high - (defaultHigh - defaultLow));
    }
    // The hard limits come last, so a CHECK wider than the type is cut to it, and one wholly
    // outside the type ends with low above high and is refused.
    low = std::max(low, hardLow);
    high = std::min(high, hardHigh);
    if (low > high) refuse(table, &column, "CHECK leaves no value of its type");
    // Draws span at most 2^62 values: every one of them is still the column's.
    high = std::min(high, low + 4611686018427387904.0L);
    choice.low = low;
    choice.high = high;
}

// The first rule that fits wins: generated, a list of values, a person's field by name, a full
// name, and last the type. A text column "state" with a CHECK list therefore draws from the list
// and not from a person. low and high are in the units of the kind: an index into the list, days
// for a date, seconds for a timestamp, smallest units for a number.
Choice chooseByType(const Table& table, const Column& column) {
    Choice choice;
    if (column.generated) {
        choice.kind = Kind::generated;
        choice.why = "GENERATED: computed by the database";
        return choice;
    }
    if (!column.choices.empty()) {
        choice.kind = Kind::choice;
        // The draw is an index, so the bounds are inclusive positions: three values give 0 to 2.
        choice.high = static_cast<long double>(column.choices.size() - 1);
        choice.why = column.enumType.empty() ? "CHECK list" : "enum " + column.enumType;
        return choice;
    }
    const std::optional<PersonField> field = column.array ? std::nullopt : personFieldFor(column.name);
    if (field) {
        const PersonField f = *field;
        // The name alone is not enough, the column must also be able to hold the field. An age
        // with a CHECK range is drawn as a plain integer instead, since the range is then kept by
        // the draw, and a text that must be longer than one character is not taken from a person,
        // whose texts have whatever length they have.
        const bool fits = f == PersonField::birthDate ? (column.type == Type::date || column.type == Type::timestamp || column.type == Type::timestamptz || textType(column.type))
                          : f == PersonField::age ? integerType(column.type) && !column.range.low && !column.range.high
                          : f == PersonField::latitude || f == PersonField::longitude
                              ? column.type == Type::numeric || column.type == Type::real || column.type == Type::doublePrecision || textType(column.type)
                              : textType(column.type) && column.lengthRange.low.value_or(0) <= 1;
        if (fits) {
            choice.kind = Kind::personal;
            choice.field = f;
            choice.why = "person's " + std::string(personFieldName(f));
            return choice;
        }
    }
    std::string lowerName;
    for (char c : column.name) lowerName += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // "name" is taken as a person's only in a table that looks like one of people; in a table
    // "products" the same column falls through to words.
    if (!column.array && textType(column.type) && (lowerName == "name" || lowerName == "full_name" || lowerName == "fullname") && looksPersonTable(table.name) &&
        column.lengthRange.low.value_or(0) <= 1) {
        choice.kind = Kind::fullName;
        choice.why = "person's full name";
        return choice;
    }
    const auto named = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return lowerName.find(w) != std::string::npos; });
    };
    switch (column.type) {
    case Type::smallint:
    case Type::integer:
    case Type::bigint: {
        choice.kind = Kind::integer;
        long double low = 1, high = 1000;
        // The first word that matches sets the default window, and low stays 1 for quantities.
        // These are defaults only: integerBounds lets a CHECK move or narrow them.
        if (named({"quantity", "qty"})) high = 10;
        else if (named({"year"})) low = 1950, high = 2024;
        else if (named({"count", "number", "num"})) low = 0, high = 100;
        integerBounds(column, choice, 1, low, high, -typeMax(column.type) - 1, typeMax(column.type), table);
        choice.why = column.range.low || column.range.high ? "CHECK range" : "by type";
        return choice;
    }
    case Type::numeric:
    case Type::real:
    case Type::doublePrecision: {
        choice.kind = column.type == Type::numeric ? Kind::decimal : Kind::floating;
        // numeric without a precision gets 2 digits after the point, the floating types 4. From
        // here on low and high count units of that last digit.
        choice.scale = column.type == Type::numeric ? (column.precision ? column.scale : 2) : 4;
        // A value is drawn as a whole number of its smallest units, which must fit in 64 bits: at most
        // 18 digits after the point, and at most 10^18 - 1 units in all (numeric(30,2) up to 10^16).
        if (choice.scale > 18) refuse(table, &column, "type numeric with a scale above 18 not supported");
        const long double unit = tenTo(choice.scale);
        // The largest value in units: numeric(5,2) gives 10^5 - 1 = 99999, that is 999.99. The
        // default high of 1000 would be 100000 units, one too many, so it is lowered to the same
        // 99999.
        const long double max = column.type == Type::numeric && column.precision ? tenTo(std::min(column.precision, 18)) - 1 : 1e15L * unit;
        integerBounds(column, choice, unit, 0, std::min(1000 * unit, max), -max, max, table);
        choice.why = column.range.low || column.range.high ? "CHECK range" : "by type";
        return choice;
    }
    case Type::boolean:
        choice.kind = Kind::boolean;
        choice.high = 1;
        choice.why = "by type";
        return choice;
    case Type::date:
        choice.kind = Kind::date;
        // The CHECK's bounds are in seconds and the choice's in days, hence the scale. A low bound
        // at noon of day 0 is 43200 seconds, or 0.5, and rounds up to day 1, so no date before the
        // bound is drawn.
        integerBounds(column, choice, 1.0L / 86400, static_cast<long double>(windowFirstDay), static_cast<long double>(windowLastDay),
                      -2000000, 2000000, table);
        choice.why = column.range.low || column.range.high ? "CHECK or partition range" : "";
        return choice;
    case Type::timestamp:
    case Type::timestamptz:
        choice.kind = Kind::timestamp;
        choice.timeZone = column.type == Type::timestamptz;
        // 86399 is the last second of a day, so the window includes the whole of its last day.
        integerBounds(column, choice, 1, static_cast<long double>(windowFirstDay) * 86400, static_cast<long double>(windowLastDay) * 86400 + 86399,
                      -2000000.0L * 86400, 2000000.0L * 86400, table);
        choice.why = column.range.low || column.range.high ? "CHECK or partition range" : "";
        return choice;
    case Type::time:
        choice.kind = Kind::time;
        choice.high = 86399;
        choice.why = "any second of the day";
        // Leaves the switch and does not return, so that a CHECK range on a time column is refused
        // below: the window here is the whole day and takes no range into account.
        break;
    case Type::uuid:
        choice.kind = Kind::uuid;
        choice.why = "version 4 layout, none repeated";
        return choice;
    case Type::inet:
        choice.kind = Kind::inet;
        // 2^24 - 1, the 24 bits left free after the leading 10.
        choice.high = 16777215;
        choice.why = "a private address (10.0.0.0/8)";
        return choice;
    case Type::interval:
        choice.kind = Kind::interval;
        choice.high = 30 * 86400 - 1;
        choice.why = "up to 30 days, to the second";
        return choice;
    case Type::bytea:
        choice.kind = Kind::bytes;
        choice.why = "8 to 32 bytes";
        return choice;
    case Type::json:
    case Type::jsonb:
        choice.kind = Kind::json;
        choice.why = "a small object";
        return choice;
    case Type::text:
    case Type::varchar:
    case Type::character:
    case Type::tsvector: {
        choice.kind = Kind::text;
        // The column's own length goes before the name: a "description" of varchar(80) has at most
        // 80 characters, one of type text 200, and another text column 40.
        const long double longest = column.length ? column.length : named({"description", "comment", "note", "body", "bio"}) ? 200 : 40;
        // A length bound that excludes its end moves by one: `length > 3` starts at 4. At least 1
        // is kept, so the text is not planned empty.
        choice.low = std::max<long double>(column.lengthRange.low.value_or(1) + (column.lengthRange.lowOpen ? 1 : 0), 1);
        choice.high = std::min<long double>(longest, column.lengthRange.high.value_or(longest) - (column.lengthRange.highOpen ? 1 : 0));
        // The database pads a shorter value of character(n) with blanks, so the text is planned at
        // the full length: character(5) without a CHECK gives 5 to 5.
        if (column.type == Type::character && column.length) choice.low = std::max<long double>(choice.low, column.length);
        if (choice.low > choice.high) refuse(table, &column, "CHECK on length leaves no text");
        choice.why = "words";
        return choice;
    }
    }
    if (column.range.low || column.range.high) refuse(table, &column, "CHECK range on a " + std::string(typeName(column.type)) + " column not supported");
    return choice;
}

// How many values a column can take as a digit of a unique key, and whether that is its own
// bound (a CHECK, an enum, a window: counted whole) or only its type's (filled as far as needed).
struct Capacity {
    u128 values;
    bool bounded;
};
// Besides counting, this changes the choice: it may widen the range or turn a person's field into
// numbered text. It is therefore called for columns of a unique key only, and the kind must be
// read again after it.
Capacity capacityOf(const Table& table, const Column& column, Choice& choice) {
    // Both ends count, so 0 to 2 are 3 values.
    const auto span = [&]() { return static_cast<u128>(choice.high - choice.low + 1); };
    switch (choice.kind) {
    case Kind::serial:
    case Kind::integer:
    case Kind::decimal:
    case Kind::floating:
        // The window chooseByType made up is given up here, as 1 to 1000 would allow a key of one
        // such column only 1000 rows. It is kept where the CHECK sets both ends.
        if (!column.range.low || !column.range.high) {
            // Only the type (and perhaps a lower bound) bounds it: counted from 1, 0 for
            // fractions or the CHECK's bound, as far as needed.
            if (!column.range.low) choice.low = choice.kind == Kind::serial || choice.kind == Kind::integer ? 1 : 0;
            // Such a key counts upwards from its low end, and here the CHECK gives none to start
            // from.
            if (column.range.high) refuse(table, &column, "UNIQUE with only an upper bound not supported");
            choice.high = choice.kind == Kind::decimal && column.precision ? tenTo(column.precision) - 1
                          : choice.kind == Kind::serial || choice.kind == Kind::integer ? typeMax(column.type) : 1e15L;
            return {span(), false};
        }
        return {span(), true};
    case Kind::choice:
    case Kind::boolean:
    case Kind::date:
    case Kind::timestamp:
    case Kind::time:
    case Kind::inet:
    case Kind::interval:
        return {span(), true};
    // The 64 bits that appendUuid keeps whole from its first word.
    case Kind::uuid: return {u128{1} << 64, false};
    case Kind::personal:
        if (choice.field == PersonField::email || choice.field == PersonField::username) {
            const std::size_t room = column.length ? static_cast<std::size_t>(column.length) : 60;
            // The number and what always comes with it: "x.x." and "@example.com", or "x_".
            const std::size_t fixed = choice.field == PersonField::email ? 16 : 3;
            if (room <= fixed) refuse(table, &column, "UNIQUE email or user name in " + std::to_string(room) + " characters");
            // What is left of the length holds the number: an email of varchar(20) has 20 - 16 = 4
            // digits, so 10^4 values. 18 digits at most, as 10^18 still fits in 64 bits.
            return {static_cast<u128>(tenTo(static_cast<int>(std::min<std::size_t>(room - fixed, 18)))), false};
        }
        // The other fields of a person, such as a city, repeat from row to row, so in a key they
        // give way to text with a number in it.
        [[fallthrough]];
    case Kind::fullName:
    case Kind::text: {
        // The row's number in the text: "word-123", or the number alone in a short column.
        choice.kind = Kind::text;
        // A choice that was a person's field or full name has set no length of its own, so it
        // takes the default one for text.
        if (choice.high < 1) choice.high = 40;
        return {static_cast<u128>(tenTo(static_cast<int>(std::min<long double>(choice.high, 18)))), false};
    }
    case Kind::json:
    case Kind::bytes:
    case Kind::after:
    case Kind::generated:
    case Kind::foreignKey: break;
    }
    refuse(table, &column, "UNIQUE on a " + std::string(typeName(column.type)) + " column not supported");
}

}  // namespace

// Runs the passes in the order the data needs: each one may refuse the schema or the overrides,
// and none can be moved without checking what it reads from those before it.
Plan makePlan(Schema schema, const Overrides& overrides, std::uint64_t seed) {
    Plan plan;
    // Each PlannedTable points at its Table inside plan.schema, so the schema is moved in before
    // such a pointer is taken and its tables must not be added to or removed while the plan is in
    // use.
    plan.schema = std::move(schema);
    plan.seed = seed;
    const std::vector<Table>& tables = plan.schema.tables;
    // Names in the overrides are checked before the passes start; the later ones look up a named
    // column without testing the result again.
    for (const auto& [name, count] : overrides.rows) {
        if (!plan.schema.table(name)) throw SchemaError("table " + name + ": not in the schema (given a count)");
    }
    for (const auto& [key, override] : overrides.columns) {
        const Table* table = plan.schema.table(key.first);
        if (!table) throw SchemaError("table " + key.first + ": not in the schema");
        if (!table->column(key.second)) refuse(*table, nullptr, "no column " + key.second);
    }
    // A name that is not found gives tables.size(), which callers compare against before they use
    // it as an index.
    const auto indexOfTable = [&](const std::string& name) {
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (tables[i].name == name) return i;
        }
        return tables.size();
    };
    std::vector<PlannedTable> planned(tables.size());
    // Counts and each column's own choice.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        PlannedTable& p = planned[t];
        p.table = &table;
        const auto count = overrides.rows.find(table.name);
        p.rows = count != overrides.rows.end() ? count->second : defaultRows;
        for (const Column& column : table.columns) {
            Choice choice = chooseByType(table, column);
            // Only a serial column without a CHECK range counts 1, 2, 3...; with a range it stays
            // an integer drawn inside it.
            if (column.serial && choice.kind == Kind::integer && !column.range.low && !column.range.high) {
                choice.kind = Kind::serial;
                choice.low = 1;
                choice.high = typeMax(column.type);
                choice.why.clear();
            }
            const auto override = overrides.columns.find({table.name, column.name});
            if (override != overrides.columns.end()) {
                const ColumnOverride& o = override->second;
                // The kind is replaced first, as the range below is accepted or refused by the
                // kind that results.
                if (o.kind) choice.kind = *o.kind;
                if (o.low) {
                    const bool numbers = choice.kind == Kind::integer || choice.kind == Kind::decimal || choice.kind == Kind::floating || choice.kind == Kind::serial;
                    if (!numbers) refuse(table, &column, "a range for a column of " + std::string(typeName(column.type)) + " not supported");
                    // Within what the column's type and CHECK allow.
                    const long double unit = tenTo(choice.scale);
                    // The range is narrowed to whole units: 0.125 to 1.5 at two digits after the
                    // point becomes 13 to 150, that is 0.13 to 1.50.
                    const long double low = std::ceil(*o.low * unit), high = std::floor(*o.high * unit);
                    const Range& check = column.range;
                    // The recipe's range may touch an inclusive bound but not an exclusive one: a
                    // low of 0 passes beside `>= 0` and is refused beside `> 0`. It must lie
                    // inside the CHECK and is not cut to it.
                    const bool belowCheck = check.low && (check.lowOpen ? low <= *check.low * unit : low < *check.low * unit);
                    const bool aboveCheck = check.high && (check.highOpen ? high >= *check.high * unit : high > *check.high * unit);
                    if (low > high || belowCheck || aboveCheck) refuse(table, &column, "the recipe's range is outside the column's CHECK");
                    // Within what the type holds, and at most 2^62 values.
                    const long double most = integerType(column.type)                            ? typeMax(column.type)
                                             : column.type == Type::numeric && column.precision ? tenTo(column.precision) - 1
                                                                                                : 1e15L * unit;
                    // Whole number types reach one further down than up, such as -32768 to 32767,
                    // hence the extra 1.
                    if (low < -most - (integerType(column.type) ? 1 : 0) || high > most || high - low > 4611686018427387904.0L)
                        refuse(table, &column, "the recipe's range is outside what a " + std::string(typeName(column.type)) + " column holds");
                    // A range asks for drawn values, so the column stops counting rows.
                    if (choice.kind == Kind::serial) choice.kind = Kind::integer;
                    choice.low = low;
                    choice.high = high;
                }
                if (o.distribution) {
                    choice.distribution = *o.distribution;
                    choice.spread = o.spread;
                }
                if (o.nullShare) {
                    if (column.notNull && *o.nullShare > 0) refuse(table, &column, "a NULL share for a NOT NULL column");
                    choice.nullShare = *o.nullShare;
                }
                choice.why = "recipe";
            }
            // One choice per column in the table's order: choices[i] belongs to columns[i], and
            // the passes below use one index for both.
            p.choices.push_back(choice);
        }
    }
    // Foreign keys.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        PlannedTable& p = planned[t];
        for (std::size_t f = 0; f < table.foreignKeys.size(); ++f) {
            const ForeignKey& key = table.foreignKeys[f];
            PlannedForeignKey fk;
            fk.parent = indexOfTable(key.parent);
            fk.self = fk.parent == t;
            for (std::size_t i = 0; i < key.columns.size(); ++i) {
                const auto child = static_cast<std::size_t>(table.column(key.columns[i]) - table.columns.data());
                const Column* parentColumn = tables[fk.parent].column(key.parentColumns[i]);
                if (!parentColumn) refuse(table, &table.columns[child], "REFERENCES " + key.parent + "(" + key.parentColumns[i] + "), no such column");
                // A column has one choice, so it can follow one reference only; the kind shows
                // that an earlier foreign key already took it.
                if (p.choices[child].kind == Kind::foreignKey) refuse(table, &table.columns[child], "in two FOREIGN KEYs");
                if (table.columns[child].array) refuse(table, &table.columns[child], "REFERENCES from an array column not supported");
                fk.columns.push_back(child);
                fk.parentColumns.push_back(static_cast<std::size_t>(parentColumn - tables[fk.parent].columns.data()));
                Choice& choice = p.choices[child];
                // Saved before the choice is reset, because the share of NULLs moves to the
                // reference. The rest is dropped, as the column now copies its parent's value and
                // has no range or law of its own.
                const double nullShare = choice.nullShare;
                choice = Choice{};
                choice.kind = Kind::foreignKey;
                choice.foreignKey = f;
                choice.position = i;
                choice.why = "REFERENCES " + key.parent + "(" + key.parentColumns[i] + ")";
                // A reference is NULL as a whole, so its columns share one figure, the largest:
                // 0.1 and 0.3 give 0.3.
                fk.nullShare = std::max(fk.nullShare, nullShare);
                const auto override = overrides.columns.find({table.name, table.columns[child].name});
                // The law likewise moves to the reference, where it picks the parent row. Where
                // several of its columns name one, the last one counts.
                if (override != overrides.columns.end() && override->second.distribution) {
                    fk.distribution = *override->second.distribution;
                    fk.spread = override->second.spread;
                }
            }
            p.foreignKeys.push_back(fk);
        }
    }
    // Children per parent: a child table's count is its parents' children, parents first.
    std::map<std::string, ChildrenPerParent> pending = overrides.perParent;
    for (const auto& [child, per] : pending) {
        const std::size_t t = indexOfTable(child), parent = indexOfTable(per.parent);
        if (t == tables.size()) throw SchemaError("table " + child + ": not in the schema");
        if (parent == tables.size()) throw SchemaError("table " + per.parent + ": not in the schema");
        if (overrides.rows.count(child)) refuse(tables[t], nullptr, "both a count and children per " + per.parent);
    }
    while (!pending.empty()) {
        bool progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const ChildrenPerParent& per = it->second;
            // The parent's own count is still open, so this table waits for a later round. With
            // items per order and orders per customer, the first round passes over items, settles
            // orders and leaves items for the second.
            if (pending.count(per.parent)) {
                ++it;
                continue;
            }
            const std::size_t t = indexOfTable(it->first), parent = indexOfTable(per.parent);
            PlannedForeignKey* grouped = nullptr;
            // The parent must be reached by exactly one reference, or it would be unclear which of
            // them the children are counted along. A reference to the table itself does not count.
            for (PlannedForeignKey& fk : planned[t].foreignKeys) {
                if (fk.parent != parent || fk.self) continue;
                if (grouped) refuse(tables[t], nullptr, "children per " + per.parent + ", which it references more than once");
                grouped = &fk;
            }
            if (!grouped) refuse(tables[t], nullptr, "children per " + per.parent + ", which it does not reference");
            // The grouping already settles how many rows each parent gets, so a law for picking
            // the parent would contradict it.
            if (grouped->distribution != Distribution::uniform) refuse(tables[t], &tables[t].columns[grouped->columns[0]], "both children per parent and a law of its parent rows");
            // Needs the parent's final count, hence the waiting above. The table's name is mixed
            // into the key, so two child tables of the same parent get counts drawn apart from
            // each other.
            grouped->grouping = makeGrouping(planned[parent].rows, per.low, per.high, per.distribution, per.spread,
                                             mix64(seed ^ nameHash(tables[t].name) ^ 0x706572ULL));
            planned[t].rows = grouped->grouping->total;
            it = pending.erase(it);
            progress = true;
        }
        // A full round settled nothing, so each table left waits for another one left, and more
        // rounds would not end.
        if (!progress) throw SchemaError("table " + pending.begin()->first + ": children per parent in a cycle");
    }
    // A date or timestamp after the parent row's.
    for (const auto& [key, override] : overrides.columns) {
        // Runs after the foreign keys, because the parent's value is reached through one of them.
        if (!override.after) continue;
        const std::size_t t = indexOfTable(key.first), parent = indexOfTable(override.after->first);
        const Table& table = tables[t];
        const Column& column = *table.column(key.second);
        const auto c = static_cast<std::size_t>(&column - table.columns.data());
        if (parent == tables.size()) throw SchemaError("table " + override.after->first + ": not in the schema");
        const Column* parentColumn = tables[parent].column(override.after->second);
        if (!parentColumn) refuse(tables[parent], nullptr, "no column " + override.after->second);
        const auto temporal = [](const Column& k) { return !k.array && (k.type == Type::date || k.type == Type::timestamp || k.type == Type::timestamptz); };
        if (!temporal(column) || !temporal(*parentColumn)) refuse(table, &column, "after: both columns must be dates or timestamps");
        // The value will be the parent's plus a distance, which no range of the column's own
        // limits.
        if (column.range.low || column.range.high) refuse(table, &column, "after, beside a CHECK or partition range");
        std::optional<std::size_t> via;
        for (std::size_t f = 0; f < planned[t].foreignKeys.size(); ++f) {
            if (planned[t].foreignKeys[f].parent != parent) continue;
            if (via) refuse(table, &column, "after " + tables[parent].name + ", which it references more than once");
            via = f;
        }
        if (!via) refuse(table, &column, "after " + tables[parent].name + ", which it does not reference");
        if (planned[t].foreignKeys[*via].self) refuse(table, &column, "after a column of the table itself");
        const Kind parentKind = planned[parent].choices[static_cast<std::size_t>(parentColumn - tables[parent].columns.data())].kind;
        // The parent column may itself be set after another. Its choice has become Kind::after or
        // not depending on which of the two this loop meets first, so the override is asked as
        // well and the answer does not hang on that order.
        const bool parentAfter = overrides.columns.count({tables[parent].name, parentColumn->name}) && overrides.columns.at({tables[parent].name, parentColumn->name}).after;
        if (parentKind != Kind::date && parentKind != Kind::timestamp && !parentAfter)
            refuse(table, &column, "after " + tables[parent].name + "." + parentColumn->name + ", which is not drawn as a date or timestamp");
        Choice& choice = planned[t].choices[c];
        // From here on low and high are distances from the parent's value and no longer dates or
        // moments.
        choice.kind = Kind::after;
        choice.foreignKey = *via;
        choice.parentColumn = static_cast<std::size_t>(parentColumn - tables[parent].columns.data());
        choice.timeZone = column.type == Type::timestamptz;
        // One day to thirty after: in days for a date, in seconds for a timestamp.
        choice.low = column.type == Type::date ? 1 : 86400;
        choice.high = column.type == Type::date ? 30 : 30 * 86400;
        choice.why = "after " + tables[parent].name + "." + parentColumn->name + ", by 1 to 30 days";
    }
    // Unique keys: a key that an earlier one's columns already hold unique is kept by it.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        PlannedTable& p = planned[t];
        // The column sets already kept unique, against which each further key is tested.
        std::vector<std::vector<std::size_t>> assigned;
        // Narrow keys first: a column unique by itself keeps every wider key that holds it.
        std::vector<const UniqueKey*> keys;
        for (const UniqueKey& key : table.keys) keys.push_back(&key);
        std::stable_sort(keys.begin(), keys.end(), [](const UniqueKey* a, const UniqueKey* b) { return a->columns.size() < b->columns.size(); });
        // Owns the keys added below. Each has an allocation of its own, so the pointers to them in
        // `keys` stay valid when this vector grows.
        std::vector<std::unique_ptr<UniqueKey>> owned;
        // Counted by index because `keys` can grow inside the loop, which would invalidate
        // iterators over it.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const UniqueKey& key = *keys[k];
            std::vector<std::size_t> columns;
            for (const std::string& name : key.columns) columns.push_back(static_cast<std::size_t>(table.column(name) - table.columns.data()));
            // Once (id) is unique, (id, region) is too, so a key that contains an earlier one
            // whole needs nothing more.
            const bool kept = std::any_of(assigned.begin(), assigned.end(), [&](const std::vector<std::size_t>& earlier) {
                return std::all_of(earlier.begin(), earlier.end(), [&](std::size_t c) { return std::find(columns.begin(), columns.end(), c) != columns.end(); });
            });
            if (kept) continue;
            // A uuid column is unique by itself.
            if (columns.size() == 1 && p.choices[columns[0]].kind == Kind::uuid) {
                assigned.push_back(columns);
                continue;
            }
            const std::string keyText = std::string(key.primary ? "PRIMARY KEY" : "UNIQUE") + " (" + [&] {
                std::string list;
                for (const std::string& n : key.columns) list += (list.empty() ? "" : ", ") + n;
                return list;
            }() + ")";
            for (std::size_t c : columns) {
                // The digits of one key fix a column's value, so it cannot serve a second one:
                // after (a, b), a key (b, c) is refused at b.
                if (p.choices[c].key >= 0) refuse(table, &table.columns[c], keyText + " overlaps another key in part");
            }
            // A serial column makes any key that holds it unique: 1, 2, 3..., the rest drawn freely.
            const auto serial = std::find_if(columns.begin(), columns.end(), [&](std::size_t c) { return p.choices[c].kind == Kind::serial; });
            // PRIMARY KEY (id, region) with a serial id is replaced by a key on id alone, put at
            // the end of the list. That one has a single column, so it does not come back to this
            // branch.
            if (columns.size() > 1 && serial != columns.end()) {
                owned.push_back(std::make_unique<UniqueKey>(UniqueKey{{table.columns[*serial].name}, key.primary, key.line}));
                keys.push_back(owned.back().get());  // planned in its place, after the others
                continue;
            }
            PlannedKey planned_key;
            planned_key.columns = columns;
            planned_key.digitOf.assign(columns.size(), -1);
            // The place the key will have: nothing is added to p.keys before this one is, in the
            // same turn of the loop.
            const int keyIndex = static_cast<int>(p.keys.size());
            // A reference grouped per parent with a number beside it: the number counts the parent's children.
            const auto grouped = std::find_if(columns.begin(), columns.end(), [&](std::size_t c) {
                return p.choices[c].kind == Kind::foreignKey && p.foreignKeys[p.choices[c].foreignKey].grouping;
            });
            if (grouped != columns.end()) {
                PlannedForeignKey& fk = p.foreignKeys[p.choices[*grouped].foreignKey];
                // The key's columns outside the reference: one number to count a parent's
                // children, or none.
                std::vector<std::size_t> others;
                for (std::size_t c : columns) {
                    if (std::find(fk.columns.begin(), fk.columns.end(), c) == fk.columns.end()) others.push_back(c);
                }
                // The reference alone is unique where no parent has two children.
                const bool alone = others.empty() && fk.grouping->high <= 1;
                if (!alone && (others.size() != 1 || (p.choices[others[0]].kind != Kind::integer && p.choices[others[0]].kind != Kind::serial)))
                    refuse(table, &table.columns[*grouped], keyText + ": a reference grouped per parent is kept unique only beside one number, or with at most one child each");
                // The number must have a value for each child of the largest parent: with up to 5
                // children, a CHECK from 1 to 3 is too narrow. The call may also widen the
                // number's range when the CHECK does not set both ends.
                if (!alone && capacityOf(table, table.columns[others[0]], p.choices[others[0]]).values < fk.grouping->high)
                    refuse(table, &table.columns[others[0]], keyText + ": too few values for " + std::to_string(fk.grouping->high) + " children of a parent");
                planned_key.grouped = true;
                // Parent row times child number: 1000 parents with at most 5 children give 1000
                // and 5, so 5000 places, of which the rows fill as many as there are children. At
                // least 1 keeps the second radix from being 0 when no parent has children.
                planned_key.radix = {fk.grouping->parents, std::max<std::uint64_t>(fk.grouping->high, 1)};
                planned_key.size = static_cast<u128>(fk.grouping->parents) * planned_key.radix[1];
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const bool inReference = alone || columns[i] != others[0];
                    planned_key.digitOf[i] = inReference ? 0 : 1;
                    p.choices[columns[i]].key = keyIndex;
                    p.choices[columns[i]].digit = inReference ? 0 : 1;
                }
                if (!alone) p.choices[others[0]].why = "the parent's children counted from " + std::to_string(static_cast<long long>(p.choices[others[0]].low));
                fk.key = keyIndex;
                fk.digit = 0;
                p.keys.push_back(planned_key);
                assigned.push_back(columns);
                continue;
            }
            std::vector<bool> bounded;
            std::vector<u128> capacity;
            // A foreign key inside the key is one digit: the parent row.
            for (std::size_t i = 0; i < columns.size(); ++i) {
                Choice& choice = p.choices[columns[i]];
                const Column& column = table.columns[columns[i]];
                if (choice.kind == Kind::foreignKey) {
                    PlannedForeignKey& fk = p.foreignKeys[choice.foreignKey];
                    // Part of a reference may repeat between parent rows, so a digit for the
                    // parent row makes the key unique only if the whole reference is in it.
                    for (std::size_t c : fk.columns) {
                        if (std::find(columns.begin(), columns.end(), c) == columns.end())
                            refuse(table, &column, keyText + " holds only part of a FOREIGN KEY");
                    }
                    if (fk.self) refuse(table, &column, keyText + " on a reference to the table itself");
                    // The reference adds its digit at its first column, and its other columns
                    // point to the same one: a reference (a, b) beside c gives digits 0, 0 and 1.
                    if (fk.key < 0) {
                        fk.key = keyIndex;
                        fk.digit = capacity.size();
                        capacity.push_back(planned[fk.parent].rows);
                        bounded.push_back(true);
                    }
                    planned_key.digitOf[i] = static_cast<int>(fk.digit);
                } else {
                    if (choice.nullShare > 0) refuse(table, &column, keyText + " with a NULL share");
                    if (column.array) refuse(table, &column, keyText + " on an array column not supported");
                    // Counted before `only` is read below, since this may change the kind of the
                    // choice.
                    const Capacity cap = capacityOf(table, column, choice);
                    planned_key.digitOf[i] = static_cast<int>(capacity.size());
                    capacity.push_back(cap.values);
                    bounded.push_back(cap.bounded);
                }
                choice.key = keyIndex;
                choice.digit = static_cast<std::size_t>(planned_key.digitOf[i]);
            }
            const u128 rows = p.rows;
            const Choice& only = p.choices[columns[0]];
            // A single number that can go on as far as its type counts the rows directly. One
            // bounded on both sides goes to the other branch and is permuted within its range.
            if (columns.size() == 1 && (only.kind == Kind::serial || (only.kind == Kind::integer && !bounded[0]))) {
                // 1, 2, 3...: the row number itself.
                planned_key.identity = true;
                planned_key.radix = {static_cast<std::uint64_t>(std::min<u128>(capacity[0], ~std::uint64_t{0}))};
                planned_key.size = capacity[0];
            } else {
                u128 product = 1;
                // The bounded digits are counted whole first, because what they give decides how
                // far the others must go.
                for (std::size_t d = 0; d < capacity.size(); ++d) {
                    if (bounded[d]) product = std::min(sizeLimit, product * std::max<u128>(capacity[d], 0));
                }
                for (std::size_t d = 0; d < capacity.size(); ++d) {
                    if (bounded[d]) continue;
                    // Rounded up: 1000 rows beside a boolean need (1000 + 2 - 1) / 2 = 500 values.
                    // A further digit of this sort then needs only 1, as the product already
                    // covers the rows. The product is 0 when a parent has no rows, which must not
                    // be divided by.
                    const u128 need = product == 0 ? 1 : std::max<u128>(1, (rows + product - 1) / product);
                    capacity[d] = std::min(capacity[d], need);
                    product = std::min(sizeLimit, product * capacity[d]);
                }
                // In the order the digits were numbered, so digitOf and the choices' digit index
                // this list.
                for (u128 c : capacity) planned_key.radix.push_back(static_cast<std::uint64_t>(std::min<u128>(c, ~std::uint64_t{0})));
                planned_key.size = product;
            }
            // No more rows than distinct combinations: 3 rows with a unique boolean are refused,
            // as it has 2 values.
            if (planned_key.size < rows)
                refuse(table, nullptr, std::to_string(p.rows) + " rows, but " + keyText + " allows only " + decimal(planned_key.size) + " distinct values");
            p.keys.push_back(planned_key);
            assigned.push_back(columns);
        }
    }
    // CHECKs comparing two columns: each drawn from those it is compared with, once the keys are known.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        std::vector<bool> ranged;  // the recipe's range bounds it as a CHECK would
        for (const Column& column : tables[t].columns) {
            const auto override = overrides.columns.find({tables[t].name, column.name});
            ranged.push_back(override != overrides.columns.end() && override->second.low);
        }
        // Comes after the keys because a key can widen a column's range or change its kind, and
        // the comparisons narrow what is then there.
        planComparisons(tables[t], planned[t], ranged);
    }
    // Parents before children; a cycle is broken at a reference that may be NULL, else refused.
    std::vector<std::size_t> order;
    std::vector<bool> placed(tables.size(), false);
    while (order.size() < tables.size()) {
        bool progress = false;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            if (placed[t]) continue;
            // A table can be written when its parents are. A reference to itself does not hold it
            // back, nor does one that is NULL in each row, as neither needs another table's rows.
            const bool ready = std::all_of(planned[t].foreignKeys.begin(), planned[t].foreignKeys.end(), [&](const PlannedForeignKey& fk) {
                return fk.self || placed[fk.parent] || fk.nullShare >= 1;
            });
            if (ready) {
                // Marked at once, so a table further on in the same round can already follow it.
                placed[t] = true;
                order.push_back(t);
                progress = true;
            }
        }
        if (progress) continue;
        // No table could be placed, so the rest wait in a cycle. One reference is set to NULL and
        // the rounds start again, so a second one is given up only if the first did not free a
        // table.
        bool broken = false;
        for (std::size_t t = 0; t < tables.size() && !broken; ++t) {
            if (placed[t]) continue;
            for (PlannedForeignKey& fk : planned[t].foreignKeys) {
                // A reference that is a digit of a unique key is passed over, as its parent row is
                // part of what keeps the key unique.
                if (fk.self || placed[fk.parent] || fk.nullShare >= 1 || fk.key >= 0) continue;
                const bool nullable = std::none_of(fk.columns.begin(), fk.columns.end(), [&](std::size_t c) { return tables[t].columns[c].notNull; });
                if (nullable) {
                    fk.nullShare = 1;
                    for (std::size_t c : fk.columns) planned[t].choices[c].why += ", NULL: breaks a cycle of references";
                    broken = true;
                    break;
                }
            }
        }
        // Each table left has a reference to another one not yet placed, or it would have been
        // ready. The loops below therefore meet one and throw, and the outer loop does not go on
        // without progress.
        if (!broken) {
            for (std::size_t t = 0; t < tables.size(); ++t) {
                if (placed[t]) continue;
                for (const PlannedForeignKey& fk : planned[t].foreignKeys) {
                    if (!fk.self && !placed[fk.parent])
                        refuse(tables[t], &tables[t].columns[fk.columns[0]], "REFERENCES " + tables[fk.parent].name + " in a cycle of NOT NULL references");
                }
            }
        }
    }
    // A reference needs a parent row, unless it may be NULL.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (PlannedForeignKey& fk : planned[t].foreignKeys) {
            const bool nullable = std::none_of(fk.columns.begin(), fk.columns.end(), [&](std::size_t c) { return tables[t].columns[c].notNull; });
            // Decided only now, when the counts per parent are final. A reference to the table
            // itself is left out, since its parent rows are the table's own.
            if (planned[fk.parent].rows == 0 && planned[t].rows > 0 && !fk.self) {
                if (!nullable) refuse(tables[t], &tables[t].columns[fk.columns[0]], "REFERENCES " + tables[fk.parent].name + ", which gets no rows");
                fk.nullShare = 1;
            }
            // Catches a NULL share the recipe gave to one column of the reference while another,
            // or the same, is NOT NULL.
            if (fk.nullShare > 0 && !nullable) refuse(tables[t], &tables[t].columns[fk.columns[0]], "a NULL share for a NOT NULL reference");
        }
        // Asked after the keys were planned, because a person's field in a key may have become
        // numbered text and no longer needs a person.
        for (const Choice& choice : planned[t].choices) planned[t].person = planned[t].person || choice.kind == Kind::personal || choice.kind == Kind::fullName;
    }
    // A reference's own CHECK holds only where the parent's values are known to keep it: a
    // serial key's 1 to N within a range.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (const PlannedForeignKey& fk : planned[t].foreignKeys) {
            for (std::size_t i = 0; i < fk.columns.size(); ++i) {
                const Column& column = tables[t].columns[fk.columns[i]];
                if (!column.range.low && !column.range.high && column.choices.empty() && !column.lengthRange.low && !column.lengthRange.high) continue;
                const Choice& parent = planned[fk.parent].choices[fk.parentColumns[i]];
                // The parent's values are known only if they are the row numbers of a
                // single-column key; a list or a length rule on the child is not worked out
                // against them.
                const bool counted = parent.key >= 0 && planned[fk.parent].keys[static_cast<std::size_t>(parent.key)].identity && column.choices.empty() &&
                                     !column.lengthRange.low && !column.lengthRange.high;
                // The parent's whole range: from 1 with 500 rows, it is 1 to 500. `<= 1000` on the
                // reference then holds, while `< 500` is refused because of the last row.
                const long double first = parent.low, last = parent.low + static_cast<long double>(planned[fk.parent].rows) - 1;
                const bool within = counted && (!column.range.low || first > *column.range.low || (!column.range.lowOpen && first == *column.range.low)) &&
                                    (!column.range.high || last < *column.range.high || (!column.range.highOpen && last == *column.range.high));
                if (!within) refuse(tables[t], &column, "a CHECK on a reference that its parent's values may not keep");
            }
        }
    }
    // Renumber the references' parents to the written order.
    std::vector<std::size_t> position(tables.size());
    // Turns the order around, from table to place: order 2, 0, 1 gives positions 1, 2, 0.
    for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = i;
    for (std::size_t t : order) {
        // Leaves planned[t] empty of its contents, so nothing may read it after this. Choices name
        // their references and columns by index within the table and need no change; only the
        // parents' numbers do.
        plan.tables.push_back(std::move(planned[t]));
        for (PlannedForeignKey& fk : plan.tables.back().foreignKeys) fk.parent = position[fk.parent];
    }
    return plan;
}

namespace {

std::string dayText(long long days) {
    const dataset::CivilDate date = dataset::civilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}
// Takes the seconds since midnight: 3661 gives 01:01:01.
std::string timeText(long long seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

std::string explainPlan(const Plan& plan) {
    std::string out;
    for (const PlannedTable& p : plan.tables) {
        out += "table " + p.table->name + ": " + std::to_string(p.rows) + " rows\n";
        std::size_t width = 0;
        for (const Column& c : p.table->columns) width = std::max(width, c.name.size());
        for (std::size_t i = 0; i < p.choices.size(); ++i) {
            const Column& column = p.table->columns[i];
            const Choice& choice = p.choices[i];
            std::vector<std::string> parts;
            // low and high are in smallest units, so they are divided before printing: 12345 at
            // scale 2 shows as 123.45. Kinds without a fraction have a unit of 1.
            const long double unit = tenTo(choice.scale);
            const auto number = [&](long double v) {
                char text[64];
                std::snprintf(text, sizeof text, "%.*Lf", choice.scale, v / unit);
                return std::string(text);
            };
            // Indexed by the number of the Distribution, so the order must follow that enum.
            // Uniform is left out of the text as the usual case.
            const char* const laws[] = {"", ", normal", ", Zipf"};
            switch (choice.kind) {
            case Kind::serial: parts.push_back("serial from " + number(choice.low)); break;
            case Kind::integer:
            case Kind::decimal:
            case Kind::floating:
                parts.push_back("numbers " + number(choice.low) + " to " + number(choice.high) + laws[static_cast<int>(choice.distribution)]);
                break;
            case Kind::text: parts.push_back("text of " + number(choice.low) + " to " + number(choice.high) + " characters"); break;
            case Kind::date: parts.push_back("dates " + dayText(static_cast<long long>(choice.low)) + " to " + dayText(static_cast<long long>(choice.high))); break;
            case Kind::timestamp: {
                const auto low = static_cast<long long>(choice.low), high = static_cast<long long>(choice.high);
                parts.push_back("moments " + dayText(low / 86400) + " " + timeText(low % 86400) + " to " + dayText(high / 86400) + " " + timeText(high % 86400) +
                                (choice.timeZone ? " UTC" : ""));
                break;
            }
            case Kind::choice: {
                std::string list = "one of";
                for (const std::string& v : column.choices) list += " " + v;
                parts.push_back(list);
                break;
            }
            case Kind::foreignKey: {
                const PlannedForeignKey& fk = p.foreignKeys[choice.foreignKey];
                // Looks the parent up in plan.tables, which is right only with the numbers
                // makePlan gives at its end.
                std::string pick = fk.self ? "an earlier row's" : "a row's of " + plan.tables[fk.parent].table->name;
                if (fk.grouping) {
                    const char* const laws[] = {"uniform", "normal", "Zipf"};
                    pick += ", " + std::to_string(fk.grouping->low) + " to " + std::to_string(fk.grouping->high) + " children each (" +
                            laws[static_cast<int>(fk.grouping->distribution)] + ")";
                } else {
                    pick += fk.key >= 0 ? ", a digit of the key" : fk.distribution == Distribution::zipf ? ", Zipf" : fk.distribution == Distribution::normal ? ", normal" : ", uniform";
                }
                parts.push_back(pick);
                // The half rounds to the nearest whole percent: 0.125 shows as 13%.
                if (fk.nullShare > 0) parts.push_back("NULL in " + std::to_string(static_cast<int>(fk.nullShare * 100 + 0.5)) + "%");
                break;
            }
            default: break;
            }
            if (!choice.why.empty()) parts.push_back(choice.why);
            if (column.array) parts.push_back("arrays of 0 to 3");
            if (choice.key >= 0) {
                const PlannedKey& key = p.keys[static_cast<std::size_t>(choice.key)];
                // The three ways a key is kept. Digits are numbered from 0 in the plan and shown
                // from 1.
                parts.push_back(key.identity  ? "unique: the row number"
                                : key.grouped ? "unique: (parent row, child number)"
                                              : "unique: digit " + std::to_string(choice.digit + 1) + " of a keyed permutation");
            }
            if (choice.nullShare > 0) parts.push_back("NULL in " + std::to_string(static_cast<int>(choice.nullShare * 100 + 0.5)) + "%");
            // Padded to the longest name of the table plus two blanks, so the explanations line
            // up.
            std::string line = "  " + column.name + std::string(width - column.name.size() + 2, ' ');
            for (std::size_t k = 0; k < parts.size(); ++k) line += (k ? "; " : "") + parts[k];
            out += line + "\n";
        }
    }
    return out;
}

}  // namespace mimeon::fill
