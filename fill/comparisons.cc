#include "fill/comparisons.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "fill/draw.h"
#include "fill/write.h"

namespace mimeon::fill {

namespace {

__extension__ using i128 = __int128;

// What a value of a column is counted in, for comparing it with another's.
enum class Family : std::uint8_t { none, number, floating, time, zonedTime, timeOfDay, interval };
struct Measure {
    Family family = Family::none;
    int scale = 0;      // numbers: units of 10^-scale
    bool days = false;  // times: a date's days, else seconds
};

Measure measureOf(const Column& column, const Choice& choice) {
    switch (choice.kind) {
    case Kind::after: return {choice.timeZone ? Family::zonedTime : Family::time, 0, column.type == Type::date};
    case Kind::serial:
    case Kind::integer: return {Family::number, 0, false};
    case Kind::decimal: return {Family::number, choice.scale, false};
    case Kind::floating: return {Family::floating, choice.scale, false};
    case Kind::date: return {Family::time, 0, true};
    case Kind::timestamp: return {choice.timeZone ? Family::zonedTime : Family::time, 0, false};
    case Kind::time: return {Family::timeOfDay, 0, false};
    case Kind::interval: return {Family::interval, 0, false};
    default: return {};
    }
}

std::string drawnAs(const Column& column, const Choice& choice) {
    switch (choice.kind) {
    case Kind::foreignKey: return "a reference";
    case Kind::personal:
    case Kind::fullName: return "a person's field";
    case Kind::choice: return "a list's values";
    case Kind::generated: return "GENERATED";
    default: return std::string(typeName(column.type));
    }
}

long long power10(int n) {
    long long v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

// The highest value of the column's type, in the choice's units: how high a column drawn from
// another may go where no CHECK (nor the recipe) bounds it above.
long double typeHighest(const Column& column, const Choice& choice) {
    switch (choice.kind) {
    case Kind::date: return 2000000.0L;
    case Kind::timestamp:
    case Kind::interval: return 2000000.0L * 86400;
    case Kind::time: return 86399;
    default: break;
    }
    long double unit = 1;
    for (int i = 0; i < choice.scale; ++i) unit *= 10;
    switch (column.type) {
    case Type::smallint: return 32767;
    case Type::integer: return 2147483647.0L;
    case Type::bigint: return 9223372036854775807.0L;
    case Type::numeric: return column.precision ? static_cast<long double>(power10(std::min(column.precision, 18))) - 1 : 1e15L * unit;
    default: return 1e15L * unit;
    }
}

i128 floorDiv(i128 a, i128 b) {
    const i128 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Whole numbers below and above, without libm (the program maps none): past 2^62 (and for the
// infinities) a long double is whole already.
long double floorOf(long double v) {
    if (!(v < 0x1p62L && v > -0x1p62L)) return v;
    const auto whole = static_cast<long double>(static_cast<long long>(v));
    return whole > v ? whole - 1 : whole;
}
long double ceilOf(long double v) { return -floorOf(-v); }

// The least value, in the upper column's units, that keeps `upper (>|>=) value`.
long double leastAbove(long double value, const Above& above) {
    const long double scaled = value * static_cast<long double>(above.times) / static_cast<long double>(above.per);
    return above.strict ? floorOf(scaled) + 1 : ceilOf(scaled);
}
// The greatest value of the lower column that leaves the upper one a value at most `high`.
long double greatestBelow(long double high, const Above& above) {
    const long double scaled = high * static_cast<long double>(above.per) / static_cast<long double>(above.times);
    return above.strict ? ceilOf(scaled) - 1 : floorOf(scaled);
}

}  // namespace

std::string comparisonText(const Comparison& comparison) {
    return doubleQuoted(comparison.left) + " " + comparison.op + " " + doubleQuoted(comparison.right);
}
std::string comparisonClause(const Comparison& comparison) {
    return "CHECK (" + comparison.left + " " + comparison.op + " " + comparison.right + ")";
}

void planComparisons(const Table& table, PlannedTable& p, const std::vector<bool>& ranged) {
    if (table.comparisons.empty()) return;
    const auto fail = [&](const Comparison& c, const Column* column, const std::string& what) {
        throw SchemaError(placeOf(table, c.line) + "table " + table.name + (column ? ", column " + column->name : std::string()) + ": " + comparisonClause(c) +
                          " " + what);
    };
    // Drawn as they are, never from another: keys, serial numbers, the recipe's `after`.
    const auto fixed = [&](std::size_t c) { return p.choices[c].key >= 0 || p.choices[c].kind == Kind::serial || p.choices[c].kind == Kind::after; };
    struct Edge {
        std::size_t low = 0, high = 0;  // high drawn from low
        const Comparison* comparison = nullptr;
        Above above;
    };
    std::vector<Edge> edges;
    std::vector<std::size_t> ordered(table.columns.size(), 0);  // of each column, the ordering comparisons it is drawn from
    // A reference to the table's own row number (an employee's manager, `manager_id <> id`): an
    // earlier row's, so below this row's, but for the first row where it may not be NULL.
    const auto keptByReference = [&](const Comparison& c) {
        const Column* left = table.column(c.left);
        const Column* right = table.column(c.right);
        if (!left || !right || c.op.empty()) return false;
        // The sides that may be the reference (below) and the row number (above).
        std::vector<std::pair<const Column*, const Column*>> sides;
        if (c.op == "<" || c.op == "<=" || c.op == "<>") sides.emplace_back(left, right);
        if (c.op == ">" || c.op == ">=" || c.op == "<>") sides.emplace_back(right, left);
        for (const auto& [lower, upper] : sides) {
            const Choice& reference = p.choices[static_cast<std::size_t>(lower - table.columns.data())];
            const Choice& number = p.choices[static_cast<std::size_t>(upper - table.columns.data())];
            if (reference.kind != Kind::foreignKey) continue;
            const PlannedForeignKey& fk = p.foreignKeys[reference.foreignKey];
            const auto upperIndex = static_cast<std::size_t>(upper - table.columns.data());
            const bool counted = number.kind == Kind::serial || (number.key >= 0 && p.keys[static_cast<std::size_t>(number.key)].identity);
            if (!fk.self || fk.columns.size() != 1 || fk.parentColumns[0] != upperIndex || !counted) continue;
            if (c.op != "<=" && c.op != ">=" && lower->notNull)
                fail(c, lower, "cannot hold for the first row, whose reference to the table itself is NOT NULL");
            return true;
        }
        return false;
    };
    for (const Comparison& c : table.comparisons) {
        if (keptByReference(c)) continue;
        const auto indexOf = [&](const std::string& name) {
            const Column* column = table.column(name);
            if (!column) fail(c, nullptr, "names no column " + name);
            if (column->array) fail(c, column, "on an array column not supported");
            const auto index = static_cast<std::size_t>(column - table.columns.data());
            if (measureOf(*column, p.choices[index]).family == Family::none)
                fail(c, column, "compares a column drawn as " + drawnAs(*column, p.choices[index]) + ": not supported");
            return index;
        };
        const std::size_t left = indexOf(c.left), right = indexOf(c.right);
        if (left == right) fail(c, &table.columns[left], "compares the column with itself");
        Edge edge;
        edge.comparison = &c;
        // `a <> b`: a drawn to miss b, unless only b can be.
        const bool upward = c.op == "<" || c.op == "<=";
        edge.low = upward ? left : right;
        edge.high = upward ? right : left;
        edge.above.strict = c.op == "<" || c.op == ">";
        edge.above.differs = c.op == "<>";
        const Measure low = measureOf(table.columns[edge.low], p.choices[edge.low]), high = measureOf(table.columns[edge.high], p.choices[edge.high]);
        const Column& lowColumn = table.columns[edge.low];
        const Column& highColumn = table.columns[edge.high];
        if (low.family != high.family || (low.family == Family::floating && lowColumn.type != highColumn.type))
            fail(c, &highColumn, "compares " + std::string(typeName(highColumn.type)) + " with " + std::string(typeName(lowColumn.type)) + ": not supported");
        if (low.family == Family::floating && lowColumn.type == Type::real && (edge.above.strict || edge.above.differs))
            fail(c, &highColumn, "on real columns, which may round two values into one: not supported (<= and >= are)");
        edges.push_back(edge);
        if (!edge.above.differs) ++ordered[edge.high];
    }
    // A key or serial column is only ever the lower side; `<>` draws whichever side is free.
    for (Edge& edge : edges) {
        const auto free = [&](std::size_t c) { return !fixed(c) && ordered[c] == 0; };
        if (edge.above.differs && !free(edge.high)) {
            if (!free(edge.low)) fail(*edge.comparison, &table.columns[edge.high], "between columns that are keys or drawn from others: not supported");
            std::swap(edge.low, edge.high);
        }
        if (fixed(edge.high))
            fail(*edge.comparison, &table.columns[edge.high],
                 p.choices[edge.high].kind == Kind::after ? "on a column the recipe draws after another table's: not supported"
                                                          : "on a column of a key, which is not drawn from another: not supported");
        const Measure low = measureOf(table.columns[edge.low], p.choices[edge.low]), high = measureOf(table.columns[edge.high], p.choices[edge.high]);
        if (low.family == Family::number && std::abs(high.scale - low.scale) > 18)
            fail(*edge.comparison, &table.columns[edge.high], "between numbers of scales too far apart: not supported");
        if (low.family == Family::number && high.scale >= low.scale) edge.above.times = power10(high.scale - low.scale);
        if (low.family == Family::number && high.scale < low.scale) edge.above.per = power10(low.scale - high.scale);
        if (low.family == Family::time && low.days && !high.days) edge.above.times = 86400;
        if (low.family == Family::time && !low.days && high.days) {
            edge.above.per = 86400;
            // A date at least a moment: past it, so that the texts compare as the values do too.
            edge.above.strict = true;
        }
    }
    // Each column after those it is drawn from; a cycle cannot be.
    const std::size_t n = table.columns.size();
    std::vector<std::size_t> into(n, 0), order;
    std::vector<char> involved(n, 0);
    for (const Edge& edge : edges) {
        ++into[edge.high];
        involved[edge.low] = involved[edge.high] = 1;
    }
    for (std::size_t c = 0; c < n; ++c) {
        if (involved[c] && into[c] == 0) order.push_back(c);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (const Edge& edge : edges) {
            if (edge.low == order[i] && --into[edge.high] == 0) order.push_back(edge.high);
        }
    }
    for (const Edge& edge : edges) {
        if (into[edge.high] != 0) fail(*edge.comparison, &table.columns[edge.high], "in a cycle of CHECKs comparing columns");
    }
    // The windows: each column's low raised by those below it, each high lowered by those above.
    // A column without a CHECK (or the recipe's range) above is bounded only by its type where it
    // is drawn from another (its window's end is no constraint: it goes on past it by up to its
    // window's width, dates and times by up to 30 days); `after` values are known row by row only.
    const long double unbounded = std::numeric_limits<long double>::infinity();
    std::vector<long double> low(n), high(n);
    std::vector<char> open(n, 0);
    std::vector<std::size_t> evaluations(n, 1);
    for (std::size_t c : order) {
        const Choice& choice = p.choices[c];
        open[c] = !fixed(c) && !table.columns[c].range.high && !ranged[c] && choice.high < typeHighest(table.columns[c], choice);
        low[c] = choice.kind == Kind::after ? -unbounded : choice.low;
        // A date or a time goes on as far as the `after` values it may be drawn from.
        const bool moment = choice.kind == Kind::date || choice.kind == Kind::timestamp;
        high[c] = choice.kind == Kind::after || (open[c] && moment) ? unbounded : open[c] ? typeHighest(table.columns[c], choice) : choice.high;
        if (choice.key >= 0) {
            const PlannedKey& key = p.keys[static_cast<std::size_t>(choice.key)];
            high[c] = key.identity ? choice.low + static_cast<long double>(p.rows) - 1 : choice.low + static_cast<long double>(key.radix[choice.digit]) - 1;
        } else if (choice.kind == Kind::serial) {
            high[c] = choice.low + static_cast<long double>(p.rows) - 1;
        }
    }
    const std::vector<long double> fixedHigh = high;
    for (std::size_t c : order) {
        std::size_t count = 0;
        for (const Edge& edge : edges) {
            if (edge.high != c) continue;
            if (++count > maxAbove) fail(*edge.comparison, &table.columns[c], "beside more than 8 others bounding the column: not supported");
            evaluations[c] += evaluations[edge.low];
            if (!edge.above.differs) low[c] = std::max(low[c], leastAbove(low[edge.low], edge.above));
        }
        if (evaluations[c] > 256) fail(*edges.front().comparison, &table.columns[c], "and the others chain too many columns: not supported");
    }
    for (std::size_t i = order.size(); i-- > 0;) {
        const std::size_t c = order[i];
        for (const Edge& edge : edges) {
            if (edge.low == c && !edge.above.differs) high[c] = std::min(high[c], greatestBelow(high[edge.high], edge.above));
        }
    }
    // Each failure named by a comparison that narrowed the column: an ordering one where there is one.
    for (const bool differs : {false, true}) {
        for (const Edge& edge : edges) {
            if (edge.above.differs != differs || p.rows == 0) continue;
            for (const std::size_t c : {edge.low, edge.high}) {
                if (fixed(c) && high[c] < fixedHigh[c])
                    fail(*edge.comparison, &table.columns[c],
                         p.choices[c].kind == Kind::after ? "cannot hold for every moment the recipe's after gives" : "cannot hold for every value of the key");
                if (low[c] > high[c]) fail(*edge.comparison, &table.columns[c], "leaves the column no value beside its other CHECKs");
            }
            // `<>` leaves out one value for each such comparison: at least one more must be left.
            const auto differing = std::count_if(edges.begin(), edges.end(), [&](const Edge& e) { return e.high == edge.high && e.above.differs; });
            if (differs && std::min(high[edge.high], p.choices[edge.high].high) - low[edge.high] < static_cast<long double>(differing))
                fail(*edge.comparison, &table.columns[edge.high], "leaves the column no value beside its other CHECKs");
        }
    }
    for (std::size_t c : order) {
        Choice& choice = p.choices[c];
        if (fixed(c)) continue;
        // Drawn from another, up to the ceiling; with none to draw from (NULL), in the window.
        const long double span = choice.high - choice.low;
        choice.ceiling = std::min(high[c], typeHighest(table.columns[c], choice));
        choice.low = low[c];
        choice.high = std::min(choice.high, choice.ceiling);
        if (choice.high < choice.low) choice.high = std::min(choice.ceiling, choice.low + span);
        std::string names, how;
        for (const Edge& edge : edges) {
            if (edge.high != c) continue;
            Above above = edge.above;
            above.column = edge.low;
            choice.from.push_back(above);
            const std::string& other = table.columns[edge.low].name;
            names += (names.empty() ? "" : ", ") + other;
            how += (how.empty() ? "" : ", ") + std::string(above.differs ? "never " : above.strict ? "above " : "at least ") + other;
        }
        if (choice.from.empty()) continue;
        const bool ordering = std::any_of(choice.from.begin(), choice.from.end(), [](const Above& a) { return !a.differs; });
        const bool moment = choice.kind == Kind::date || choice.kind == Kind::timestamp;
        if (ordering && moment) choice.reach = choice.kind == Kind::date ? 30 : 30 * 86400;
        if (ordering && !moment && open[c]) choice.reach = std::max<long double>(span, 1);
        if (moment && choice.reach > 0) how += ", by up to 30 days";
        if (!moment && choice.reach > 0) {
            char text[64];
            long double unit = 1;
            for (int i = 0; i < choice.scale; ++i) unit *= 10;
            std::snprintf(text, sizeof text, "%.*Lf", choice.scale, choice.reach / unit);
            how += std::string(", by up to ") + text;
        }
        choice.why = (choice.why.empty() ? "" : choice.why + "; ") + "drawn after " + names + " (" + how + ")";
    }
}

long long drawAbove(const Choice& choice, std::span<const std::optional<long long>> values, std::uint64_t word) {
    auto low = static_cast<long long>(choice.low);
    bool bounded = false;
    std::array<long long, maxAbove> skipped{};
    std::size_t skips = 0;
    for (std::size_t i = 0; i < choice.from.size(); ++i) {
        if (!values[i]) continue;  // NULL: the comparison holds whatever this is
        const Above& above = choice.from[i];
        const i128 scaled = static_cast<i128>(*values[i]) * above.times;
        if (above.differs) {
            if (scaled % above.per == 0) skipped[skips++] = static_cast<long long>(scaled / above.per);
            continue;
        }
        const i128 whole = floorDiv(scaled, above.per);
        const i128 least = above.strict || whole * above.per != scaled ? whole + 1 : whole;
        low = std::max(low, static_cast<long long>(least));
        bounded = true;
    }
    auto high = static_cast<long long>(bounded ? choice.ceiling : choice.high);
    if (bounded && choice.reach > 0) high = std::min(high, low + static_cast<long long>(choice.reach));
    // Only a date after an `after` moment of some thousands of years on comes past the ceiling:
    // still a date PostgreSQL holds.
    high = std::max(high, low);
    // At most eight: in order by insertion.
    for (std::size_t i = 1; i < skips; ++i) {
        for (std::size_t j = i; j > 0 && skipped[j - 1] > skipped[j]; --j) std::swap(skipped[j - 1], skipped[j]);
    }
    const auto last = std::unique(skipped.begin(), skipped.begin() + static_cast<std::ptrdiff_t>(skips));
    std::uint64_t inside = 0;
    for (auto it = skipped.begin(); it != last; ++it) inside += *it >= low && *it <= high;
    const std::uint64_t count = static_cast<std::uint64_t>(high - low) + 1 - inside;
    long long value = low + static_cast<long long>(pick(word, count, choice.distribution, choice.spread));
    for (auto it = skipped.begin(); it != last; ++it) {
        if (*it >= low && *it <= value) ++value;
    }
    return value;
}

}  // namespace mimeon::fill
