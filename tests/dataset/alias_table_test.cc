/*
 * Checks the alias table from two sides: the cells are turned back into exact shares and held
 * against the weights, and a long run of draws is put through a chi-square test. The rest covers
 * weights the table refuses, the conversion between dates and day numbers, and the strict date
 * parser. Inputs are fixed or computed from a loop counter, so a failure repeats on the next run.
 */
#include "dataset/alias_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dataset/civil_date.h"
#include "dataset/us_data.h"

namespace mimeon::dataset {
namespace {

// The probability the table gives each value: each cell 1/n, split at its threshold.
std::vector<double> impliedShares(const AliasTable& table, std::size_t values) {
    std::vector<double> share(values, 0.0);
    const double cell = 1.0 / static_cast<double>(table.size());
    for (const AliasTable::Cell& c : table.cells()) {
        if (c.kept == c.other) {
            share[c.kept] += cell;
        } else {
            // The threshold counts in units of 2^-32, so 0x80000000 gives 0.5. For weights {3, 1},
            // a cell holding only value 0 and a cell split in half would give value 0 a share of
            // 0.5 + 0.25 = 0.75.
            const double kept = std::ldexp(static_cast<double>(c.threshold), -32);
            share[c.kept] += cell * kept;
            share[c.other] += cell * (1.0 - kept);
        }
    }
    return share;
}

TEST(AliasTable, EveryValueGetsItsWeightsShare) {
    const std::vector<std::vector<std::uint64_t>> cases{
        {1},
        {0, 5},
        {3, 1},
        {1, 1, 1, 1, 1, 1, 1},
        {1000000, 1, 1, 0, 7, 250000, 3},
        {5, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& weights : cases) {
        const AliasTable table(weights);
        double total = 0;
        for (const auto w : weights) total += static_cast<double>(w);
        const auto share = impliedShares(table, weights.size());
        for (std::size_t i = 0; i < weights.size(); ++i) {
            EXPECT_NEAR(share[i], static_cast<double>(weights[i]) / total, 1e-9) << "value " << i;
            if (weights[i] == 0) {
                // Nearness is not enough here: a value of weight 0 may own no part of a cell, or a
                // rare draw could return it.
                EXPECT_EQ(share[i], 0.0);
            }
        }
    }
}

TEST(AliasTable, DrawsMapValuesAndFollowTheWeights) {
    const std::vector<std::uint64_t> weights{50, 30, 15, 5};
    const std::vector<std::uint32_t> values{70, 71, 72, 73};
    const AliasTable table(weights, values);
    std::vector<double> seen(4, 0.0);
    const int n = 400000;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t v = table.draw(splitMix64(static_cast<std::uint64_t>(i) * golden64));
        // These checks must stop the test, as v - 70 is the index into seen.
        ASSERT_GE(v, 70U);
        ASSERT_LE(v, 73U);
        seen[v - 70] += 1;
    }
    // Chi-square with 3 degrees of freedom: 16.27 is the 0.001 point.
    double chi = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double expected = n * static_cast<double>(weights[i]) / 100.0;
        chi += (seen[i] - expected) * (seen[i] - expected) / expected;
    }
    EXPECT_LT(chi, 16.27);
}

TEST(AliasTable, RefusesWeightsItCannotHold) {
    EXPECT_THROW(AliasTable(std::vector<std::uint64_t>{}), std::invalid_argument);
    EXPECT_THROW(AliasTable(std::vector<std::uint64_t>{0, 0}), std::invalid_argument);
    // The sum is 2^64 - 2, which still fits 64 bits, so a check for wrap-around alone would not
    // refuse it.
    EXPECT_THROW(AliasTable(std::vector<std::uint64_t>{UINT64_MAX / 2, UINT64_MAX / 2}), std::invalid_argument);
    EXPECT_THROW(AliasTable(std::vector<std::uint64_t>{1, 2}, std::vector<std::uint32_t>{1}), std::invalid_argument);
}

TEST(CivilDate, DaysRoundTripAndKnownDays) {
    EXPECT_EQ(daysFromCivil({1970, 1, 1}), 0);
    EXPECT_EQ(daysFromCivil({2000, 3, 1}), 11017);
    EXPECT_EQ(daysFromCivil({1900, 1, 1}), -25567);
    // Covers about 2190 years on either side of 1970, so negative day numbers and years before 1
    // are converted too.
    for (std::int64_t d = -800000; d <= 800000; d += 97) {
        const CivilDate c = civilFromDays(d);
        ASSERT_EQ(daysFromCivil(c), d);
        ASSERT_GE(c.day, 1);
        ASSERT_LE(c.day, daysInMonth(c.year, c.month));
    }
    // A leap day moved to a common year becomes February 28, not March 1.
    EXPECT_EQ(addYears({2024, 2, 29}, -1), (CivilDate{2023, 2, 28}));
    EXPECT_EQ(addYears({2024, 2, 29}, -4), (CivilDate{2020, 2, 29}));
}

TEST(CivilDate, ParsesOnlyRealDays) {
    EXPECT_EQ(parseCivilDate("2025-01-01"), (CivilDate{2025, 1, 1}));
    EXPECT_EQ(parseCivilDate("2024-02-29"), (CivilDate{2024, 2, 29}));
    for (const char* bad : {"2023-02-29", "2025-13-01", "2025-00-10", "2025-04-31", "0000-01-01", "2025-1-01",
                            "2025/01/01", "20250101", "", "2025-01-01x", "+025-01-01"}) {
        EXPECT_FALSE(parseCivilDate(bad)) << bad;
    }
}

}  // namespace
}  // namespace mimeon::dataset
