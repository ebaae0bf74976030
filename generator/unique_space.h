#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "generator/fields.h"
#include "generator/filters.h"

namespace mimeon::generator {

// A whole number below 2^128, as two words: the count of distinct records can pass 2^64.
struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend constexpr auto operator<=>(const Wide&, const Wide&) = default;
};
std::string decimalText(Wide value);
// start + count as a Wide (it never wraps).
constexpr Wide wideSum(std::uint64_t start, std::uint64_t count) {
    const std::uint64_t low = start + count;
    return {low < start ? 1U : 0U, low};
}

// What every distinct space tells, the card's (UniqueSpace) and a data set's (NationalSpace,
// generator/national_space.h): how many distinct records the chosen fields allow, as the number a
// unique run walks (at most 2^126) and as the whole count in decimal, and whether the record
// number tells every record apart already (then a generator draws as without --unique). A
// concept, not a base class: the spaces are walked record by record, where a virtual call costs.
template <class Space>
concept DistinctSpace = requires(const Space& space) {
    { space.size() } -> std::same_as<Wide>;
    { space.sizeText() } -> std::convertible_to<std::string>;
    { space.everyRecord() } -> std::same_as<bool>;
};

// The distinct records over a choice of fields, numbered 0 to size() - 1 in mixed radix: one
// digit per draw (the ten and the two after them), whose values are the draw's values that the
// chosen fields tell apart (the first of each group of values that give the same texts, in draw
// order). A draw that no chosen field depends on has a single value. With filters, only the
// cities and birth dates they leave count. The three date draws are one digit of the dates
// themselves where the fields do not tell apart every date (age) or the filters leave a window.
// Fields that show the record number tell every record apart: then there are 2^64, and the space
// holds no digits (everyRecord(): a generator draws its records as without --unique).
class UniqueSpace {
public:
    UniqueSpace() = default;
    explicit UniqueSpace(std::span<const Field> fields, Filters filters = {});

    Wide size() const { return size_; }
    std::string sizeText() const { return decimalText(size_); }
    // The draws of the record numbered `index`; throws std::out_of_range unless index < size().
    AllDraws drawsAt(Wide index) const;
    bool everyRecord() const { return everyRecord_; }
    const Filters& filters() const { return filters_; }

private:
    std::array<std::vector<std::int16_t>, allDrawCount> values_{};
    std::vector<std::int16_t> dates_;  // the date digit's values (card date numbers), if one digit
    bool everyRecord_ = false;
    Filters filters_;
    Wide size_{0, 1};
};

static_assert(DistinctSpace<UniqueSpace>);

// A keyed permutation of 0 to size - 1: a balanced Feistel network on the smallest even bit
// width that holds size - 1, walked along its cycle until the value falls inside the range.
class KeyedPermutation {
public:
    KeyedPermutation(Wide size, std::uint64_t key);
    // Throws std::out_of_range unless index < size().
    Wide operator()(Wide index) const;
    // Indexes first to first + out.size() - 1 as operator() takes them, worked out side by side
    // (one index's rounds wait on each other; several indexes' overlap): faster for runs of rows.
    void run(std::uint64_t first, std::span<Wide> out) const;
    Wide size() const { return size_; }

private:
    std::uint64_t round(std::uint64_t half, unsigned which) const;

    Wide size_;
    unsigned halfBits_;
    std::uint64_t halfMask_;
    std::array<std::uint64_t, 6> roundKeys_{};
};

}  // namespace mimeon::generator
