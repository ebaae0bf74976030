// Statistical quality of the random source and of the draws made from it. Every seed and every
// clock reading is fixed, so each statistic comes out the same on every run: a test here passes
// or fails for good, never by chance. Each threshold lies far above what a sound generator gives
// and far below what a biased or badly seeded one gives; the latter is shown with two faulty
// sources that must fail the same checks.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "identity/identity.h"
#include "tests/identity/identity_test_support.h"
#include "console/random_source.h"

namespace mimeon {
namespace {

using testing::FixedClock;
using testing::startOfTick;

double chiSquare(const std::vector<std::int64_t>& counts) {
    std::int64_t total = 0;
    for (auto c : counts) total += c;
    const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
    double sum = 0;
    for (auto c : counts) sum += (static_cast<double>(c) - expected) * (static_cast<double>(c) - expected) / expected;
    return sum;
}

// Seven standard deviations above the mean of a chi-square with `buckets` - 1 degrees of freedom.
double threshold(std::size_t buckets) {
    const double freedom = static_cast<double>(buckets - 1);
    return freedom + 7 * std::sqrt(2 * freedom);
}

std::uint32_t kOf(double fraction) { return static_cast<std::uint32_t>(fraction * 0x1p31); }

// --- one long stream of fractions after each of a few reseeds ---

struct StreamStatistics {
    double highBits;     // the top 10 of the 31 bits of k
    double lowBits;      // the bottom 10 bits of k
    double serialPairs;  // the top 5 bits of two consecutive fractions
};

constexpr std::size_t streamBuckets = 1024;

StreamStatistics streamStatistics(FractionSource& random) {
    std::vector<std::int64_t> high(streamBuckets), low(streamBuckets), pairs(streamBuckets);
    for (double seed : {0.0, 1.0, -7.0, 12.5, 3.14159, 43199.99892723646, 86399.99785, 1e20}) {
        random.reseedRandom(seed);
        std::uint32_t previous = kOf(random.nextFraction());
        for (int i = 0; i < (1 << 17); ++i) {
            const std::uint32_t k = kOf(random.nextFraction());
            ++high[k >> 21];
            ++low[k & 1023];
            ++pairs[((previous >> 26) << 5) | (k >> 26)];
            previous = k;
        }
    }
    return {chiSquare(high), chiSquare(low), chiSquare(pairs)};
}

// --- the ten draws of identities drawn at consecutive clock ticks ---

struct DrawField {
    const char* name;
    int base;
    int span;
    std::int16_t Identity::*field;
};

constexpr std::array<DrawField, 10> drawFields{{
    {"houseNumber", 100, 3000, &Identity::houseNumber},
    {"firstNameIndex", 1, 100, &Identity::firstNameIndex},
    {"lastNameIndex", 1, 100, &Identity::lastNameIndex},
    {"streetIndex", 1, 50, &Identity::streetIndex},
    {"cityIndex", 1, 49, &Identity::cityIndex},
    {"phonePrefix", 99, 901, &Identity::phonePrefix},
    {"phoneLine", 999, 9001, &Identity::phoneLine},
    {"birthDay", 1, 28, &Identity::birthDay},
    {"birthMonth", 1, 12, &Identity::birthMonth},
    {"birthYear", 60, 25, &Identity::birthYear},
}};

// About an hour and a half of ticks from noon on: some 11 identities per value of the widest draw.
constexpr std::int64_t firstTick = 786520;
constexpr std::int64_t tickCount = 100000;
constexpr std::size_t serialBuckets = 10;

struct ReseedStatistics {
    std::array<double, drawFields.size()> perDraw{};
    double serialHouseNumbers = 0;  // tenths of the house-number range at two consecutive ticks
    std::size_t distinctIdentities = 0;
};

ReseedStatistics reseedStatistics(FractionSource& random) {
    std::array<std::vector<std::int64_t>, drawFields.size()> counts;
    for (std::size_t d = 0; d < drawFields.size(); ++d) counts[d].resize(static_cast<std::size_t>(drawFields[d].span));
    std::vector<std::int64_t> serial(serialBuckets * serialBuckets);
    std::set<std::array<std::int16_t, drawFields.size()>> identities;
    FixedClock clock;
    std::size_t previousTenth = 0;
    for (std::int64_t tick = firstTick; tick < firstTick + tickCount; ++tick) {
        clock.set(startOfTick(tick));
        const Identity identity = drawIdentity(clock, random);
        std::array<std::int16_t, drawFields.size()> values{};
        for (std::size_t d = 0; d < drawFields.size(); ++d) {
            values[d] = identity.*drawFields[d].field;
            ++counts[d][static_cast<std::size_t>(values[d] - drawFields[d].base)];
        }
        identities.insert(values);
        const auto tenth = static_cast<std::size_t>((identity.houseNumber - 100) * 10 / 3000);
        if (tick > firstTick) ++serial[previousTenth * serialBuckets + tenth];
        previousTenth = tenth;
    }
    ReseedStatistics result;
    for (std::size_t d = 0; d < drawFields.size(); ++d) result.perDraw[d] = chiSquare(counts[d]);
    result.serialHouseNumbers = chiSquare(serial);
    result.distinctIdentities = identities.size();
    return result;
}

// --- two faulty sources that the checks must catch ---

// Reseeds from the whole seconds of the reading only: some 18 ticks in a row share a sequence.
class IntegerSeeded : public FractionSource {
public:
    void reseedRandom(double value) override { inner_.reseedRandom(std::floor(value)); }
    double nextFraction() override { return inner_.nextFraction(); }

private:
    RandomSource inner_;
};

// Never sets the lowest bit of k.
class LowBitStuck : public FractionSource {
public:
    void reseedRandom(double value) override { inner_.reseedRandom(value); }
    double nextFraction() override { return static_cast<double>(kOf(inner_.nextFraction()) & ~1u) * 0x1p-31; }

private:
    RandomSource inner_;
};

TEST(RandomQuality, FractionStreamsAreUniformInHighAndLowBitsAndInConsecutivePairs) {
    RandomSource random;
    const auto stats = streamStatistics(random);
    EXPECT_LT(stats.highBits, threshold(streamBuckets));
    EXPECT_LT(stats.lowBits, threshold(streamBuckets));
    EXPECT_LT(stats.serialPairs, threshold(streamBuckets));
}

TEST(RandomQuality, EveryDrawIsUniformOverIdentitiesOfConsecutiveTicks) {
    RandomSource random;
    const auto stats = reseedStatistics(random);
    for (std::size_t d = 0; d < drawFields.size(); ++d) {
        EXPECT_LT(stats.perDraw[d], threshold(static_cast<std::size_t>(drawFields[d].span))) << drawFields[d].name;
    }
    EXPECT_LT(stats.serialHouseNumbers, threshold(serialBuckets * serialBuckets));
    EXPECT_EQ(stats.distinctIdentities, static_cast<std::size_t>(tickCount));
}

TEST(RandomQuality, ASourceSeededFromWholeSecondsFailsTheChecks) {
    IntegerSeeded random;
    const auto stats = reseedStatistics(random);
    for (std::size_t d = 0; d < drawFields.size(); ++d) {
        EXPECT_GT(stats.perDraw[d], threshold(static_cast<std::size_t>(drawFields[d].span))) << drawFields[d].name;
    }
    EXPECT_LT(stats.distinctIdentities, static_cast<std::size_t>(tickCount) / 10);
}

TEST(RandomQuality, ASourceWithAStuckLowBitFailsTheChecks) {
    LowBitStuck random;
    EXPECT_GT(streamStatistics(random).lowBits, threshold(streamBuckets));
}

}  // namespace
}  // namespace mimeon
