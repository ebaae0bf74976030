/*
 * Checks drawing without repeats, from the permutation up to whole records. KeyedPermutation must
 * map a range of indexes onto itself without collisions, UniqueSpace must count the distinct texts
 * its fields can show, and a Generator built on such a space must give a new combination for each
 * index below the space's size. Expected sizes are worked out from the card tables. Sizes can
 * exceed 64 bits, so they travel as Wide and are computed here in 128-bit integers.
 */
#include "generator/unique_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dataset/card_tables.h"
#include "generator/fields.h"
#include "generator/generator.h"

namespace mimeon::generator {
namespace {

// __extension__ keeps pedantic builds from complaining about the non-standard 128-bit type.
__extension__ using uint128 = unsigned __int128;
// The high half comes first: 2^70 becomes {64, 0}.
Wide wide(uint128 v) { return {static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)}; }
// Drops the high half, so it suits only values known to fit in 64 bits.
std::uint64_t low(Wide w) { return w.low; }

TEST(KeyedPermutation, IsABijectionOnEveryRangeSize) {
    // Takes every size up to 70, then steps of 37: 107, 144 and so on to 588.
    for (std::uint64_t size = 1; size <= 600; size += size < 70 ? 1 : 37) {
        for (const std::uint64_t key : {0ULL, 99ULL}) {
            const KeyedPermutation permutation(wide(size), key);
            std::vector<bool> seen(size, false);
            for (std::uint64_t i = 0; i < size; ++i) {
                const auto j = low(permutation(wide(i)));
                ASSERT_LT(j, size);
                // With size indexes, results below size and no repeats, every value must have been
                // hit, so seen needs no final scan.
                ASSERT_FALSE(seen[j]) << "size " << size << " key " << key << " index " << i;
                seen[j] = true;
            }
        }
    }
}

TEST(KeyedPermutation, RunGivesWhatEachIndexGives) {
    // Small, odd and 128-bit sizes; runs shorter than, as long as and longer than its lanes.
    for (const uint128 size : {uint128{1}, uint128{5}, uint128{600}, uint128{1'000'003}, (uint128{1} << 70) + 12345, ~uint128{0}}) {
        const KeyedPermutation permutation(wide(size), 7);
        for (const std::uint64_t count : {1ULL, 8ULL, 61ULL}) {
            const std::uint64_t first = size > 1000 ? 999 : 0;
            // Leaves out runs that would pass the end: size 5 is tried with count 1 only, while
            // size 600 takes all three counts from index 0.
            if (first + count > size) continue;
            std::vector<Wide> run(count);
            permutation.run(first, run);
            for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(run[i], permutation(wide(first + i))) << "index " << first + i;
        }
    }
    std::vector<Wide> past(3);
    // Three places from index 8 need 8, 9 and 10, and 10 is outside a range of ten, so the run as
    // a whole is refused.
    EXPECT_THROW(KeyedPermutation(wide(10), 1).run(8, past), std::out_of_range);
}

TEST(KeyedPermutation, DependsOnItsKey) {
    const KeyedPermutation a(wide(1'000'000), 1), b(wide(1'000'000), 2);
    int same = 0;
    for (std::uint64_t i = 0; i < 1000; ++i) same += a(wide(i)) == b(wide(i)) ? 1 : 0;
    // Two unrelated orders of a million agree at a given index about once in a million, so roughly
    // 0.001 matches are expected in 1000.
    EXPECT_LT(same, 5);
}

template <typename Table, typename TextOf>
std::size_t distinct(const Table& table, TextOf textOf) {
    // Counts texts, not rows: two rows with the same text cannot be told apart in the output.
    std::set<std::string> texts;
    for (const auto& row : table) texts.insert(std::string(textOf(row)));
    return texts.size();
}

TEST(UniqueSpace, CountsTheDistinctTextsOfTheChosenFields) {
    const auto name = [](std::string_view t) { return t; };
    // Held in 128 bits because the product for all fields outgrows 64: even without streets and
    // city lines it is about 1.9e18, a tenth of 2^64.
    const uint128 firsts = distinct(firstNames, name), lasts = distinct(lastNames, name), streetNames = distinct(streets, name);
    const uint128 cityLines = distinct(cities, [](const CityRow& r) { return r.cityLine; });
    // A city line ends in state, space and five-digit zip, 2 + 1 + 5 = 8 characters, so the state
    // starts 8 from the end.
    const uint128 states = distinct(cities, [](const CityRow& r) { return r.cityLine.substr(r.cityLine.size() - 8, 2); });
    const uint128 areaCodes = distinct(cities, [](const CityRow& r) { return r.areaCode; });
    const uint128 dates = 28 * 12 * 25, phones = 901 * 9001, houses = 3000;
    struct Case {
        std::vector<Field> fields;
        uint128 size;
    };
    // The area code follows from the city row. A phone alone therefore multiplies by the distinct
    // area codes, but the full set multiplies by the city lines once and by no area codes on top.
    const std::vector<Case> cases{
        {{defaultFields.begin(), defaultFields.end()}, firsts * lasts * houses * streetNames * cityLines * phones * dates},
        {{Field::firstName}, firsts},
        {{Field::lastName, Field::firstName}, firsts * lasts},
        {{Field::state}, states},
        {{Field::phone}, areaCodes * phones},
        {{Field::birthDate, Field::streetAddress}, dates * houses * streetNames},
        {{Field::city, Field::zip}, cityLines},
    };
    // Compared as decimal text so that a failure prints the sizes as readable numbers.
    for (const Case& c : cases) EXPECT_EQ(decimalText(UniqueSpace(c.fields).size()), decimalText(wide(c.size)));
    EXPECT_EQ(decimalText(wide(firsts)), "97");
    EXPECT_EQ(decimalText(wide(lasts)), "97");
}

std::string shown(const Record& r, const std::vector<Field>& fields) {
    std::string text;
    for (Field f : fields) {
        appendFieldText(text, r, f);
        // The bar keeps field borders visible; without it "ab" + "c" and "a" + "bc" would count as
        // the same combination.
        text += '|';
    }
    return text;
}

TEST(UniqueGenerator, AWholeSmallSpaceHoldsEveryCombinationOnce) {
    for (const std::vector<Field>& fields : std::vector<std::vector<Field>>{
             {Field::state}, {Field::firstName, Field::zip}, {Field::phone, Field::city}}) {
        const UniqueSpace space(fields);
        // A space under the cap is walked to its end, so no repeats means every combination
        // appeared. The phone space is larger, and only its first 200,000 records are tried.
        const std::uint64_t size = std::min<std::uint64_t>(low(space.size()), 200'000);
        ASSERT_EQ(space.size().high, 0u);
        const Generator generator(3, space);
        std::set<std::string> seen;
        for (std::uint64_t k = 0; k < size; ++k) {
            const Record r = generator.record(k);
            // The area code must fit the record's city row even when neither field is among the
            // chosen ones.
            ASSERT_EQ(r.areaCode, cities.at(static_cast<std::size_t>(r.cityIndex - 1)).areaCode);
            ASSERT_TRUE(seen.insert(shown(r, fields)).second) << shown(r, fields) << " at " << k;
        }
    }
}

TEST(UniqueGenerator, ManyRecordsOfAllFieldsAreDistinct) {
    const std::vector<Field> fields(defaultFields.begin(), defaultFields.end());
    const Generator generator(11, UniqueSpace(fields));
    std::set<std::string> seen;
    for (std::uint64_t k = 0; k < 100'000; ++k) ASSERT_TRUE(seen.insert(shown(generator.record(k), fields)).second) << k;
}

// Past the last distinct record there is none: asking for one fails at once rather than
// walking the permutation for ever.
TEST(UniqueGenerator, RefusesRecordsPastItsSpace) {
    const UniqueSpace space(std::vector<Field>{Field::state});
    const Generator generator(5, space);
    const std::uint64_t size = low(space.size());
    // Indexes count from 0, so size - 1 is the last distinct record and size the first refused.
    EXPECT_NO_THROW(generator.record(size - 1));
    for (const std::uint64_t k : {size, size + 1, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        EXPECT_THROW(generator.record(k), std::out_of_range) << k;
    }
    EXPECT_THROW(KeyedPermutation(wide(10), 1)(wide(10)), std::out_of_range);
}

// Uniform over distinct texts: each of the 97 distinct first names, and each distinct state, as
// likely as any other (a repeated table text is not more likely, as it is in the plain draw).
TEST(UniqueGenerator, DrawsDistinctTextsUniformly) {
    const Generator generator(21, UniqueSpace(defaultFields));
    std::map<std::string_view, double> firsts, states;
    // Makes the expected count 1000 for each of the 97 first names.
    const std::uint64_t n = 97 * 1000;
    for (std::uint64_t k = 0; k < n; ++k) {
        const Record r = generator.record(k);
        firsts[r.firstName] += 1;
        states[r.state] += 1;
    }
    // States are uniform over distinct city rows, so a state's share is its number of cities.
    std::map<std::string_view, double> citiesOfState;
    for (const auto& city : cities) citiesOfState[city.cityLine.substr(city.cityLine.size() - 8, 2)] += 1;
    // Brings chi-square values with different degrees of freedom to one normal scale, so both
    // checks can share the limit of 5. A chi of 96 on 96 degrees gives about 0.05.
    const auto z = [](double chi, double degrees) {
        const double v = 2.0 / (9.0 * degrees);
        return (std::cbrt(chi / degrees) - (1.0 - v)) / std::sqrt(v);
    };
    double chi = 0;
    for (const auto& [name, count] : firsts) chi += (count - 1000.0) * (count - 1000.0) / 1000.0;
    // A name never drawn has no map entry and would add nothing to chi, so the number of names is
    // checked as well.
    EXPECT_EQ(firsts.size(), 97u);
    EXPECT_LT(z(chi, 96), 5.0);
    chi = 0;
    for (const auto& [state, count] : states) {
        const double expected = static_cast<double>(n) * citiesOfState[state] / static_cast<double>(cities.size());
        chi += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(z(chi, static_cast<double>(states.size() - 1)), 5.0);
    // "Kevin" stands twice in the table, yet is drawn as often as a name that stands once.
    EXPECT_NEAR(firsts["Kevin"] / firsts["Bill"], 1.0, 0.2);
}

}  // namespace
}  // namespace mimeon::generator
