#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fill/plan.h"

// CHECKs comparing two columns of a row (`ends_at > starts_at`, `discount <= price`, `c BETWEEN
// a AND b`), kept by construction: the columns are drawn in the order the comparisons give, each
// from the values of those it must exceed, within a window that every row can meet. Nothing is
// retried.

namespace mimeon::fill {

// At most this many comparisons bound one column.
inline constexpr std::size_t maxAbove = 8;

// Plans the table's comparisons into its choices: which columns are drawn from which, each
// one's window narrowed so that every comparison can hold whatever the columns before it drew.
// Throws SchemaError naming the table, the column and the comparison that cannot be honoured (a
// cycle, types that do not compare, a key or a reference on the upper side, bounds that leave
// no value).
// `ranged`: of each column, whether the recipe gives it a range (which bounds it as a CHECK does).
void planComparisons(const Table& table, PlannedTable& planned, const std::vector<bool>& ranged);

// A value of a column drawn from others (its choice's `from`, whose row's values, in the same
// order, are `values`; a NULL one bounds nothing): within low..high, above each, none of those it
// differs from, by the column's law over what is left; `word` is the column's draw of the row.
long long drawAbove(const Choice& choice, std::span<const std::optional<long long>> values, std::uint64_t word);

// The comparison as SQL: `"ends_at" > "starts_at"`; as a message names it: `CHECK (ends_at > starts_at)`.
std::string comparisonText(const Comparison& comparison);
std::string comparisonClause(const Comparison& comparison);

}  // namespace mimeon::fill
