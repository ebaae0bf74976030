#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fill/block.h"
#include "fill/people.h"
#include "fill/plan.h"

// Row r of a planned table, cell by cell, from (seed, table, r) alone.

namespace mimeon::fill {

// The texts of one row's written columns (NULL as nullopt-like: `null[i]`).
struct Cells {
    std::vector<std::string> text;
    std::vector<char> null;
};

class TableRows {
public:
    // `all` holds every table's rows in the plan's order; the parents of this one must be made
    // before it (they are: the plan writes parents first) and outlive it.
    TableRows(const Plan& plan, std::size_t table, const std::vector<std::unique_ptr<TableRows>>& all);

    const PlannedTable& planned() const { return *planned_; }
    // The columns written (all but those the database computes), in the table's order.
    const std::vector<std::size_t>& written() const { return written_; }
    std::uint64_t rows() const { return planned_->rows; }

    void row(std::uint64_t r, Cells& out) const;
    // What finish() does to a cell's text: COPY's text format's escapes, or CSV's quotes.
    enum class Escaping : std::uint8_t { copy, csv };
    // Rows [from, to) straight onto `out`, their people drawn together, `separator` between a
    // row's cells and a line end after each row: each cell's text appended, then handed to
    // finish(out, where it starts) to escape or quote it in place; a NULL as `null`. finish() is
    // not called for the cells of columns whose texts never need it: for COPY those that never
    // hold a tab, line end or backslash (and bytes, written with their backslash doubled), for
    // CSV numbers, dates, moments, UUIDs, words and choices that hold none of its specials.
    void appendRows(std::uint64_t from, std::uint64_t to, Block& out, char separator, std::string_view null,
                    void (*finish)(Block&, std::size_t), Escaping escaping) const;
    // Whether a column's texts never hold a tab, a line end or a backslash.
    bool plain(std::size_t column) const { return plain_[column]; }
    // One column of row r (a parent's key for a child's reference); false if it is NULL.
    bool cell(std::size_t column, std::uint64_t r, Block& out) const;

private:
    struct State;
    // A written column as the rows' loop takes it: the common cases worked out once (what the
    // cell is made from, its bounds and keys), the rest left to cellAt().
    struct Fast {
        enum class Op : std::uint8_t {
            general,        // cellAt()
            rowNumber,      // low + r
            keyNumber,      // low + a digit of a key
            number,         // low + a pick among span values
            scaled,         // the same in units of 10^-scale
            date,           // days low + a pick
            moment,         // seconds low + a pick
            choice,         // texts[a pick]
            uuid,           // of the row
            personal,       // a field of the row's person
            keyedPersonal,  // the same with a digit of a key for its number
            words,          // words of low to low + span - 1 characters
            bytes,          // 8 to 32 bytes in hex
            random,         // randomValue()
            keyParent,      // a parent's serial key (low its first) at a digit of a key
            pickedParent    // the same at a pick among the parent's span rows
        };
        Op op = Op::general;
        bool copyPlain = false, csvPlain = false;  // finish() has nothing to do in the cell's text
        bool timeZone = false;
        std::uint8_t key = 0, digit = 0;
        Distribution distribution = Distribution::uniform;
        int scale = 0;
        double spread = 0;
        std::size_t column = 0;
        long long low = 0;
        std::uint64_t span = 0, columnKey = 0;
        const std::string* texts = nullptr;  // choice: the column's values (or "false", "true")
        PersonField field{};                 // personal: the field, what follows it, its length
        std::string_view suffix;
        std::size_t length = 0;
    };
    void appendCells(State& state, Block& out, char separator, std::string_view null, void (*finish)(Block&, std::size_t),
                     Escaping escaping) const;
    Fast fastOf(std::size_t column) const;
    bool cellAt(std::size_t column, State& state, Block& out) const;
    void appendPersonal(std::size_t column, State& state, Block& out) const;
    static void appendPersonal(const Fast& column, const Person& person, Block& out);
    bool randomValue(std::size_t column, std::uint64_t word, State& state, Block& out) const;
    // The parent row that reference f of this row points at; none where it is NULL.
    std::optional<std::uint64_t> parentRow(std::size_t f, State& state, bool notNull) const;
public:
    // A date or timestamp column's value of row r in seconds since 1970-01-01 (a date's at
    // midnight); none where it is NULL.
    std::optional<long long> seconds(std::size_t column, std::uint64_t r) const;
private:
    std::optional<long long> secondsAt(std::size_t column, State& state) const;
    // A number, date, time or interval column's value of the row in its units (as written: cents,
    // days, seconds); none where it is NULL. What a column drawn from others is drawn from.
    std::optional<long long> unitsAt(std::size_t column, State& state) const;
    std::uint64_t digit(State& state, std::size_t key, std::size_t digit) const;
    const Person& person(State& state) const;
    bool indexed(std::size_t column, std::uint64_t d, State& state, Block& out) const;

    const PlannedTable* planned_;
    const Table* table_;
    std::vector<const TableRows*> parents_;  // of each foreign key
    std::vector<std::size_t> written_;
    std::uint64_t tableKey_;
    std::vector<std::uint64_t> columnKeys_;
    // Each column's low bound and count of values as whole numbers, worked out once (the plan's
    // are long doubles, slow to convert on every row).
    std::vector<long long> lows_;
    std::vector<char> plain_;
    std::vector<std::optional<long long>> directLows_;  // of a reference to a parent's serial key: its low bound
    std::vector<std::uint64_t> spans_;
    std::vector<std::uint64_t> foreignKeyKeys_;
    std::vector<std::optional<KeyedPermutation>> permutations_;  // of each key but an identity
    std::vector<const Grouping*> groupings_;  // of each grouped key
    std::vector<bool> textWithWord_;  // of a unique text column: "word-123", else "123"
    std::optional<People> people_;
    std::vector<Fast> fast_;  // of each written column
};


}  // namespace mimeon::fill
