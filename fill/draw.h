#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fill/plan.h"
#include "generator/fnv1a.h"

// The draws of values from 64-bit words: a number below n, a fraction, and where a law
// (uniform, normal, Zipf) puts a draw among n values.

namespace mimeon::fill {

// A number below n: the word's fraction of n.
inline std::uint64_t below(std::uint64_t word, std::uint64_t n) {
    __extension__ using u128 = unsigned __int128;
    return static_cast<std::uint64_t>((static_cast<u128>(word) * n) >> 64);
}
inline double unitOf(std::uint64_t word) { return static_cast<double>(word >> 11) * 0x1.0p-53; }

// Where among n values (0 to n - 1) a draw falls: uniformly, by a normal law around the middle
// (`spread` its standard deviation, default a sixth of the span; clamped to the ends) or by
// Zipf's law with exponent `spread` (default 1): value v with a weight of 1 / (v + 1)^s, as the
// continuous law gives it, so the first values are the most common.
// The uniform draw is inline (most columns'); the laws are pickByLaw()'s.
std::uint64_t pickByLaw(std::uint64_t word, std::uint64_t n, Distribution distribution, double spread);
inline std::uint64_t pick(std::uint64_t word, std::uint64_t n, Distribution distribution, double spread) {
    if (n <= 1) return 0;
    return distribution == Distribution::uniform ? below(word, n) : pickByLaw(word, n, distribution, spread);
}

// FNV-1a of a name: what keys a table's or a column's values, so that adding one moves no other.
inline std::uint64_t nameHash(std::string_view name) { return generator::fnv1a64(name); }

// Why the normal and Zipf laws cannot be drawn here (libm could not be loaded), else empty.
const std::string& lawFailure();

}  // namespace mimeon::fill
