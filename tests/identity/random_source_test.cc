/*
 * Pins down the clock reading, the floor function and the fraction generator to exact values
 * rather than tolerances, because a reading is what seeds a sequence and one differing bit can
 * change every later draw. The clock tests feed fixed samples through readingAt and compare whole
 * ticks since midnight. The generator tests compare sequences: fractionsAfterReseed starts a new
 * source per call, so two equal vectors mean that two seeds are equivalent. Together they fix the
 * chain from time of day to tick, to single-precision seed, to fractions, to integer draws.
 */
#include "console/random_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/identity/identity_test_support.h"
#include "console/run_time_error.h"

namespace mimeon {
namespace {

using testing::FixedClock;
using testing::largestFraction;
using testing::startOfTick;

// Seconds per tick. The day holds 1573040 full ticks and a remainder: the last one starts at
// 86399.99785 s, about 2 ms before midnight, so tick numbers run from 0 to 1573040 inclusive.
constexpr double tickSeconds = 0.05492549321979919;
constexpr std::int64_t lastTickOfDay = 1573040;

double readingAt(TimeOfDay sample) {
    FixedClock clock(sample);
    return timeOfDaySeconds(clock);
}

// Builds a new source on each call, so the result depends on the seed value alone and not on
// earlier draws.
std::vector<double> fractionsAfterReseed(double value, int count) {
    RandomSource random;
    random.reseedRandom(value);
    std::vector<double> fractions;
    for (int i = 0; i < count; ++i) fractions.push_back(random.nextFraction());
    return fractions;
}

struct ClockCase {
    TimeOfDay sample;
    double seconds;
};

// Expected values are compared with EXPECT_EQ, since a reading must be the exact product of tick
// number and tickSeconds. For 43200.999999999 s the quotient is about 786538.2, so the reading is
// 786538 ticks.
TEST(TimeOfDaySeconds, CountsWholeTicksSinceMidnight) {
    const std::array<ClockCase, 7> cases{{
        {{0, 0}, 0.0},
        {{0, 54925493}, 0.0},                         // just short of the first tick
        {{0, 54925494}, tickSeconds},                 // the first tick
        {{43200, 0}, 43199.99892723646},              // noon: 786520 ticks
        {{43200, 999999999}, 786538 * tickSeconds},   // still within noon's second
        {{86399, 999999999}, 1573040 * tickSeconds},  // the last tick of the day
        {{86399, 961000000}, 1573039 * tickSeconds},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sample.seconds << " s " << c.sample.nanoseconds << " ns");
        EXPECT_EQ(readingAt(c.sample), c.seconds);
    }
    EXPECT_EQ(readingAt({43200, 0}), 786520 * tickSeconds);
    EXPECT_LT(readingAt({86399, 999999999}), 86400.0);
}

// Every tick of the day: its first nanosecond reads that tick exactly, the nanosecond before
// reads the tick before, and each reading rounds to a single-precision value of its own.
TEST(TimeOfDaySeconds, EveryTickOfTheDayIsExactAndGivesItsOwnSinglePrecisionValue) {
    // Starts below zero so that tick 0, whose reading is 0, passes the strict comparison too.
    float previous = -1;
    for (std::int64_t tick = 0; tick <= lastTickOfDay; ++tick) {
        const TimeOfDay start = startOfTick(tick);
        const double reading = readingAt(start);
        ASSERT_EQ(reading, static_cast<double>(tick) * tickSeconds) << "tick " << tick;
        if (tick > 0) {
            // Steps back one nanosecond, borrowing a second when the nanoseconds are 0. Tick 0 is
            // left out because nothing precedes it within the day.
            const TimeOfDay before = start.nanoseconds > 0 ? TimeOfDay{start.seconds, start.nanoseconds - 1}
                                                           : TimeOfDay{start.seconds - 1, 999999999};
            ASSERT_EQ(readingAt(before), static_cast<double>(tick - 1) * tickSeconds) << "tick " << tick;
        }
        // Distinct floats matter because reseeding rounds to single precision. Near the end of the
        // day floats lie 1/128 s (0.0078) apart, well below a tick's 0.0549 s, so neighbouring
        // ticks cannot merge.
        ASSERT_GT(static_cast<float>(reading), previous) << "tick " << tick;
        previous = static_cast<float>(reading);
    }
}

TEST(TimeOfDaySeconds, ReadingsWithinOneTickAreEqualAndOneTickApartDiffer) {
    const TimeOfDay start = startOfTick(1000000);
    // Tick 1000000 starts at about 54925.4932198 s, so adding 54 ms stays below the next tick and
    // also below one full second, and the nanoseconds need no carry.
    EXPECT_EQ(readingAt(start), readingAt({start.seconds, start.nanoseconds + 54000000}));
    EXPECT_NEAR(readingAt(startOfTick(1000001)) - readingAt(start), 0.0549254932, 1e-9);
}

// A host clock might report a leap second or a stray value: the reading stays within the day.
TEST(TimeOfDaySeconds, SamplesOutsideTheDayStayWithinIt) {
    // Unclamped, 86400.5 s would be tick 1573049; the reading stops at the last tick of the day
    // instead.
    EXPECT_EQ(readingAt({86400, 500000000}), lastTickOfDay * tickSeconds);
    EXPECT_EQ(readingAt({-5, 0}), 0.0);
    EXPECT_EQ(readingAt({0, -1}), 0.0);
}

// The negative cases tell floor from truncation: -2.5 has to give -3, where truncation would give
// -2.
TEST(IntegerPart, RoundsTowardMinusInfinity) {
    const std::array<std::pair<double, double>, 7> cases{{
        {0, 0}, {2.5, 2}, {7, 7}, {-0.5, -1}, {-2.5, -3}, {2.9999, 2}, {-7, -7},
    }};
    for (const auto& [x, expected] : cases) EXPECT_EQ(integerPart(x), expected) << x;
}

// A draw scales a fraction by a span and takes the integer part, so the largest fraction must not
// reach the span itself. With 1 - 2^-31 the product for 9001 is about 9000.999996, which floors to
// 9000; rounded to single precision it would become 9001, one past the range.
TEST(IntegerPart, LargestFractionTimesASpanStaysBelowTheSpan) {
    const std::array<std::pair<double, double>, 4> cases{{{9001, 9000}, {28, 27}, {12, 11}, {3000, 2999}}};
    for (const auto& [span, expected] : cases) EXPECT_EQ(integerPart(largestFraction * span), expected) << span;
    EXPECT_GT(largestFraction * 9001, 9000.99999);
}

// Floats near 1000 are about 0.000061 apart. 1000.00001 is under half a step away and rounds back
// to 1000, while 1000.0001 rounds to 1000.000122 and starts another sequence.
TEST(RandomSource, ValuesThatRoundToTheSameSinglePrecisionValueRestartTheSameSequence) {
    EXPECT_EQ(fractionsAfterReseed(1000, 20), fractionsAfterReseed(1000.00001, 20));
    EXPECT_NE(fractionsAfterReseed(1000, 20), fractionsAfterReseed(1000.0001, 20));
    // Ties go to even: 16777217 lies halfway between 16777216 and 16777218.
    EXPECT_EQ(fractionsAfterReseed(16777217, 5), fractionsAfterReseed(16777216, 5));
    // 16777219 is a tie as well, but its even neighbour is 16777220, so it must not match 16777218
    // as truncation would make it.
    EXPECT_NE(fractionsAfterReseed(16777219, 5), fractionsAfterReseed(16777218, 5));
    // -0 and +0 are one single-precision value, and so are 1E-50 and 0 once rounded.
    EXPECT_EQ(fractionsAfterReseed(-0.0, 5), fractionsAfterReseed(0.0, 5));
    // Rounds to -0, so this needs both the underflow to zero and the equal treatment of the two
    // zeros.
    EXPECT_EQ(fractionsAfterReseed(-1e-50, 5), fractionsAfterReseed(0.0, 5));
}

// The extra draws and the reseed with 12.5 in between leave the source in another state; any of it
// surviving the second reseed would make the two vectors differ.
TEST(RandomSource, ReseedingWithTheSameValueRepeatsTheSequenceWhateverCameBefore) {
    RandomSource random;
    random.reseedRandom(43199.99892723646);
    std::vector<double> first;
    for (int i = 0; i < 10; ++i) first.push_back(random.nextFraction());
    for (int i = 0; i < 7; ++i) random.nextFraction();
    random.reseedRandom(12.5);
    random.nextFraction();
    random.reseedRandom(43199.99892723646);
    std::vector<double> again;
    for (int i = 0; i < 10; ++i) again.push_back(random.nextFraction());
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, fractionsAfterReseed(43199.99892723646, 10));
}

TEST(RandomSource, FractionsAreWholeMultiplesOfTwoToTheMinus31InZeroToOne) {
    RandomSource random;
    random.reseedRandom(0);
    bool sawHighBitSet = false;
    bool sawLowBitSet = false;
    for (int i = 0; i < 100000; ++i) {
        const double f = random.nextFraction();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        // Scaling by a power of two is exact in a double, so k shows the fraction's own bits with
        // no rounding added.
        const double k = f * 0x1p31;
        ASSERT_EQ(k, std::floor(k));
        sawHighBitSet |= k >= 0x1p30;
        sawLowBitSet |= std::fmod(k, 2) == 1;
    }
    // All 31 bits of k vary, the lowest included: the fraction is not reduced to single precision.
    EXPECT_TRUE(sawHighBitSet);
    EXPECT_TRUE(sawLowBitSet);
}

// The largest float is 2^128 - 2^104 and the next step would be 2^128. Their midpoint, 2^128 -
// 2^103, is a tie that rounds up and so already overflows; infinities and NaN raise the same
// error.
TEST(RandomSource, ValuesBeyondSinglePrecisionRaiseOverflow) {
    const double largestFloat = std::numeric_limits<float>::max();
    const std::array<double, 6> overflowing{
        1e39, -1e39, 0x1p128 - 0x1p103, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double value : overflowing) {
        RandomSource random;
        try {
            random.reseedRandom(value);
            ADD_FAILURE() << value << " was accepted";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), errorOverflow) << value;
        }
    }
    // Just below the halfway point the value still rounds to the largest float.
    RandomSource random;
    EXPECT_NO_THROW(random.reseedRandom(std::nextafter(0x1p128 - 0x1p103, 0.0)));
    EXPECT_EQ(fractionsAfterReseed(std::nextafter(0x1p128 - 0x1p103, 0.0), 5), fractionsAfterReseed(largestFloat, 5));
    EXPECT_NO_THROW(random.reseedRandom(-largestFloat));
    // Underflow is no error: the value rounds to 0.
    EXPECT_NO_THROW(random.reseedRandom(1e-50));
}

}  // namespace
}  // namespace mimeon
