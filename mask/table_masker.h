#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mask/key.h"
#include "mask/people.h"
#include "mask/rules.h"

namespace mimeon::mask {

// One cell as a reader decoded it.
struct Cell {
    std::string_view text;
    bool null = false;
};

// What every table of a run shares: the key, the people, the rules.
struct MaskContext {
    MaskContext(const Key& key, const Rules& rules) : key(key), rules(rules) {}
    const Key& key;
    const Rules& rules;
    People people;
};

// The masking of one table's rows, given its columns in order. Each masked cell is written from
// one fake person:
// - a column with a declared key (key=NAME) from the person keyed by (NAME, its real value), so
//   the same real value gives the same fake in every table, file and run with that key;
// - any other from the row's person: the one keyed by the table's person column (its key, or
//   "TABLE.COLUMN"), else by all the row's masked real values together; narrowed to the state or
//   sex of the row's filter columns.
// Email, username and UUID are one-to-one: their unique part is an injective text of 80 bits
// (email, username) or 122 bits (UUID) of the keyed value of their own real value.
class TableMasker {
public:
    // Throws MaskError for a rule naming a column the table lacks.
    TableMasker(const MaskContext& context, std::string table, std::span<const std::string> columns);
    // The same with the table's rules given (an NDJSON table's, whose columns are paths).
    TableMasker(const MaskContext& context, std::string table, std::span<const std::string> columns, std::span<const Rule> rules);

    // Whether the table masks anything (else its rows pass through untouched).
    bool active() const { return !masked_.empty(); }
    // The columns whose real values the masking reads (masked, person, filter), ascending.
    const std::vector<std::size_t>& needed() const { return needed_; }
    // Whether column `c` is masked (its cell rewritten).
    bool masked(std::size_t c) const { return plans_[c].action != Rule::Action::keep; }

    // The masked cells of rows, row r's column c at r * columnCount() + c: each a view into one
    // buffer, kept from batch to batch (no cell has a string of its own).
    class Output {
    public:
        std::string_view text(std::size_t i) const { return {texts_.data() + cells_[i].begin, cells_[i].size}; }
        // Written as NULL (or empty, as the format writes it).
        bool null(std::size_t i) const { return cells_[i].null; }
        // All the masked cells' texts together.
        std::size_t textBytes() const { return texts_.size() - slack; }
        // Bytes that may be read past the end of any text (to copy it sixteen at a time).
        static constexpr std::size_t slack = 16;

    private:
        friend class TableMasker;
        struct Span {
            std::uint32_t begin = 0, size = 0;
            bool null = false;
        };
        std::string texts_;
        std::vector<Span> cells_;
    };
    // Masks one row: `cells` by column (only the needed ones read), `row` counting from 1 for
    // messages. Gives the new text of each masked column c in `out` at c. Throws MaskError naming
    // the table, row and column of a value it cannot parse as its kind.
    void maskRow(std::span<const Cell> cells, std::uint64_t row, Output& out) const;
    // The same for `count` rows at once, faster: cells[r * columnCount() + c] is row r's column c,
    // and so is its output in `out`. A value it cannot mask throws for the first such row.
    void maskRows(std::span<const Cell> cells, std::size_t count, std::uint64_t firstRow, Output& out) const;
    // How many rows maskRows takes at a time to best effect.
    static constexpr std::size_t batch = 64;
    // The masked columns, ascending.
    const std::vector<std::size_t>& maskedColumns() const { return masked_; }
    // Whether masked column c's texts are made only of letters, digits and the punctuation of
    // addresses, numbers and dates (never a control character, quote or backslash), whatever the
    // real value and the data set: an email address, a user name, a phone number, a date, a
    // UUID, a sex, an age, a coordinate; a name, when the data set's names are so.
    bool plain(std::size_t c) const { return plans_[c].plain; }

    const std::string& table() const { return table_; }
    std::size_t columnCount() const { return plans_.size(); }

private:
    struct Plan {
        Rule::Action action = Rule::Action::keep;
        Kind kind = Kind::firstName;
        bool joined = false;                       // has a declared key
        bool separate = false;                     // keyed by its own value (joined or one-to-one)
        bool plain = false;                        // see plain()
        std::optional<KeyedFunction> keyed;        // of its declared key, or of "TABLE.COLUMN"
        std::string name;
    };
    const MaskContext& context_;
    std::string table_;
    std::vector<Plan> plans_;
    std::vector<std::size_t> needed_;
    std::vector<std::size_t> masked_;
    std::optional<std::size_t> personColumn_;
    std::optional<std::size_t> stateColumn_, sexColumn_;
    KeyedFunction rowFunction_;  // the row's person without a person column
    unsigned parts_ = 0;         // of People::Parts, what the masked kinds read
};

// The text of `kind` for a fake person of `people`, in the real value's shape; false when the
// real value cannot be read as that kind. `digest` gives the unique part of one-to-one kinds.
bool fakeText(std::string& out, Kind kind, const dataset::Person& person, const People& people, const Key::Digest& digest,
              std::string_view real);

// The keyed index of the person a digest selects.
std::uint64_t personIndex(const Key::Digest& digest);

}  // namespace mimeon::mask
