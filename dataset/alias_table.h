#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mimeon::dataset {

// A weighted draw in constant time (Walker's alias method, built by Vose's algorithm in integer
// arithmetic): n cells, each holding a threshold and two values. A 64-bit word picks cell
// (high 32 bits * n) >> 32 and keeps its first value when the low 32 bits fall under the
// threshold, else takes its second. Value v then comes up with probability weight(v) / total,
// to within n / 2^32 (the cell pick's rounding) and 2^-32 per cell (the threshold's).
class AliasTable {
public:
    struct Cell {
        std::uint32_t threshold;  // the first value's share of the cell, in 2^-32
        std::uint32_t kept;       // the first value
        std::uint32_t other;      // the second; equal to kept when the cell is whole
    };

    AliasTable() = default;
    // values[i] drawn with weight weights[i]; values defaults to 0 to n - 1. The weights must
    // not be all zero, and their sum times their number must stay below 2^64.
    explicit AliasTable(std::span<const std::uint64_t> weights, std::span<const std::uint32_t> values = {});

    std::uint32_t draw(std::uint64_t word) const { return pick(cell(word), word); }
    // The draw in two steps, for callers that fetch many cells before reading any.
    const Cell& cell(std::uint64_t word) const { return cells_[((word >> 32) * cells_.size()) >> 32]; }
    static std::uint32_t pick(const Cell& cell, std::uint64_t word) {
        return static_cast<std::uint32_t>(word) < cell.threshold ? cell.kept : cell.other;
    }

    std::size_t size() const { return cells_.size(); }
    std::span<const Cell> cells() const { return cells_; }

private:
    std::vector<Cell> cells_;
};

struct WeightedList;

// A uniform draw of 0 to span - 1 from 32 random bits: (bits * span) >> 32.
constexpr std::uint32_t scaled(std::uint32_t bits, std::uint32_t span) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(bits) * span) >> 32);
}

// A weighted draw over entries whose weights come in runs of equal weight, as counts do: the
// run is drawn by an alias table weighted by its total, then the entry uniformly within the
// run. It holds one cell per run, not per entry, and gives every entry exactly the share the
// alias table would (to within the same roundings). A run of one entry (the commonest names
// have counts of their own) holds the entry's value in its cell, so most draws read one cell.
class RunTable {
public:
    struct Run {
        std::uint32_t start;   // the run's first entry
        std::uint32_t length;  // its number of entries
    };

    RunTable() = default;
    // The entries' values and weights, equal weights next to each other.
    explicit RunTable(const WeightedList& list);
    // Straight from a weighted list's bytes (see blob.h), indexes below `limit`.
    static RunTable read(std::span<const unsigned char> bytes, std::uint64_t limit);
    // Entries 0 to `entries` - 1 in runs of equal weight: u32 run count, then per run u32 weight
    // and u32 length.
    static RunTable readRuns(std::span<const unsigned char> bytes, std::uint64_t entries);

    std::uint32_t draw(std::uint64_t runWord, std::uint64_t entryWord) const {
        return finish(AliasTable::pick(cell(runWord), runWord), entryWord);
    }
    // The draw in steps: the run's cell, the value it picks (AliasTable::pick), then the entry.
    const AliasTable::Cell& cell(std::uint64_t runWord) const { return runTable_.cell(runWord); }
    std::uint32_t finish(std::uint32_t cellValue, std::uint64_t entryWord) const;
    // finish() in steps, for callers that fetch many runs and values before reading any, with
    // no branch on whether a cell value is a run or a value (that comes at random). The address
    // of a cell value's run, where finish() reads it (for a value: some address of the table,
    // harmless to fetch).
    const void* runAddress(std::uint32_t cellValue) const {
        return runs_.data() + (cellValue & ~severalBit) * (cellValue >> 31);
    }
    // The entry that a cell value and a word pick, then its value (valueAddress: where that is
    // read, or for a value already, some address of the table).
    struct Entry {
        std::uint32_t number;  // the value itself when `isValue`, else the entry
        bool isValue;
    };
    Entry entry(std::uint32_t cellValue, std::uint64_t entryWord) const {
        const bool several = (cellValue & severalBit) != 0;
        // A cell value of one entry reads an empty run of its own, and keeps itself.
        static constexpr Run none{0, 0};
        const Run& run = several ? runs_[cellValue & ~severalBit] : none;
        const std::uint32_t picked = run.start + scaled(static_cast<std::uint32_t>(entryWord >> 32), run.length);
        return {several ? picked : cellValue, several ? identity_ : true};
    }
    const void* valueAddress(Entry e) const { return values_.data() + e.number * (e.isValue ? 0U : 1U); }
    std::uint32_t value(Entry e) const {
        const std::uint32_t* at = e.isValue ? &e.number : &values_[e.number];
        return *at;
    }

    // The alias table over the runs (its cell values name runs or single entries' values), and
    // the runs.
    const AliasTable& runs() const { return runTable_; }
    std::span<const Run> runList() const { return runs_; }
    // The run a value of the alias table stands for, if it stands for one of several entries.
    std::optional<std::uint32_t> runOf(std::uint32_t cellValue) const {
        if ((cellValue & severalBit) == 0) return std::nullopt;
        return cellValue & ~severalBit;
    }
    // The value of entry i.
    std::uint32_t value(std::uint32_t i) const { return identity_ ? i : values_[i]; }

private:
    // A cell value with this bit is a run of several entries; without it, an entry's value.
    static constexpr std::uint32_t severalBit = 0x80000000U;
    void buildCells(std::span<const std::uint64_t> totals);

    AliasTable runTable_;
    std::vector<Run> runs_;
    std::vector<std::uint32_t> values_;  // empty when entry i has value i
    bool identity_ = false;
};

inline std::uint32_t RunTable::finish(std::uint32_t cellValue, std::uint64_t entryWord) const {
    if ((cellValue & severalBit) == 0) return cellValue;
    const Run run = runs_[cellValue & ~severalBit];
    return value(run.start + scaled(static_cast<std::uint32_t>(entryWord >> 32), run.length));
}

// Asks the processor to fetch the cache line at `address` ahead of its use (a hint only).
inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace mimeon::dataset
