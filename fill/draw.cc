/*
 * Turns 64-bit words into positions among n values by the normal and Zipf laws, and deals child
 * rows out to parents. makeGrouping adds up childrenOf over the parents once and notes the running
 * total at each 64th; parentOf later goes the other way, from a row to its parent, by working out
 * the same counts again. pickByLaw calls the libm pointers without a test, so lawFailure() must be
 * empty before a law other than uniform is drawn.
 */
#include "fill/draw.h"

#include <algorithm>
#include <cmath>

#include "fill/people.h"
#include "process/shared_library.h"

namespace mimeon::fill {

namespace {

// The libm functions the normal and Zipf laws need, loaded the first time one is used: the
// program maps no libm otherwise (and libm.a's cannot be linked into it).
struct MathFunctions {
    double (*log)(double) = nullptr;
    double (*cos)(double) = nullptr;
    double (*pow)(double, double) = nullptr;
    double (*sqrt)(double) = nullptr;
    std::string failure;
};
const MathFunctions& math() {
    static const MathFunctions loaded = [] {
        MathFunctions m;
        process::SharedLibrary library("libm.so.6");
        if (!library.resolve(m.log, "log") || !library.resolve(m.cos, "cos") || !library.resolve(m.pow, "pow") || !library.resolve(m.sqrt, "sqrt"))
            m.failure = library.failure();
        return m;
    }();
    return loaded;
}

}  // namespace

const std::string& lawFailure() { return math().failure; }

std::uint64_t Grouping::childrenOf(std::uint64_t parent) const {
    // Both low and high can come out: 2 to 5 gives pick 4 values, 0 to 3, on top of 2.
    return low + pick(mix64(key + (parent + 1) * golden), high - low + 1, distribution, spread);
}

std::pair<std::uint64_t, std::uint64_t> Grouping::parentOf(std::uint64_t r) const {
    // The last block starting at or before r: with starts 0, 130, 250, row 130 is in block 1, from
    // parent 64 on. r must be below total, as the walk has no other end.
    const auto block = static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), r) - starts.begin()) - 1;
    std::uint64_t parent = block * 64, first = starts[block];
    for (;;) {
        const std::uint64_t children = childrenOf(parent);
        if (r < first + children) return {parent, r - first};
        first += children;
        ++parent;
    }
}

Grouping makeGrouping(std::uint64_t parents, std::uint64_t low, std::uint64_t high, Distribution distribution, double spread,
                      std::uint64_t key) {
    Grouping grouping;
    grouping.low = low;
    grouping.high = high;
    grouping.distribution = distribution;
    grouping.spread = spread;
    grouping.key = key;
    grouping.parents = parents;
    grouping.starts.reserve(parents / 64 + 1);
    std::uint64_t total = 0;
    for (std::uint64_t p = 0; p < parents; ++p) {
        if (p % 64 == 0) grouping.starts.push_back(total);
        total += grouping.childrenOf(p);
        if (total > (1ULL << 62)) throw SchemaError("children per parent: more than 2^62 rows");
    }
    grouping.total = total;
    return grouping;
}

std::uint64_t pickByLaw(std::uint64_t word, std::uint64_t n, Distribution distribution, double spread) {
    if (n <= 1) return 0;
    switch (distribution) {
    case Distribution::uniform: break;
    case Distribution::normal: {
        // The half keeps u1 above 0, whose logarithm is not finite.
        const double u1 = (static_cast<double>(word >> 32) + 0.5) * 0x1.0p-32;
        const double u2 = static_cast<double>(word & 0xFFFFFFFFU) * 0x1.0p-32;
        const double z = math().sqrt(-2 * math().log(u1)) * math().cos(6.283185307179586 * u2);
        const double sd = spread > 0 ? spread : static_cast<double>(n) / 6;
        const double v = std::floor(static_cast<double>(n) / 2 + z * sd);
        return v < 0 ? 0 : v >= static_cast<double>(n) ? n - 1 : static_cast<std::uint64_t>(v);
    }
    case Distribution::zipf: {
        const double s = spread > 0 ? spread : 1;
        const double u = unitOf(word);
        const double top = static_cast<double>(n) + 1;
        const auto pow = math().pow;
        // The continuous law's integral inverted; exponent 1 needs its own form, as 1 / (1 - s)
        // would divide by 0. With n = 99, s = 1 and u = 0.5, x is 10 and v is 9.
        const double x = s == 1 ? pow(top, u) : pow(1 + u * (pow(top, 1 - s) - 1), 1 / (1 - s));
        const double v = std::floor(x) - 1;
        return v < 0 ? 0 : v >= static_cast<double>(n) ? n - 1 : static_cast<std::uint64_t>(v);
    }
    }
    return below(word, n);
}


}  // namespace mimeon::fill
