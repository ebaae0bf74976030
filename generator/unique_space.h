#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "generator/record.h"

namespace mimeon::generator {

__extension__ using uint128 = unsigned __int128;

std::string decimalText(uint128 value);

// The distinct records over a choice of fields, numbered 0 to size() - 1 in mixed radix: one
// digit per part a field shows (distinct first names, distinct last names, house number and
// street, the city row as far as the chosen fields tell rows apart, phone prefix and line, and
// day, month and year). Parts no chosen field shows have a single value.
class UniqueSpace {
public:
    UniqueSpace() = default;
    explicit UniqueSpace(std::span<const Field> fields);

    uint128 size() const { return size_; }
    // The draws of the record numbered `index` (below size()).
    std::array<std::int16_t, 10> drawsAt(uint128 index) const;

private:
    std::array<std::vector<std::int16_t>, 4> rows_;  // representative table rows: first, last, street, city
    std::array<std::uint32_t, 10> radix_{};           // one per draw, 1 where the draw is not shown
    uint128 size_ = 1;
};

// A keyed permutation of 0 to size - 1: a balanced Feistel network on the smallest even bit
// width that holds size - 1, walked along its cycle until the value falls inside the range.
class KeyedPermutation {
public:
    KeyedPermutation(uint128 size, std::uint64_t key);
    uint128 operator()(uint128 index) const;
    uint128 size() const { return size_; }

private:
    std::uint64_t round(std::uint64_t half, unsigned which) const;

    uint128 size_;
    unsigned halfBits_;
    std::uint64_t halfMask_;
    std::array<std::uint64_t, 6> roundKeys_{};
};

}  // namespace mimeon::generator
