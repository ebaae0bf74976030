/*
 * Builds the tables behind constant-time weighted draws. AliasTable pairs entries lighter than the
 * average with heavier ones until each cell holds the same weight, so a draw needs one cell and
 * one comparison. RunTable groups neighbouring entries of equal weight and has an AliasTable draw
 * among the runs by their totals. Whether it starts from a list in memory or from bytes, it must
 * fill runs_, identity_ and values_ before buildCells, which reads them.
 */
#include "dataset/alias_table.h"

#include <cmath>
#include <stdexcept>

#include "dataset/blob.h"

namespace mimeon::dataset {

namespace {

// floor(part / total * 2^32) for part < total.
std::uint32_t share32(std::uint64_t part, std::uint64_t total) {
    // part is below total and so below 2^32, which lets the shifted value fit 64 bits: 1 of 4
    // gives 0x40000000.
    if (total <= 0xFFFFFFFFULL) return static_cast<std::uint32_t>((part << 32) / total);
    const long double exact = static_cast<long double>(part) / static_cast<long double>(total) * 0x1p32L;
    // The quotient can round up to 1, and 2^32 does not fit the result, so the share is capped.
    return exact >= 4294967295.0L ? 0xFFFFFFFFU : static_cast<std::uint32_t>(exact);
}

}  // namespace

AliasTable::AliasTable(std::span<const std::uint64_t> weights, std::span<const std::uint32_t> values) {
    const std::size_t n = weights.size();
    if (n == 0 || n > 0xFFFFFFFFULL) throw std::invalid_argument("alias table: no weights or too many");
    if (!values.empty() && values.size() != n) throw std::invalid_argument("alias table: values and weights differ in number");
    std::uint64_t total = 0;
    for (const std::uint64_t w : weights) {
        // total never passes UINT64_MAX / n, so the subtraction cannot wrap, and neither can a
        // weight times n below.
        if (w > (UINT64_MAX / n) - total) throw std::invalid_argument("alias table: weights too large");
        total += w;
    }
    if (total == 0) throw std::invalid_argument("alias table: all weights zero");
    // Each weight scaled by n: a cell holds exactly `total`.
    std::vector<std::uint64_t> scaledWeight(n);
    std::vector<std::uint32_t> small, large;
    for (std::size_t i = 0; i < n; ++i) {
        scaledWeight[i] = weights[i] * n;
        (scaledWeight[i] < total ? small : large).push_back(static_cast<std::uint32_t>(i));
    }
    auto value = [&](std::uint32_t i) { return values.empty() ? i : values[i]; };
    cells_.resize(n);
    while (!small.empty() && !large.empty()) {
        const std::uint32_t s = small.back();
        small.pop_back();
        const std::uint32_t l = large.back();
        cells_[s] = {share32(scaledWeight[s], total), value(s), value(l)};
        // The large entry fills the rest of the small one's cell. Weights 1 and 3 scale to 2 and 6
        // with a total of 4: cell 0 is split between them at 0x80000000, and entry 1 is left with
        // 4, a whole cell.
        scaledWeight[l] -= total - scaledWeight[s];
        if (scaledWeight[l] < total) {
            large.pop_back();
            small.push_back(l);
        }
    }
    // What is left holds a whole cell (exactly, as the arithmetic is exact).
    for (const std::uint32_t i : large) cells_[i] = {0xFFFFFFFFU, value(i), value(i)};
    // A low word of 0xFFFFFFFF is not under this threshold and takes the second value, so both
    // values must be the same.
    for (const std::uint32_t i : small) cells_[i] = {0xFFFFFFFFU, value(i), value(i)};
}

void RunTable::buildCells(std::span<const std::uint64_t> totals) {
    std::vector<std::uint32_t> cellValues(runs_.size());
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        // A single value of 2^31 or more would be taken for a run because of its top bit, so it
        // goes through runs_ instead; with length 1 the entry draw always gives the run's start.
        if (runs_[r].length == 1 && value(runs_[r].start) < severalBit) {
            cellValues[r] = value(runs_[r].start);
        } else {
            cellValues[r] = static_cast<std::uint32_t>(r) | severalBit;
        }
    }
    runTable_ = AliasTable(totals, cellValues);
}

