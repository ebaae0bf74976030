/*
 * Tests drawIdentity and rangedDraw, which turn a clock reading and a stream of fractions into an
 * identity. One drawIdentity call reads the clock once, reseeds the source with the start of the
 * current tick in seconds, then takes ten fractions in a fixed order. Scripted sources pin the
 * arithmetic and the order, while the real RandomSource checks repeatability and ranges over a day
 * of ticks. The last tests make a draw overflow and look at the error number and place.
 */
#include "identity/identity.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "frame/frame.h"
#include "tests/identity/identity_test_support.h"
#include "console/run_time_error.h"

namespace mimeon {
namespace {

using testing::FixedClock;
using testing::identityFromRows;
using testing::largestFraction;
using testing::ScriptedFractions;
using testing::startOfTick;

struct ConstantFractionCase {
    const char* name;
    double fraction;
    Identity expected;
    friend void PrintTo(const ConstantFractionCase& c, std::ostream* os) { *os << c.name; }
};

class DrawWithConstantFractions : public ::testing::TestWithParam<ConstantFractionCase> {};

// Noon lies in tick 786520, which starts at 786520 * 65536 / 1193180 = 43199.99892723646 s, and
// that start is the seed. Reseeding zeroes taken, so 10 counts the fractions drawn after it. With
// 0.5, the first name index is 1 + 50 = 51 and the birth month 1 + 6 = 7.
TEST_P(DrawWithConstantFractions, GivesTheIdentityOfThatFraction) {
    FixedClock clock({43200, 0});
    ScriptedFractions fractions({GetParam().fraction});
    EXPECT_EQ(drawIdentity(clock, fractions), GetParam().expected);
    EXPECT_EQ(fractions.reseeds, std::vector<double>{43199.99892723646});
    EXPECT_EQ(fractions.taken, 10u);
    EXPECT_EQ(clock.reads, 1);
}

// identityFromRows(first, last, house, street, city, prefix, line, month, day, year)
INSTANTIATE_TEST_SUITE_P(IdentityDraw, DrawWithConstantFractions,
                         ::testing::Values(
                             ConstantFractionCase{"Zero", 0.0, identityFromRows(1, 1, 100, 1, 1, 99, 999, 1, 1, 60)},
                             ConstantFractionCase{"Half", 0.5, identityFromRows(51, 51, 1600, 26, 25, 549, 5499, 7, 15, 72)},
                             ConstantFractionCase{"Largest", largestFraction,
                                                  identityFromRows(100, 100, 3099, 50, 49, 999, 9999, 12, 28, 84)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdentityDraw, TakesTheTenFractionsInTheFixedOrderOfTheFields) {
    // Fraction i/16 for draw i (from 0), exact in binary: every field shows which fraction it took.
    std::vector<double> sixteenths;
    for (int i = 0; i < 10; ++i) sixteenths.push_back(i / 16.0);
    FixedClock clock;
    ScriptedFractions fractions(sixteenths);
    const Identity id = drawIdentity(clock, fractions);
    EXPECT_EQ(id.houseNumber, 100);        // 0 * 3000
    EXPECT_EQ(id.firstNameIndex, 1 + 6);   // 1/16 * 100 = 6.25
    EXPECT_EQ(id.lastNameIndex, 1 + 12);   // 2/16 * 100 = 12.5
    EXPECT_EQ(id.streetIndex, 1 + 9);      // 3/16 * 50 = 9.375
    EXPECT_EQ(id.cityIndex, 1 + 12);       // 4/16 * 49 = 12.25
    EXPECT_EQ(id.phonePrefix, 99 + 281);   // 5/16 * 901 = 281.5625
    EXPECT_EQ(id.phoneLine, 999 + 3375);   // 6/16 * 9001 = 3375.375
    EXPECT_EQ(id.birthDay, 1 + 12);        // 7/16 * 28 = 12.25
    EXPECT_EQ(id.birthMonth, 1 + 6);       // 8/16 * 12 = 6
    EXPECT_EQ(id.birthYear, 60 + 14);      // 9/16 * 25 = 14.0625
    EXPECT_EQ(id, identityFromRows(7, 13, 100, 10, 13, 380, 4374, 7, 13, 74));
    EXPECT_EQ(id.firstName, "George");
    EXPECT_EQ(id.lastName, "Michaels");
    EXPECT_EQ(id.street, "Oak St.");
    EXPECT_EQ(id.cityLine, "Heber, UT 84032");
    EXPECT_EQ(id.areaCode, "(801)");
}

TEST(IdentityDraw, EachIdentityReseedsFromItsOwnClockReading) {
    FixedClock clock(startOfTick(100));
    ScriptedFractions fractions({0.25});
    drawIdentity(clock, fractions);
    clock.set(startOfTick(101));
    drawIdentity(clock, fractions);
    // The factor is one tick in seconds, 65536 / 1193180. The reseeds differ though both draws use
    // the same fraction, so they follow the clock.
    EXPECT_EQ(fractions.reseeds, (std::vector<double>{100 * 0.05492549321979919, 101 * 0.05492549321979919}));
    EXPECT_EQ(clock.reads, 2);
}

TEST(IdentityDraw, IdentitiesWithinOneTickAreIdenticalAndOneTickApartDiffer) {
    // One source serves all three draws, so the second can match the first only if reseeding wipes
    // out the state left by earlier draws.
    RandomSource random;
    const TimeOfDay start = startOfTick(786520);
    FixedClock clock(start);
    const Identity first = drawIdentity(clock, random);
    // 50 ms later, still inside the tick, which lasts about 54.9 ms.
    clock.set({start.seconds, start.nanoseconds + 50000000});
    EXPECT_EQ(drawIdentity(clock, random), first);
    clock.set(startOfTick(786521));
    EXPECT_NE(drawIdentity(clock, random), first);
}

TEST(IdentityDraw, RealDrawsStayInTheirRangesAndMatchTheirTableRows) {
    RandomSource random;
    FixedClock clock;
    // A day holds 86400 * 1193180 / 65536, about 1573040.04 ticks, so the last one to start before
    // midnight is 1573040. Steps of 97 sample some 16,000 of them.
    for (std::int64_t tick = 0; tick < 1573041; tick += 97) {
        clock.set(startOfTick(tick));
        const Identity id = drawIdentity(clock, random);
        struct Range {
            std::int16_t value;
            int lowest;
            int highest;
        };
        for (const auto& [value, lowest, highest] :
             {Range{id.houseNumber, 100, 3099}, Range{id.phonePrefix, 99, 999}, Range{id.phoneLine, 999, 9999},
              Range{id.birthDay, 1, 28}, Range{id.birthMonth, 1, 12}, Range{id.birthYear, 60, 84}}) {
            ASSERT_GE(value, lowest) << "tick " << tick;
            ASSERT_LE(value, highest) << "tick " << tick;
        }
        // The lookups check the index ranges: an index off its table would not give this identity.
        ASSERT_EQ(id, identityFromRows(id.firstNameIndex, id.lastNameIndex, id.houseNumber, id.streetIndex,
                                       id.cityIndex, id.phonePrefix, id.phoneLine, id.birthMonth, id.birthDay,
                                       id.birthYear));
    }
}

TEST(RangedDraw, ResultLiesFromBaseToBasePlusSpanMinusOne) {
    struct Case {
        double fraction;
        int base;
        int span;
        int expected;
    };
    // largestFraction times the span falls just short of the span, so its whole part is span - 1:
    // 999 + 9000 = 9999, and -32768 + 65534 = 32766. A span of 1 leaves just the base.
    const std::array<Case, 6> cases{{
        {0.0, 999, 9001, 999},
        {largestFraction, 999, 9001, 9999},
        {largestFraction, 1, 28, 28},
        {largestFraction, 1, 12, 12},
        {0.5, 1, 1, 1},
        {largestFraction, -32768, 65535, 32766},
    }};
    for (const auto& c : cases) {
        ScriptedFractions fractions({c.fraction});
        EXPECT_EQ(rangedDraw(fractions, c.base, c.span), c.expected) << c.fraction << " " << c.base << " " << c.span;
    }
}

TEST(RangedDraw, ASumOutsideSixteenBitsRaisesOverflow) {
    // Each sum misses the 16-bit range by one: 32767 + 1 = 32768 at fraction 0.5, and -32769 + 0
    // at fraction 0.
    const std::array<std::pair<int, int>, 2> cases{{{32767, 2}, {-32769, 1}}};
    const std::array<double, 2> fractions{0.5, 0.0};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ScriptedFractions source({fractions[i]});
        try {
            rangedDraw(source, cases[i].first, cases[i].second);
            ADD_FAILURE() << "no overflow for base " << cases[i].first;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), errorOverflow);
        }
    }
}

// A source that breaks its promise: the error is noticed at the store it spoils.
TEST(IdentityDraw, AnOverflowIsReportedAtTheDrawThatStoredIt) {
    // Draw 0 makes the reseed throw; draw n from 1 makes the n-th fraction 1e6 and leaves the
    // others 0. Even times the smallest span, 12, that is 12 million, far beyond 16 bits.
    class OverflowingAt : public FractionSource {
    public:
        explicit OverflowingAt(int draw) : draw_(draw) {}
        void reseedRandom(double) override {
            if (draw_ == 0) throw RunTimeError(errorOverflow);
        }
        double nextFraction() override { return ++taken_ == draw_ ? 1e6 : 0.0; }

    private:
        int draw_;
        int taken_ = 0;
    };
    for (int draw = 0; draw <= 10; ++draw) {
        FixedClock clock;
        OverflowingAt source(draw);
        try {
            drawIdentity(clock, source);
            ADD_FAILURE() << "no overflow at draw " << draw;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), errorOverflow);
            // The ten draws have consecutive places: draw 1 reports pgmCtrDraw and draw 10
            // pgmCtrDraw + 9.
            EXPECT_EQ(error.place(), draw == 0 ? pgmCtrReseed : pgmCtrDraw + draw - 1) << draw;
        }
    }
}

}  // namespace
}  // namespace mimeon
