// The two conversions: a number to the text the console prints, a reply's text to its number.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "console/number_text.h"
#include "console/run_time_error.h"

namespace mimeon {
namespace {

// ---- Number to text ----

struct FormatCase {
    float value;
    const char* text;
};

class FormatNumberTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTest, GivesSignBodyAndOneTrailingSpace) {
    EXPECT_EQ(formatNumber(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    NumberTable, FormatNumberTest,
    ::testing::Values(FormatCase{7, " 7 "}, FormatCase{9999, " 9999 "}, FormatCase{0, " 0 "},
                      FormatCase{555, " 555 "}, FormatCase{1000, " 1000 "}, FormatCase{-5, "-5 "},
                      FormatCase{1.5f, " 1.5 "}, FormatCase{0.5f, " .5 "}, FormatCase{-0.25f, "-.25 "},
                      FormatCase{0.001f, " .001 "}, FormatCase{9999999, " 9999999 "},
                      FormatCase{100000000, " 1E+8 "}, FormatCase{123456789.0f, " 1.234568E+8 "},
                      FormatCase{0.0000001f, " .0000001 "}, FormatCase{0.00000001f, " 1E-8 "}));

INSTANTIATE_TEST_SUITE_P(
    SignRoundingAndExponent, FormatNumberTest,
    ::testing::Values(
        FormatCase{-0.0f, " 0 "},                   // negative zero is not below zero
        FormatCase{1234567.5f, " 1234568 "},        // eighth digit 5 rounds up
        FormatCase{1234567.25f, " 1234567 "},       // eighth digit 2 rounds down
        FormatCase{0.01f, " .01 "},                 // 0.0099999998: carry out of the first digit
        FormatCase{1e12f, " 1E+12 "},               // 999999995904: carry raises the exponent
        FormatCase{12345678.0f, " 1.234568E+7 "},      // eight digits before the point
        FormatCase{0.012345f, " .012345 "},         // six places
        FormatCase{1.2345e-6f, " 1.2345E-6 "},      // ten places would be needed
        FormatCase{1.5e-10f, " 1.5E-10 "},          // two-digit negative exponent
        FormatCase{-1.234568e20f, "-1.234568E+20 "},
        FormatCase{2.0f / 3.0f, " .6666667 "},
        FormatCase{std::numeric_limits<float>::max(), " 3.402823E+38 "},
        FormatCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "}));

TEST(FormatNumber, InfinityAndNotANumberAreOverflow) {
    for (float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
        try {
            formatNumber(value);
            ADD_FAILURE() << "no error for " << value;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), errorOverflow);
        }
    }
}

// ---- Text to number ----

// The reply as the caller sees it: converted, then rounded to single precision.
float reply(const std::string& text) { return roundToSingle(parseNumber(text)); }

struct ReplyCase {
    const char* text;
    float value;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, GivesTheLeadingNumber) {
    const float value = reply(GetParam().text);
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOfSayingTwo, ReplyTest,
    ::testing::Values(ReplyCase{"2", 2}, ReplyCase{"2.0", 2}, ReplyCase{"+2", 2}, ReplyCase{"2E0", 2},
                      ReplyCase{".2E1", 2}, ReplyCase{"20E-1", 2}, ReplyCase{"&H2", 2}, ReplyCase{"&B10", 2},
                      ReplyCase{"2abc", 2}, ReplyCase{"2,5", 2}, ReplyCase{"2 5", 2}, ReplyCase{"  2  ", 2},
                      ReplyCase{"\t\n 2", 2}, ReplyCase{"002", 2}, ReplyCase{"2.", 2}, ReplyCase{"2d0", 2}));

INSTANTIATE_TEST_SUITE_P(
    RoundingToSingle, ReplyTest,
    ::testing::Values(ReplyCase{"3.0000001", 3}, ReplyCase{"2.99999999", 3},
                      ReplyCase{"3.0000003", 3.00000024f},  // the float just above 3
                      // 1 + 2^-24 + 2.5e-17: just above halfway; a detour through double would
                      // land exactly on halfway and round to 1.
                      ReplyCase{"1.0000000596046448", 1.00000012f},
                      ReplyCase{"3.4028235E+38", std::numeric_limits<float>::max()},
                      ReplyCase{"1E-45", std::numeric_limits<float>::denorm_min()},
                      ReplyCase{"1E-46", 0}, ReplyCase{"1E-50", 0}, ReplyCase{"-1E-50", -0.0f},
                      ReplyCase{"1E-5000", 0}));

INSTANTIATE_TEST_SUITE_P(
    NotANumberOrOnlyItsStart, ReplyTest,
    ::testing::Values(ReplyCase{"", 0}, ReplyCase{"abc", 0}, ReplyCase{"x1", 0}, ReplyCase{"-", -0.0f},
                      ReplyCase{".", 0}, ReplyCase{"E5", 0}, ReplyCase{"+-1", 0}, ReplyCase{"\r2", 0},
                      ReplyCase{"1x", 1}, ReplyCase{"1,2", 1}, ReplyCase{"1.5.2", 1.5f}, ReplyCase{"1 2", 1},
                      ReplyCase{"- 1", -0.0f}, ReplyCase{"0E99", 0}, ReplyCase{"000.000E-9999", 0},
                      ReplyCase{"3\x00" "5", 3}, ReplyCase{"1E", 1}, ReplyCase{"1E+", 1}, ReplyCase{"1e-x", 1},
                      ReplyCase{"1D2", 100}, ReplyCase{"1d-2", 0.01f}, ReplyCase{"-.5e1", -5},
                      ReplyCase{"0.00123", 0.00123f}));

INSTANTIATE_TEST_SUITE_P(
    RadixForm, ReplyTest,
    ::testing::Values(ReplyCase{"&H1F", 31}, ReplyCase{"&h1f", 31}, ReplyCase{"&B101", 5}, ReplyCase{"&O17", 15},
                      ReplyCase{"&Q17", 15}, ReplyCase{"&17", 15}, ReplyCase{"&q17", 15}, ReplyCase{"&8", 0},
                      ReplyCase{"&H", 0}, ReplyCase{"&", 0}, ReplyCase{"&H10000", 0}, ReplyCase{"&HFFFF", -1},
                      ReplyCase{"&H8000", -32768}, ReplyCase{"&H7FFF", 32767}, ReplyCase{"&H0000FFFF", -1},
                      ReplyCase{"&177777", -1}, ReplyCase{"&200000", 0}, ReplyCase{"&B12", 1},
                      ReplyCase{"&HFG", 15}, ReplyCase{"&Hg", 0}, ReplyCase{" &H10", 16}, ReplyCase{"+&H10", 0},
                      ReplyCase{"-&H10", -0.0f}, ReplyCase{"&H1FFFFFFFFFFFFFFFFFFFF", 0}));

// The largest decimal orders give 2^127 with the typed sign, the smallest give zero.
INSTANTIATE_TEST_SUITE_P(
    OrderLimits, ReplyTest,
    ::testing::Values(ReplyCase{"1E5000", 0x1p127f}, ReplyCase{"-1E5000", -0x1p127f},
                      ReplyCase{"1E4932", 0x1p127f}, ReplyCase{".01E4934", 0x1p127f},
                      ReplyCase{"1E-4934", 0}, ReplyCase{"-1E-4934", -0.0f}));

// strtold rounds correctly to the long double's own precision, which is the conversion value's
// 64 bits only where long double is the x87 format; where it is binary128 (aarch64, say), it rounds
// to 113 bits and cannot serve as the reference.
#define SKIP_UNLESS_STRTOLD_ROUNDS_TO_64_BITS()                                                        \
    if (std::numeric_limits<long double>::digits != 64)                                                 \
    GTEST_SKIP() << "long double has " << std::numeric_limits<long double>::digits                      \
                 << " significand bits here: strtold rounds to those, not to the conversion value's 64"

TEST(ParseNumber, DecimalOrderJustInsideTheLimitsIsAnOrdinaryValue) {
    EXPECT_GT(parseNumber("1E-4933"), 0.0L);
    EXPECT_GT(parseNumber("9.99999999999999999E4931"), 0x1p16383L);
    SKIP_UNLESS_STRTOLD_ROUNDS_TO_64_BITS();
    EXPECT_EQ(parseNumber("1E4931"), std::strtold("1E4931", nullptr));
    EXPECT_EQ(parseNumber("9.99999999999999999E4931"), std::strtold("9.99999999999999999E4931", nullptr));
    EXPECT_EQ(parseNumber("1E-4933"), std::strtold("1E-4933", nullptr));
}

TEST(ParseNumber, OnlyTheFirst18SignificantDigitsAreUsedUnrounded) {
    EXPECT_EQ(parseNumber("1999999999999999999"), 1999999999999999990.0L);
    EXPECT_EQ(parseNumber("0.0001999999999999999999"), parseNumber("0.000199999999999999999"));
    EXPECT_EQ(parseNumber("000123456789012345678999E-3"), 123456789012345678.0L);
    EXPECT_EQ(parseNumber("123456789012345678.9"), 123456789012345678.0L);
    EXPECT_EQ(parseNumber("123456789012345678"), 123456789012345678.0L);  // exact in 64 bits
}

TEST(ParseNumber, ExponentMagnitudeStopsAt9999) {
    const std::string tinyMantissa = "." + std::string(9990, '0') + "1";  // order -9990
    EXPECT_EQ(parseNumber(tinyMantissa + "E10000"), 1e8L);                 // order -9990 + 9999
    EXPECT_EQ(parseNumber(tinyMantissa + "E999999999999"), 1e8L);
    const std::string hugeMantissa = "1" + std::string(9995, '0');          // order 9996
    EXPECT_EQ(parseNumber(hugeMantissa + "E-10000"), 1e-4L);               // order 9996 - 9999
}

TEST(ParseNumber, SignOfZero) {
    EXPECT_TRUE(std::signbit(parseNumber("-")));
    EXPECT_TRUE(std::signbit(parseNumber("-.")));
    EXPECT_FALSE(std::signbit(parseNumber("+")));
    EXPECT_FALSE(std::signbit(parseNumber("")));
}

// The scaling is correctly rounded to 64 bits; glibc's strtold is too, so they must agree on
// every string of at most 18 digits whose decimal order lies within the limits.
TEST(ParseNumber, AgreesWithACorrectlyRoundedConversion) {
    SKIP_UNLESS_STRTOLD_ROUNDS_TO_64_BITS();
    const char* hard[] = {
        "9007199254740993",         "18446744073709551e3",       "1e27",
        "1e28",                     "3e27",  // exactly halfway between two 64-bit values: to even
        "7.45058059692382812e-9",   "4.9406564584124654e-324",   "1.18973149535723176e4931",
        "3.36210314311209350e-4932", "1.8225997659412373e-4933",  "123456789012345678e-4950",
        "0.1",                      "0.3",                       "2.2250738585072014e-308",
        "9.99999999999999999e-4933",
    };
    for (const char* text : hard) {
        errno = 0;
        EXPECT_EQ(parseNumber(text), std::strtold(text, nullptr)) << text;
    }

    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<std::uint64_t> mantissas(1, 999'999'999'999'999'999);
    std::uniform_int_distribution<int> orders(-4932, 4932);
    std::uniform_int_distribution<int> smallOrders(-40, 40);
    char text[64];
    for (int i = 0; i < 4000; ++i) {
        const auto mantissa = static_cast<unsigned long long>(mantissas(random));
        const int digits = static_cast<int>(std::to_string(mantissa).size());
        const int order = i % 2 == 0 ? orders(random) : smallOrders(random);
        std::snprintf(text, sizeof text, "%llue%d", mantissa, order - digits);
        ASSERT_EQ(parseNumber(text), std::strtold(text, nullptr)) << text;
    }
}

TEST(RoundToSingle, AboveTheLargestFloatAfterRoundingIsOverflow) {
    const long double halfway = 0x1.fffffep127L + 0x1p103L;
    EXPECT_EQ(roundToSingle(std::nextafter(halfway, 0.0L)), std::numeric_limits<float>::max());
    for (long double value : {halfway, -halfway, 1e39L, 0x1p128L, -1e4000L}) {
        try {
            roundToSingle(value);
            ADD_FAILURE() << "no error for " << static_cast<double>(value);
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number(), errorOverflow);
        }
    }
    EXPECT_THROW(reply("1E39"), RunTimeError);
    EXPECT_THROW(reply("-3.40282357E38"), RunTimeError);
}

TEST(RoundToSingle, IsOneRoundingStepFromTheExtendedValue) {
    // 1 + 2^-24 + 2^-60: above halfway between 1 and the next float. Through double it would
    // become exactly halfway and round to even, to 1.
    EXPECT_EQ(roundToSingle(0x1.000001000000001p0L), 0x1.000002p0f);
    EXPECT_EQ(roundToSingle(0x1.000001p0L), 1.0f);  // exactly halfway: to even
    EXPECT_EQ(roundToSingle(0x1.000003p0L), 0x1.000004p0f);
}

}  // namespace
}  // namespace mimeon
