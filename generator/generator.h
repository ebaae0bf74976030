#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "generator/record.h"
#include "generator/unique_space.h"
#include "identity/draw_ranges.h"

namespace mimeon::generator {

// Record k of seed S, computed from (S, k) alone:
//
//   key     = splitMix64(S + g)                      the first SplitMix64 output of seed S
//   w[j]    = splitMix64(key + (5k + j + 1) * g)     j = 0 to 4, arithmetic modulo 2^64
//   x[2j]   = w[j] >> 33,  x[2j+1] = w[j] & (2^31 - 1)
//   draw i  = base[i] + floor(x[i] / 2^31 * span[i]) = base[i] + (x[i] * span[i]) >> 31
//
// where g = 0x9E3779B97F4A7C15 and splitMix64(z) is the SplitMix64 output function of z (the
// increment already added). The ten draws take their fractions x[i] / 2^31 in the order of the
// card's draw, with the same bases and spans: house number, first name, last name, street, city,
// phone prefix, phone line, day, month, year. So the words of record k are outputs 5k + 1 to
// 5k + 5 of a SplitMix64 stream seeded with `key`, and any record is reached at once.
inline constexpr std::uint64_t golden64 = 0x9E3779B97F4A7C15ULL;

constexpr std::uint64_t splitMix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr std::uint64_t recordKey(std::uint64_t seed) { return splitMix64(seed + golden64); }

// The ten 31-bit fraction numerators of record k.
using Fractions = std::array<std::uint32_t, 10>;
inline Fractions keyedFractions(std::uint64_t key, std::uint64_t k) {
    Fractions x{};
    std::uint64_t counter = key + (5 * k) * golden64;
    for (std::size_t j = 0; j < 5; ++j) {
        counter += golden64;
        const std::uint64_t word = splitMix64(counter);
        x[2 * j] = static_cast<std::uint32_t>(word >> 33);
        x[2 * j + 1] = static_cast<std::uint32_t>(word & 0x7FFFFFFFU);
    }
    return x;
}

// The ten draws from their fraction numerators (each below 2^31).
using Draws = std::array<std::int16_t, 10>;
inline Draws drawsFromFractions(const Fractions& fractions) {
    Draws draws{};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        // floor(x / 2^31 * span) exactly: x * span stays below 2^45.
        const auto scaled = (static_cast<std::uint64_t>(fractions[i]) * static_cast<std::uint64_t>(drawRanges[i].span)) >> 31;
        draws[i] = static_cast<std::int16_t>(drawRanges[i].base + static_cast<int>(scaled));
    }
    return draws;
}

// The record that ten draws (each within its range) select from the tables.
Record recordFromDraws(const Draws& draws);

class Generator {
public:
    // Every record drawn as the card draws one, uniform over table rows.
    explicit Generator(std::uint64_t seed);
    // Records 0 to space.size() - 1 are pairwise distinct in the given fields: record k is the
    // combination at a keyed permutation of k, so the draw is uniform over distinct texts.
    // Asking such a generator for a record k >= space.size() throws std::out_of_range.
    Generator(std::uint64_t seed, UniqueSpace space);

    Record record(std::uint64_t k) const { return recordFromDraws(draws(k)); }
    // The ten drawn numbers of record k.
    Draws draws(std::uint64_t k) const {
        return unique_ ? uniqueDraws(k) : drawsFromFractions(keyedFractions(key_, k));
    }

    std::uint64_t seed() const { return seed_; }
    const UniqueSpace* uniqueSpace() const { return unique_ ? &space_ : nullptr; }

private:
    Draws uniqueDraws(std::uint64_t k) const;

    std::uint64_t seed_;
    std::uint64_t key_;
    bool unique_ = false;
    UniqueSpace space_;
    KeyedPermutation permutation_{Wide{0, 1}, 0};
};

}  // namespace mimeon::generator
