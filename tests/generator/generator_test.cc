/*
 * Pins each generated record to the card's own draw, to known SplitMix64 words and to the card
 * tables. The first test feeds a record's ten keyed fractions through drawIdentity and compares
 * the fields, so both paths must use the fractions in the same order. That comparison takes
 * keyedFractions as given, so the second test checks it against fixed words. The others check that
 * texts match their table rows and that records change with seed and index.
 */
#include "generator/generator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dataset/card_tables.h"
#include "identity/identity.h"
#include "tests/identity/identity_test_support.h"

namespace mimeon::generator {
namespace {

// Hands out record k's keyed fractions, as k / 2^31, to the card's own draw.
class KeyedFractionSource final : public FractionSource {
public:
    explicit KeyedFractionSource(const Fractions& x) : x_(x) {}
    // A no-op, because the fractions are settled by key and k: a reseed during the draw must
    // neither change nor rewind them.
    void reseedRandom(double) override {}
    // A 31-bit integer scales exactly in a double, so the largest, 2^31 - 1, still gives a value
    // below 1. at() throws if the draw asks for more fractions than a record has.
    double nextFraction() override { return static_cast<double>(x_.at(taken_++)) * 0x1p-31; }

private:
    Fractions x_;
    std::size_t taken_ = 0;
};

TEST(Generator, RecordKIsTheCardsDrawFedWithTheKeyedFractions) {
    for (const std::uint64_t seed : {0ULL, 1ULL, 0xFFFFFFFFFFFFFFFFULL}) {
        const Generator generator(seed);
        for (const std::uint64_t k : {0ULL, 1ULL, 2ULL, 999'999ULL, 1ULL << 40, 0xFFFFFFFFFFFFFFFFULL}) {
            testing::FixedClock clock;
            // Built anew for each k, since taken_ has to start at the record's first fraction.
            KeyedFractionSource source(keyedFractions(recordKey(seed), k));
            const Identity identity = drawIdentity(clock, source);
            const Record r = generator.record(k);
            SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(k));
            EXPECT_EQ(std::tie(r.houseNumber, r.firstNameIndex, r.lastNameIndex, r.streetIndex, r.cityIndex, r.phonePrefix,
                               r.phoneLine, r.birthDay, r.birthMonth),
                      std::tie(identity.houseNumber, identity.firstNameIndex, identity.lastNameIndex, identity.streetIndex,
                               identity.cityIndex, identity.phonePrefix, identity.phoneLine, identity.birthDay,
                               identity.birthMonth));
            // The identity counts years from 1900, the record holds the full year: 80 there is
            // 1980 here.
            EXPECT_EQ(r.birthYear, 1900 + identity.birthYear);
            EXPECT_EQ(std::tie(r.firstName, r.lastName, r.street, r.cityLine, r.areaCode),
                      std::tie(identity.firstName, identity.lastName, identity.street, identity.cityLine, identity.areaCode));
        }
    }
}

// The words of record k are outputs 5k + 1 to 5k + 5 of the plain SplitMix64 stream seeded
// with the record key: the construction the output format promises. The expected words are those
// of an independent implementation of that stream, Java's java.util.SplittableRandom (whose
// nextLong() is SplitMix64): new SplittableRandom(20261222).nextLong() is the key, and a
// SplittableRandom seeded with the key gives the ten words of records 0 and 1.
TEST(Generator, RecordWordsAreConsecutiveOutputsOfOneSplitMix64Stream) {
    const std::uint64_t seed = 20261222;
    EXPECT_EQ(recordKey(seed), 9397018807605605745ULL);
    const std::uint64_t words[10] = {
        0xb915743331f6ddd8ULL, 0xbf25f709f3593bcfULL, 0x1275197215c472ecULL, 0x9fd4826107d8aa49ULL, 0x9ec9076cfdfc6fd7ULL,
        0xb645427e07ab768cULL, 0xbf05b432733c857cULL, 0x9a10113df858532fULL, 0xaf4de30800a10170ULL, 0x14bb1fbec807bd6bULL,
    };
    for (std::uint64_t k = 0; k < 2; ++k) {
        const Fractions x = keyedFractions(recordKey(seed), k);
        for (std::size_t j = 0; j < 5; ++j) {
            // One word feeds two fractions: its top 31 bits the even place, its low 31 bits the
            // odd one; bits 31 and 32 go unused. For k = 1 and j = 2 this is words[7], checked
            // against x[4] and x[5].
            const std::uint64_t word = words[5 * k + j];
            EXPECT_EQ(x[2 * j], word >> 33) << k;
            EXPECT_EQ(x[2 * j + 1], word & 0x7FFFFFFF) << k;
        }
    }
}

TEST(Generator, EveryTextComesFromItsRowAndTheCityPartsFromOneRow) {
    const Generator generator(7);
    for (std::uint64_t k = 0; k < 20000; ++k) {
        const Record r = generator.record(k);
        // Record indexes count from 1, so index 1 is row 0. An index of 0 would turn into a huge
        // std::size_t and make at() throw.
        const auto& city = cities.at(static_cast<std::size_t>(r.cityIndex - 1));
        ASSERT_EQ(r.firstName, firstNames.at(static_cast<std::size_t>(r.firstNameIndex - 1)));
        ASSERT_EQ(r.lastName, lastNames.at(static_cast<std::size_t>(r.lastNameIndex - 1)));
        ASSERT_EQ(r.street, streets.at(static_cast<std::size_t>(r.streetIndex - 1)));
        ASSERT_EQ(r.areaCode, city.areaCode);
        ASSERT_EQ(std::string(r.city) + ", " + std::string(r.state) + " " + std::string(r.zip), city.cityLine);
        ASSERT_EQ(r.state.size(), 2u);
        ASSERT_EQ(r.zip.size(), 5u);
    }
}

TEST(Generator, RecordsDependOnSeedAndIndexAlone) {
    const Generator a(5), b(5), other(6);
    std::set<std::uint64_t> order{3, 1, 2, 1'000'000'000'000ULL, 0};
    for (const std::uint64_t k : order) EXPECT_EQ(a.record(k), b.record(k)) << k;
    int same = 0;
    for (std::uint64_t k = 0; k < 1000; ++k) same += a.record(k) == other.record(k) ? 1 : 0;
    EXPECT_EQ(same, 0);
    int repeats = 0;
    // Compares neighbours, up to records 999 and 1000, so a generator that ignored k would fail
    // here.
    for (std::uint64_t k = 0; k < 1000; ++k) repeats += a.record(k) == a.record(k + 1) ? 1 : 0;
    EXPECT_EQ(repeats, 0);
}

}  // namespace
}  // namespace mimeon::generator