RunTable::RunTable(const WeightedList& list) {
    std::vector<std::uint64_t> totals;
    for (std::size_t i = 0; i < list.weights.size(); ++i) {
        // Weights 5, 5, 3 give runs {0, 2} and {2, 1} with totals 10 and 3. Equal weights that are
        // not neighbours make separate runs.
        if (i == 0 || list.weights[i] != list.weights[i - 1]) {
            runs_.push_back({static_cast<std::uint32_t>(i), 0});
            totals.push_back(0);
        }
        ++runs_.back().length;
        totals.back() += list.weights[i];
    }
    identity_ = true;
    for (std::size_t i = 0; i < list.indexes.size(); ++i) identity_ = identity_ && list.indexes[i] == i;
    if (!identity_) values_ = list.indexes;
    buildCells(totals);
}

RunTable RunTable::read(std::span<const unsigned char> bytes, std::uint64_t limit) {
    ByteReader in(bytes);
    const std::uint64_t entries = in.varint();
    const std::uint64_t runCount = in.varint();
    if (entries > in.remaining() || runCount > entries) throw BlobError("data set: a weighted list does not add up");
    RunTable table;
    std::vector<std::uint64_t> totals;
    totals.reserve(runCount);
    table.runs_.reserve(runCount);
    table.identity_ = true;
    std::uint32_t at = 0;
    for (std::uint64_t r = 0; r < runCount; ++r) {
        const std::uint64_t weight = in.varint();
        const std::uint64_t length = in.varint();
        // at never passes entries, so entries - at cannot wrap; the division keeps weight * length
        // within 64 bits.
        if (length == 0 || length > entries - at || (weight != 0 && length > UINT64_MAX / weight)) {
            throw BlobError("data set: a weighted list does not add up");
        }
        table.runs_.push_back({at, static_cast<std::uint32_t>(length)});
        totals.push_back(weight * length);
        std::uint64_t index = 0;
        for (std::uint64_t i = 0; i < length; ++i, ++at) {
            index += in.varint();
            if (index >= limit) throw BlobError("data set: an index out of range");
            if (table.identity_ && index != at) {
                // Not entry i = value i after all: spell out the values so far.
                table.identity_ = false;
                table.values_.reserve(entries);
                for (std::uint32_t j = 0; j < at; ++j) table.values_.push_back(j);
            }
            if (!table.identity_) table.values_.push_back(static_cast<std::uint32_t>(index));
        }
    }
    if (at != entries) throw BlobError("data set: a weighted list does not add up");
    table.buildCells(totals);
    return table;
}

RunTable RunTable::readRuns(std::span<const unsigned char> bytes, std::uint64_t entries) {
    ByteReader in(bytes);
    const std::uint32_t runCount = in.u32();
    // Each run takes 8 bytes, so the sizes allocated below are bounded by the bytes at hand.
    if (runCount > in.remaining() / 8) throw BlobError("data set: a run list does not add up");
    RunTable table;
    table.identity_ = true;
    std::vector<std::uint64_t> totals(runCount);
    table.runs_.resize(runCount);
    std::uint64_t at = 0;
    for (std::uint32_t r = 0; r < runCount; ++r) {
        const std::uint32_t weight = in.u32();
        const std::uint32_t length = in.u32();
        if (length == 0 || length > entries - at) throw BlobError("data set: a run list does not add up");
        table.runs_[r] = {static_cast<std::uint32_t>(at), length};
        totals[r] = static_cast<std::uint64_t>(weight) * length;
        at += length;
    }
    if (at != entries) throw BlobError("data set: a run list does not add up");
    table.buildCells(totals);
    return table;
}

}  // namespace mimeon::dataset
