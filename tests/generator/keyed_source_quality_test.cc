// Chi-square tests of the keyed source: each draw alone, neighbouring draws of one record and
// the same draw of neighbouring records must look uniform. Faulty sources show that the tests
// can fail.

#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dataset/card_draws.h"
#include "generator/generator.h"

namespace mimeon::generator {
namespace {

using Source = std::function<Fractions(std::uint64_t key, std::uint64_t k)>;

constexpr std::uint64_t records = 200'000;
constexpr int cells = 10;  // per draw, by value * 10 / span; joint tests use 10 x 10 cells

// Standard normal deviate of a chi-square statistic (Wilson and Hilferty).
double zScore(double chiSquare, double degrees) {
    const double v = 2.0 / (9.0 * degrees);
    return (std::cbrt(chiSquare / degrees) - (1.0 - v)) / std::sqrt(v);
}

// The draws' cells: value - base scaled to 0 to 9 (spans not divisible by 10 are nearly even,
// so marginal cells use the exact value counts where the span is small).
int cellOf(std::size_t draw, std::int16_t value) {
    return static_cast<int>(static_cast<long>(value - drawRanges[draw].base) * cells / drawRanges[draw].span);
}

// The largest |z| over all the tests, with the name of the worst.
std::pair<double, std::string> worstDeviation(const Source& source, std::uint64_t seed) {
    const std::uint64_t key = recordKey(seed);
    std::vector<std::vector<std::uint64_t>> marginal(10);
    for (std::size_t i = 0; i < 10; ++i) marginal[i].assign(static_cast<std::size_t>(drawRanges[i].span), 0);
    std::vector<std::vector<std::uint64_t>> pairs(9, std::vector<std::uint64_t>(cells * cells, 0));
    std::vector<std::vector<std::uint64_t>> neighbours(10, std::vector<std::uint64_t>(cells * cells, 0));
    Draws previous = drawsFromFractions(source(key, 0));
    for (std::uint64_t k = 1; k <= records; ++k) {
        const Draws d = drawsFromFractions(source(key, k));
        for (std::size_t i = 0; i < 10; ++i) {
            ++marginal[i][static_cast<std::size_t>(d[i] - drawRanges[i].base)];
            ++neighbours[i][static_cast<std::size_t>(cellOf(i, previous[i]) * cells + cellOf(i, d[i]))];
            if (i + 1 < 10) ++pairs[i][static_cast<std::size_t>(cellOf(i, d[i]) * cells + cellOf(i + 1, d[i + 1]))];
        }
        previous = d;
    }
    std::pair<double, std::string> worst{0, ""};
    auto consider = [&](const std::vector<std::uint64_t>& counts, const std::vector<double>& expectedShare, const std::string& name) {
        double chi = 0;
        for (std::size_t c = 0; c < counts.size(); ++c) {
            const double e = expectedShare[c] * static_cast<double>(records);
            chi += (static_cast<double>(counts[c]) - e) * (static_cast<double>(counts[c]) - e) / e;
        }
        const double z = zScore(chi, static_cast<double>(counts.size() - 1));
        if (std::abs(z) > std::abs(worst.first)) worst = {z, name};
    };
    for (std::size_t i = 0; i < 10; ++i) {
        const auto span = static_cast<std::size_t>(drawRanges[i].span);
        consider(marginal[i], std::vector<double>(span, 1.0 / static_cast<double>(span)), "draw " + std::to_string(i));
        // Cell shares from the exact number of values in each cell.
        std::vector<double> share(cells, 0);
        for (std::size_t v = 0; v < span; ++v) share[static_cast<std::size_t>(cellOf(i, static_cast<std::int16_t>(drawRanges[i].base + static_cast<int>(v))))] += 1.0 / static_cast<double>(span);
        std::vector<double> joint(cells * cells);
        for (int a = 0; a < cells; ++a)
            for (int b = 0; b < cells; ++b) joint[static_cast<std::size_t>(a * cells + b)] = share[static_cast<std::size_t>(a)] * share[static_cast<std::size_t>(b)];
        consider(neighbours[i], joint, "draw " + std::to_string(i) + " of neighbouring records");
        if (i + 1 < 10) {
            std::vector<double> shareNext(cells, 0);
            const auto spanNext = static_cast<std::size_t>(drawRanges[i + 1].span);
            for (std::size_t v = 0; v < spanNext; ++v) shareNext[static_cast<std::size_t>(cellOf(i + 1, static_cast<std::int16_t>(drawRanges[i + 1].base + static_cast<int>(v))))] += 1.0 / static_cast<double>(spanNext);
            for (int a = 0; a < cells; ++a)
                for (int b = 0; b < cells; ++b) joint[static_cast<std::size_t>(a * cells + b)] = share[static_cast<std::size_t>(a)] * shareNext[static_cast<std::size_t>(b)];
            consider(pairs[i], joint, "draws " + std::to_string(i) + " and " + std::to_string(i + 1));
        }
    }
    return worst;
}

// Beyond 5 standard deviations: about one chance in 3.5 million per statistic.
constexpr double limit = 5.0;

TEST(KeyedSourceQuality, LooksUniformAndIndependent) {
    for (const std::uint64_t seed : {1ULL, 42ULL}) {
        const auto [z, name] = worstDeviation(keyedFractions, seed);
        EXPECT_LT(std::abs(z), limit) << "seed " << seed << ": " << name;
        RecordProperty("worst_z_seed_" + std::to_string(seed), std::to_string(z) + " " + name);
    }
}

struct FaultySource {
    const char* fault;
    Source source;
    friend void PrintTo(const FaultySource& f, std::ostream* os) { *os << f.fault; }
};

class KeyedSourceFaults : public ::testing::TestWithParam<FaultySource> {};

TEST_P(KeyedSourceFaults, AreCaught) {
    const auto [z, name] = worstDeviation(GetParam().source, 1);
    EXPECT_GT(std::abs(z), limit) << GetParam().fault;
}

INSTANTIATE_TEST_SUITE_P(
    Faulty, KeyedSourceFaults,
    ::testing::Values(
        // Both halves of a word give the same fraction: neighbouring draws agree.
        FaultySource{"a word used twice",
                     [](std::uint64_t key, std::uint64_t k) {
                         Fractions x = keyedFractions(key, k);
                         for (std::size_t j = 0; j < 10; j += 2) x[j + 1] = x[j];
                         return x;
                     }},
        // The counter without the mixing: each record steps every draw by the same amount.
        FaultySource{"an unmixed counter",
                     [](std::uint64_t key, std::uint64_t k) {
                         Fractions x{};
                         for (std::size_t i = 0; i < 10; ++i) x[i] = static_cast<std::uint32_t>((key + (10 * k + i) * golden64) >> 33);
                         return x;
                     }},
        // Fractions squared: small values too likely.
        FaultySource{"a biased fraction",
                     [](std::uint64_t key, std::uint64_t k) {
                         Fractions x = keyedFractions(key, k);
                         for (auto& f : x) f = static_cast<std::uint32_t>((static_cast<std::uint64_t>(f) * f) >> 31);
                         return x;
                     }}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.fault; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
}  // namespace mimeon::generator
