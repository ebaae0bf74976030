/*
 * Tests a table of names, places and phone exchanges and the people a generator draws from it. The
 * order is from the inside out: loading and refusing bytes, then the draw tables turned back into
 * exact shares, then a sample compared with expected counts, then rules for places and persons,
 * and last a few pinned people. The statistical tests share one sample of 200,000 people with a
 * fixed seed, drawn on first use, so their outcome repeats from run to run. Several also check
 * that a deliberately wrong distribution is rejected, which shows that the statistic can tell the
 * two apart.
 */
#include "dataset/us_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mimeon::dataset {
namespace {

const UsData& data() { return UsData::builtIn(); }

// Draws people 0 to n - 1 of one seed. Each is asked for by index, so two samples of the same seed
// can be compared person by person, as the test of safe phones does with people().
std::vector<Person> sample(std::size_t n, std::uint64_t seed = 20250101, bool safe = false) {
    const UsGenerator generator(seed, DrawOptions{data().referenceDate(), safe});
    std::vector<Person> people;
    people.reserve(n);
    for (std::size_t k = 0; k < n; ++k) people.push_back(generator.person(k));
    return people;
}

const std::vector<Person>& people() {
    static const std::vector<Person> drawn = sample(200000);
    return drawn;
}

// Pearson's statistic over bins with their expected counts, and whether it passes at the 0.001
// level (Wilson-Hilferty's approximation of the chi-square quantile).
struct ChiSquare {
    double statistic = 0;
    std::size_t bins = 0;
    void add(double observed, double expected) {
        // Expecting 100 and seeing 110 adds 10 * 10 / 100 = 1; seeing 150 adds 25.
        statistic += (observed - expected) * (observed - expected) / expected;
        ++bins;
    }
    bool passes() const {
        // One bin follows from the others once the totals agree, hence bins - 1 degrees of
        // freedom. At least two bins are needed, or k is 0 and the divisions below fail. For 31
        // bins k is 30 and the limit comes to 30 * 1.2585^3, about 59.8.
        const double k = static_cast<double>(bins - 1);
        const double z = 3.09;  // the 0.999 point of the normal distribution
        const double limit = k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
        return statistic < limit;
    }
};

// The chi-square of observed names against expected ones, over the `top` most expected names
// and one bin for all the rest.
ChiSquare compare(const std::map<std::string_view, double>& observed, const std::map<std::string_view, double>& expected,
                  std::size_t top) {
    std::vector<std::pair<double, std::string_view>> order;
    double total = 0;
    for (const auto& [name, e] : expected) {
        order.push_back({e, name});
        total += e;
    }
    // Reverse iterators make the sort descending, so the largest expected counts come first and
    // get bins of their own; the small ones, where the chi-square approximation is poor, are
    // pooled.
    std::sort(order.rbegin(), order.rend());
    ChiSquare chi;
    double restObserved = 0, restExpected = total, allObserved = 0;
    for (const auto& [name, o] : observed) allObserved += o;
    // Starts from the whole sample and gives up what each named bin takes. A name that was drawn
    // but is not among the expected ones is not subtracted, so it still counts in the last bin
    // instead of vanishing.
    restObserved = allObserved;
    for (std::size_t i = 0; i < std::min(top, order.size()); ++i) {
        const auto it = observed.find(order[i].second);
        const double o = it == observed.end() ? 0 : it->second;
        chi.add(o, order[i].first);
        restObserved -= o;
        restExpected -= order[i].first;
    }
    chi.add(restObserved, restExpected);
    return chi;
}

std::map<std::uint32_t, double> shares(const WeightedList& list) {
    double total = 0;
    for (const auto w : list.weights) total += static_cast<double>(w);
    std::map<std::uint32_t, double> share;
    // Weights 3 and 1 become 0.75 and 0.25. The assignment would keep only the last weight of a
    // repeated index, so the list must hold each index once.
    for (std::size_t i = 0; i < list.indexes.size(); ++i) share[list.indexes[i]] = static_cast<double>(list.weights[i]) / total;
    return share;
}

TEST(UsData, TheBuiltInTableLoads) {
    // Every row and offset checked, as the built-in table skips it when it starts.
    EXPECT_NO_THROW(UsData{UsData::builtInBytes()});
    EXPECT_EQ(data().version(), "us-2");
    EXPECT_EQ(data().referenceDate(), (CivilDate{2025, 1, 1}));
    EXPECT_EQ(data().stateCount(), 51U);  // the 50 states and DC
    EXPECT_EQ(data().surnameCount(), 151671U);
    EXPECT_GT(data().placeCount(), 32000U);
    EXPECT_EQ(data().firstBirthYear(), 1925);
    EXPECT_EQ(data().lastBirthYear(), 2008);
    EXPECT_EQ(data().surname(0), "Smith");
    // Years outside the table are taken as its nearest year: 1890 draws on 1925, the first, and
    // 2020 on 2008, the last.
    EXPECT_EQ(data().nameYear(1890), 1925);
    EXPECT_EQ(data().nameYear(2020), 2008);
}

TEST(UsData, ABrokenTableIsRefusedNotRead) {
    const Bytes bytes = UsData::builtInBytes();
    // The cuts fall at different depths: 7 bytes end before the format version at byte 8, 40 end
    // inside the section directory, which starts at byte 16 with 16 bytes an entry, and the last
    // cut lacks a single byte.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{7}, std::size_t{40}, std::size_t{5000}, bytes.size() / 2,
                                   bytes.size() - 1}) {
        EXPECT_THROW(UsData{bytes.first(keep)}, BlobError) << keep << " bytes";
    }
    std::vector<unsigned char> wrong(bytes.begin(), bytes.end());
    wrong[8] = 2;  // another format version
    EXPECT_THROW(UsData{Bytes(wrong)}, BlobError);
}

// The share each value gets from an alias table's cells: each cell 1/n, split at its threshold.
std::map<std::uint32_t, double> cellShares(const AliasTable& table) {
    std::map<std::uint32_t, double> got;
    const double cell = 1.0 / static_cast<double>(table.size());
    for (const auto& c : table.cells()) {
        // The threshold is a fraction of 2^32. In a table of 4 cells, a threshold of 0x40000000
        // keeps a quarter of the cell, 0.0625, and hands 0.1875 to the other value. Where both
        // values are the same the cell is whole, whatever its threshold. Shares are added up
        // because a value can own one cell and be the other value of more.
        const double kept = c.kept == c.other ? 1.0 : std::ldexp(static_cast<double>(c.threshold), -32);
        got[c.kept] += cell * kept;
        if (c.kept != c.other) got[c.other] += cell * (1.0 - kept);
    }
    return got;
}

void expectShares(const std::map<std::uint32_t, double>& got, const std::map<std::uint32_t, double>& expected,
                  const char* what) {
    // Equal sizes plus at(), which throws on an absent key, make the two key sets the same. The
    // assertion leaves only this helper, so the calling test goes on to its next table.
    ASSERT_EQ(got.size(), expected.size()) << what;
    double worst = 0;
    for (const auto& [i, e] : expected) worst = std::max(worst, std::abs(got.at(i) - e));
    EXPECT_LT(worst, 1e-9) << what;
}

TEST(UsData, TheDrawTablesHoldTheSourcesWeights) {
    auto runShares = [](const RunTable& table) {
        std::map<std::uint32_t, double> got;
        const auto runs = cellShares(table.runs());
        for (const auto& [cellValue, share] : runs) {
            // A cell's value is either an item by itself or stands for a run of items that share
            // its chance equally: a run of 4 with share 0.02 gives each 0.005.
            const auto r = table.runOf(cellValue);
            if (!r) {
                got[cellValue] += share;
                continue;
            }
            const RunTable::Run run = table.runList()[*r];
            for (std::uint32_t i = 0; i < run.length; ++i) got[table.value(run.start + i)] += share / run.length;
        }
        return got;
    };
    expectShares(runShares(data().firstNameTable(1950, Sex::male)), shares(data().firstNameCounts(1950, Sex::male)),
                 "boys of 1950");
    expectShares(runShares(data().firstNameTable(1990, Sex::female)),
                 shares(data().firstNameCounts(1990, Sex::female)), "girls of 1990");
    expectShares(runShares(data().surnameTable()), shares(data().surnameCounts()), "surnames");

    // The places' table comes built: each row's share against its population.
    std::map<std::uint32_t, double> places, population;
    double total = 0;
    for (std::uint32_t r = 0; r < data().placeCount(); ++r) total += data().place(r).population();
    const double cell = 1.0 / static_cast<double>(data().placeCount());
    for (std::uint32_t r = 0; r < data().placeCount(); ++r) {
        population[r] = data().place(r).population() / total;
        const auto [threshold, other] = data().placeCell(r);
        // A threshold of all ones marks a cell that belongs wholly to its row. Read as a fraction
        // it would pass 2^-32 of the cell to the other row, so it is handled apart.
        if (threshold == 0xFFFFFFFFU) {
            places[r] += cell;
        } else {
            places[r] += cell * std::ldexp(static_cast<double>(threshold), -32);
            places[other] += cell * (1.0 - std::ldexp(static_cast<double>(threshold), -32));
        }
    }
    expectShares(places, population, "places");
}

TEST(UsData, FirstNamesFollowTheirSexAndYearOfBirth) {
    // Expected counts per sex and decade of birth: each person's chance of each name given
    // their own sex and year.
    std::map<std::pair<int, int>, std::map<std::string_view, double>> observed, expected, wrong;
    std::map<std::pair<int, Sex>, std::map<std::uint32_t, double>> shareCache;
    auto yearShares = [&](int year, Sex sex) -> const std::map<std::uint32_t, double>& {
        // The entry is empty the first time, and the shares are worked out once per year and sex.
        // The returned reference stays good while later entries are added, since std::map does not
        // move its nodes.
        auto& s = shareCache[{year, sex}];
        if (s.empty()) s = shares(data().firstNameCounts(year, sex));
        return s;
    };
    std::map<std::pair<int, int>, std::map<int, double>> bornIn;  // people per (sex, decade) and year
    for (const Person& p : people()) {
        const int year = data().nameYear(p.birthDate.year);
        // The decade is kept without its last digit: 1987 becomes 198, and the messages below
        // append a 0 to print 1980.
        const std::pair<int, int> key{static_cast<int>(p.sex), year / 10};
        observed[key][p.firstName] += 1;
        bornIn[key][year] += 1;
    }
    for (const auto& [key, years] : bornIn) {
        // The key was made by casting the person's sex to int, so reading it back this way holds
        // only while Sex::female has the value 0.
        const Sex sex = key.first == 0 ? Sex::female : Sex::male;
        for (const auto& [year, n] : years) {
            // Since n counts the sample's own births, only the choice of names is under test, not
            // the spread of ages. 500 people born in a year that gives a name the share 0.02 add
            // 10 to its expected count.
            for (const auto& [i, share] : yearShares(year, sex)) expected[key][data().firstName(sex, i)] += n * share;
            // The wrong table: names as given twenty years later.
            for (const auto& [i, share] : yearShares(data().nameYear(year + 20), sex)) {
                wrong[key][data().firstName(sex, i)] += n * share;
            }
        }
    }
    int groups = 0;
    for (const auto& [key, seen] : observed) {
        double n = 0;
        for (const auto& [name, c] : seen) n += c;
        if (n < 2000) continue;  // too few people born in the decade for thirty bins
        ++groups;
        const ChiSquare right = compare(seen, expected[key], 30);
        EXPECT_TRUE(right.passes()) << "sex " << key.first << " decade " << key.second << "0: " << right.statistic;
        const ChiSquare off = compare(seen, wrong[key], 30);
        // Only decades up to the 1980s must reject the shifted names. 1980 + 20 = 2000 is a year
        // of the table, but 1990 + 20 = 2010 lies past its last year, 2008, and nameYear would
        // pull it back, which brings the wrong names closer to the right ones.
        if (key.second * 10 + 20 <= data().lastBirthYear()) {
            EXPECT_FALSE(off.passes()) << "sex " << key.first << " decade " << key.second << "0";
        }
    }
    // Births run from 1934 to 2007, eight decades for two sexes, so there are at most 16 groups.
    // The floor keeps the test from passing merely because the size check above skipped them.
    EXPECT_GE(groups, 12);
}

// The chi-square test pools rare names, so a few impossible ones could hide in its last bin. This
// one asks of each of 20,000 people whether the name has a count for that very year and sex.
TEST(UsData, ANameIsOneThatYearGaveBabiesOfThatSex) {
    std::map<std::pair<int, Sex>, std::set<std::string_view>> given;
    for (std::size_t i = 0; i < 20000; ++i) {
        const Person& p = people()[i];
        const int year = data().nameYear(p.birthDate.year);
        auto& names = given[{year, p.sex}];
        if (names.empty()) {
            for (const auto index : data().firstNameCounts(year, p.sex).indexes) names.insert(data().firstName(p.sex, index));
        }
        ASSERT_TRUE(names.count(p.firstName)) << p.firstName << " born " << p.birthDate.year;
    }
}

TEST(UsData, SurnamesFollowTheCensusCounts) {
    std::map<std::string_view, double> observed, expected, uniform;
    for (const Person& p : people()) observed[p.lastName] += 1;
    const WeightedList counts = data().surnameCounts();
    double total = 0;
    for (const auto w : counts.weights) total += static_cast<double>(w);
    const double n = static_cast<double>(people().size());
    for (std::size_t i = 0; i < counts.indexes.size(); ++i) {
        expected[data().surname(counts.indexes[i])] = n * static_cast<double>(counts.weights[i]) / total;
        // An even spread expects 200000 / 151671, about 1.3 people for each surname. The sample
        // must fail against it, or the pass above would prove little.
        uniform[data().surname(counts.indexes[i])] = n / static_cast<double>(counts.indexes.size());
    }
    const ChiSquare right = compare(observed, expected, 200);
    EXPECT_TRUE(right.passes()) << right.statistic;
    EXPECT_FALSE(compare(observed, uniform, 200).passes());
}

TEST(UsData, StatesFollowTheirPopulation) {
    std::map<std::string_view, double> observed, expected, even;
    double total = 0;
    for (std::uint32_t r = 0; r < data().placeCount(); ++r) total += data().place(r).population();
    const double n = static_cast<double>(people().size());
    for (std::uint32_t r = 0; r < data().placeCount(); ++r) {
        // A state's expected count is gathered from its places: one holding a thousandth of the
        // total population adds 200 of the 200,000 people.
        expected[data().place(r).state()] += n * data().place(r).population() / total;
    }
    for (std::size_t s = 0; s < data().stateCount(); ++s) even[data().state(s)] = n / static_cast<double>(data().stateCount());
    for (const Person& p : people()) observed[p.place.state()] += 1;
    EXPECT_EQ(observed.size(), 51U);
    const ChiSquare right = compare(observed, expected, 60);
    EXPECT_TRUE(right.passes()) << right.statistic;
    EXPECT_FALSE(compare(observed, even, 60).passes());
    const double female = static_cast<double>(std::count_if(people().begin(), people().end(),
                                                            [](const Person& p) { return p.sex == Sex::female; }));
    // With 200,000 people the standard deviation of this share is about 0.0011, so the tolerance
    // of 0.005 is some four and a half of them.
    EXPECT_NEAR(female / n, 0.507, 0.005);
}

// The first digit of every ZIP code of a state (the national areas of the ZIP code).
char zipArea(std::string_view state) {
    static const std::map<std::string_view, char> area = [] {
        std::map<std::string_view, char> m;
        const std::pair<char, const char*> areas[] = {
            {'0', "CT MA ME NH NJ RI VT"}, {'1', "DE NY PA"},    {'2', "DC MD NC SC VA WV"}, {'3', "AL FL GA MS TN"},
            {'4', "IN KY MI OH"},          {'5', "IA MN MT ND SD WI"}, {'6', "IL KS MO NE"}, {'7', "AR LA OK TX"},
            {'8', "AZ CO ID NM NV UT WY"}, {'9', "AK CA HI OR WA"},
        };
        for (const auto& [digit, states] : areas) {
            const std::string_view list(states);
            // Each state takes two letters and a space, so the codes start at 0, 3, 6 and so on;
            // the lists must keep single spaces. The keys are views into string literals, which
            // live as long as the program.
            for (std::size_t i = 0; i < list.size(); i += 3) m[list.substr(i, 2)] = digit;
        }
        return m;
    }();
    const auto it = area.find(state);
    // The question mark equals no digit, so a state absent from the lists fails the caller's
    // comparison.
    return it == area.end() ? '?' : it->second;
}

TEST(UsData, EveryPlaceRowAgreesWithItself) {
    for (std::uint32_t r = 0; r < data().placeCount(); ++r) {
        const Place p = data().place(r);
        ASSERT_EQ(p.zip().size(), 5U);
        // Fishers Island, New York, is reached by way of Connecticut and has its ZIP code.
        if (p.zip() != "06390") {
            EXPECT_EQ(p.zip()[0], zipArea(p.state())) << p.zip() << " " << p.state();
        }
        EXPECT_FALSE(p.city().empty());
        EXPECT_FALSE(p.county().empty());
        EXPECT_GT(p.population(), 0U);
        // A person's area code is one of the place's own, so an empty list would leave nothing to
        // draw from.
        ASSERT_FALSE(p.areaCodes().empty()) << p.zip();
        for (const auto code : p.areaCodes()) {
            // The remainder test shuts out 211, 311 and so on up to 911, which the North American
            // plan keeps for short service numbers.
            EXPECT_TRUE(code >= 200 && code <= 999 && code % 100 != 11) << p.zip() << " " << code;
        }
        // The fifty states and DC lie between 18 and 72 degrees north, west of 66 degrees
        // west (Alaska's Aleutians cross 180 degrees).
        EXPECT_TRUE(p.latitude() > 180000 && p.latitude() < 720000) << p.zip();
        // Coordinates are whole ten-thousandths of a degree: -660000 is 66 degrees west, and above
        // 1700000 is east of 170 degrees, where the far Aleutians lie.
        EXPECT_TRUE(p.longitude() < -660000 || p.longitude() > 1700000) << p.zip();
        EXPECT_TRUE(p.timeZone().starts_with("America/") || p.timeZone().starts_with("Pacific/")) << p.zip();
        if (p.state() == "HI") {
            EXPECT_EQ(p.timeZone(), "Pacific/Honolulu");
        }
        if (p.state() == "CA" || p.state() == "WA") {
            EXPECT_EQ(p.timeZone(), "America/Los_Angeles") << p.zip();
        }
    }
}

TEST(UsData, KnownPlacesHaveTheirAreaCodes) {
    struct Known {
        const char* zip;
        const char* city;
        const char* state;
        const char* county;
        const char* zone;
        std::vector<std::uint16_t> codes;  // each of these serves it
        std::vector<std::uint16_t> not_;   // none of these does
    };
    const std::vector<Known> known{
        {"60601", "Chicago", "IL", "Cook", "America/Chicago", {312}, {}},
        {"90210", "Beverly Hills", "CA", "Los Angeles", "America/Los_Angeles", {310}, {}},
        {"10001", "New York", "NY", "New York", "America/New_York", {212}, {201}},
        {"98109", "Seattle", "WA", "King", "America/Los_Angeles", {206}, {}},
        {"85004", "Phoenix", "AZ", "Maricopa", "America/Phoenix", {602}, {}},
    };
    for (const Known& k : known) {
        std::optional<Place> found;
        for (std::uint32_t r = 0; r < data().placeCount(); ++r) {
            // The search does not stop at a hit, so if several rows held the ZIP code the last of
            // them would be compared.
            if (data().place(r).zip() == k.zip) found = data().place(r);
        }
        ASSERT_TRUE(found) << k.zip;
        EXPECT_EQ(found->city(), k.city);
        EXPECT_EQ(found->state(), k.state);
        EXPECT_EQ(found->county(), k.county);
        EXPECT_EQ(found->timeZone(), k.zone);
        for (const auto c : k.codes) EXPECT_NE(std::find(found->areaCodes().begin(), found->areaCodes().end(), c), found->areaCodes().end()) << k.zip << " " << c;
        // This is what keeps 201, the code of New Jersey across the Hudson, out of the Manhattan
        // row.
        for (const auto c : k.not_) EXPECT_EQ(std::find(found->areaCodes().begin(), found->areaCodes().end(), c), found->areaCodes().end()) << k.zip << " " << c;
    }
}

// The built-in table with one section's bytes replaced, the sections laid out afresh.
std::vector<unsigned char> withSection(std::string_view replaced, const std::vector<unsigned char>& replacement) {
    const Bytes bytes = UsData::builtInBytes();
    const auto u32At = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    const auto put32 = [](std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    const std::uint32_t count = u32At(12);
    // The header takes 16 bytes, with the section count at byte 12, and each directory entry 16:
    // eight bytes of name, then offset and size, both little-endian. Header and directory are
    // copied first, 64 bytes for three sections, and their entries are patched as the sections are
    // appended.
    std::vector<unsigned char> out(bytes.begin(), bytes.begin() + 16 + 16 * count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 16 + 16 * i;
        const std::string name(reinterpret_cast<const char*>(bytes.data() + entry), 8);
        const Bytes section = bytes.subspan(u32At(entry + 8), u32At(entry + 12));
        // The offset must be written before the section is appended, while the size of out is
        // still the place where it will start. The size field needs a change only for the replaced
        // section; the others keep the copied one.
        put32(out, entry + 8, static_cast<std::uint32_t>(out.size()));
        // c_str() ends the comparison at the first zero byte, so a name shorter than eight bytes
        // matches despite its padding. A name of the full eight, such as exchange, is ended by the
        // string's own terminator.
        if (name.c_str() == replaced) {
            put32(out, entry + 12, static_cast<std::uint32_t>(replacement.size()));
            out.insert(out.end(), replacement.begin(), replacement.end());
        } else {
            out.insert(out.end(), section.begin(), section.end());
        }
        // Pads with zeros to a multiple of four, so 13 bytes become 16 and 16 stay 16. The padding
        // is not part of the size recorded in the directory.
        out.resize((out.size() + 3) / 4 * 4);
    }
    return out;
}

TEST(UsData, AnAreaCodeTakesOnlyTheExchangesInService) {
    // An area code whose numbers the telephone metadata takes in some exchanges only (as
    // Colorado's 983 took no 983-6XX when it opened) draws those only: here 206 given 244 and 641.
    const std::vector<unsigned char> bytes =
        withSection("exchange", {1, 0, 0, 0, 206, 0, 2, 0, 244, 0, 641 & 0xFF, 641 >> 8});
    const UsData restricted{Bytes(bytes)};
    const auto seattle = restricted.exchanges(206);
    EXPECT_EQ(std::vector<std::uint16_t>(seattle.begin(), seattle.end()), (std::vector<std::uint16_t>{244, 641}));
    // 212 is not named in the replaced section, and an area code without an entry there takes the
    // full list of valid exchanges.
    EXPECT_EQ(restricted.exchanges(212).size(), validExchanges.size());
    const UsGenerator generator(3, DrawOptions{restricted.referenceDate(), false}, restricted);
    std::set<int> drawn;
    for (std::uint64_t k = 0; k < 200000; ++k) {
        const Person p = generator.person(k);
        if (p.phone.areaCode == 206) drawn.insert(p.phone.exchange);
    }
    // Equality asks for both things at once: no exchange outside the pair was drawn, and neither
    // of the two was left out.
    EXPECT_EQ(drawn, (std::set<int>{244, 641}));
    // The built-in table restricts none of the area codes it draws (983, the one it restricted
    // before, comes in no place's list: libphonenumber names no exchange of it).
    for (const Person& p : people()) ASSERT_EQ(data().exchanges(p.phone.areaCode).size(), validExchanges.size());
}

TEST(UsData, APersonsPhoneAndAgeAreValid) {
    const CivilDate asOf = data().referenceDate();
    std::set<std::pair<int, int>> daysOfYear;
    std::set<int> ages;
    for (const Person& p : people()) {
        const auto& codes = p.place.areaCodes();
        ASSERT_NE(std::find(codes.begin(), codes.end(), p.phone.areaCode), codes.end());
        const int e = p.phone.exchange;
        // 555 is left to the safe option, so an ordinary draw must not give it.
        ASSERT_TRUE(e >= 200 && e <= 999 && e % 100 != 11 && e != 555) << e;
        const auto valid = data().exchanges(p.phone.areaCode);
        // binary_search needs the exchanges in ascending order, so this also relies on the table
        // keeping them sorted.
        ASSERT_TRUE(std::binary_search(valid.begin(), valid.end(), p.phone.exchange)) << p.phone.areaCode << " " << e;
        ASSERT_LE(p.phone.line, 9999);
        int age = asOf.year - p.birthDate.year;
        // Takes off a year if the birthday is still to come. As of 2025-01-01, a birth on
        // 2007-01-01 gives 18, but one on 2007-01-02 gives 18 - 1 = 17 and would fail.
        if (std::pair(asOf.month, asOf.day) < std::pair(p.birthDate.month, p.birthDate.day)) --age;
        ASSERT_GE(age, 18);
        ASSERT_LE(age, 90);
        ages.insert(age);
        daysOfYear.insert({p.birthDate.month, p.birthDate.day});
        ASSERT_GE(p.houseNumber, 1);
        ASSERT_LE(p.houseNumber, 9999);
        ASSERT_FALSE(p.streetName.empty());
        ASSERT_FALSE(p.streetType.empty());
    }
    // Both ends count: 90 - 18 + 1 = 73 ages, and the sample must show each of them.
    EXPECT_EQ(ages.size(), 73U);
    EXPECT_EQ(daysOfYear.size(), 366U);  // February 29 too
}

TEST(UsData, SafePhonesAreTheFictionRangeInTheSameAreaCode) {
    const auto safe = sample(20000, 20250101, true);
    for (std::size_t i = 0; i < safe.size(); ++i) {
        ASSERT_EQ(safe[i].phone.exchange, 555);
        // Printed with four digits these are 555-0100 to 555-0199, the numbers set aside for
        // fiction.
        ASSERT_GE(safe[i].phone.line, 100);
        ASSERT_LE(safe[i].phone.line, 199);
        // Both samples have the same seed, so the safe option may change the exchange and line but
        // must not shift the other draws of the same person.
        ASSERT_EQ(safe[i].phone.areaCode, people()[i].phone.areaCode);
        ASSERT_EQ(safe[i].firstName, people()[i].firstName);
    }
}

std::string describe(const Person& p) {
    char phone[32];
    std::snprintf(phone, sizeof phone, "(%03d) %03d-%04d", p.phone.areaCode, p.phone.exchange, p.phone.line);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.birthDate.year, p.birthDate.month, p.birthDate.day);
    return std::string(1, sexLetter(p.sex)) + "|" + std::string(p.firstName) + "|" + std::string(p.lastName) + "|" +
           std::to_string(p.houseNumber) + " " + std::string(p.streetName) + " " + std::string(p.streetType) + "|" +
           std::string(p.place.city()) + "|" + std::string(p.place.state()) + "|" + std::string(p.place.zip()) + "|" +
           std::string(p.place.county()) + "|" + std::string(p.place.timeZone()) + "|" + phone + "|" + date;
}

TEST(UsData, ManyAtOnceAreTheOnesOneAtATime) {
    for (const bool safe : {false, true}) {
        const UsGenerator generator(99, DrawOptions{CivilDate{2021, 7, 4}, safe});
        std::vector<Person> many(5000);
        generator.people(123456789, many);
        for (std::size_t i = 0; i < many.size(); ++i) {
            const Person one = generator.person(123456789 + i);
            ASSERT_EQ(describe(many[i]), describe(one)) << i;
            // The row is compared by itself because the description leaves it out.
            ASSERT_EQ(many[i].placeRow, one.placeRow);
        }
    }
}

TEST(UsData, AgesCountFromTheAsOfDay) {
    const UsGenerator generator(7, DrawOptions{CivilDate{2016, 2, 29}, false});
    for (std::uint64_t k = 0; k < 20000; ++k) {
        const Person p = generator.person(k);
        const std::int64_t born = daysFromCivil(p.birthDate);
        // The bound is strict: someone born on 1925-02-28 turned 91 the day before the as-of day,
        // while one born on 1925-03-01 is still 90. At the other end a birth on 1998-03-01 would
        // be only 17.
        ASSERT_GT(born, daysFromCivil({1925, 2, 28}));  // 90 at most on 2016-02-29
        ASSERT_LE(born, daysFromCivil({1998, 2, 28}));  // 18 at least
    }
}

// Each age's days of birth run from the day after the as-of day age + 1 years earlier to the
// as-of day age years earlier, and its two new years are those of the years they fall in; a
// February 29 stands for February 28 in a common year. As-of days around the leap days of leap,
// common and century years, and the ends of years.
TEST(UsData, EachAgesDaysOfBirthEndOnTheAsOfDay) {
    for (const CivilDate asOf : {CivilDate{2025, 1, 1}, CivilDate{2024, 2, 29}, CivilDate{2024, 2, 28}, CivilDate{2024, 3, 1},
                                 CivilDate{2023, 3, 1}, CivilDate{2000, 2, 29}, CivilDate{2100, 2, 28}, CivilDate{2100, 3, 1},
                                 CivilDate{1999, 12, 31}, CivilDate{1000, 1, 1}, CivilDate{9999, 12, 31}}) {
        const PreparedOptions prepared = data().prepare(DrawOptions{asOf, false});
        const std::size_t ages = data().ageCounts(Sex::female).size();
        ASSERT_EQ(prepared.firstDay.size(), ages);
        for (std::size_t a = 0; a < ages; ++a) {
            const int age = data().minAge() + static_cast<int>(a);
            const CivilDate last = addYears(asOf, -age);
            SCOPED_TRACE(std::to_string(asOf.year) + "-" + std::to_string(asOf.month) + "-" + std::to_string(asOf.day) + ", age " +
                         std::to_string(age));
            // As of 2025-01-01, age 18 runs from 2006-01-02 to 2007-01-01, 365 days. The day
            // before its first is the last day of age 19, so neighbouring ages neither overlap nor
            // leave a gap.
            ASSERT_EQ(prepared.firstDay[a], daysFromCivil(addYears(asOf, -age - 1)) + 1);
            ASSERT_EQ(prepared.firstDay[a] + prepared.days[a] - 1, daysFromCivil(last));
            // One age spans a year at most and so touches no more than two calendar years. For age
            // 18 in the example these are 2007-01-01 and 2006-01-01.
            ASSERT_EQ(prepared.newYear[a], daysFromCivil({last.year, 1, 1}));
            ASSERT_EQ(prepared.earlierNewYear[a], daysFromCivil({last.year - 1, 1, 1}));
        }
    }
}

// The draws of data-set version us-2, pinned: a change to the table or the draw shows here
// and needs a new version.
TEST(UsData, PinnedPeopleOfVersionUs2) {
    // Stops here if the version differs, since the texts below hold for us-2 alone.
    ASSERT_EQ(data().version(), "us-2");
    const UsGenerator generator(1, DrawOptions{data().referenceDate(), false});
    // The first seven, then people that us-2 writes anew: a place whose city is no rate centre
    // (Rosemead, 818 in us-1, its neighbour's 626 now) and surnames that us-1 wrote Obrien and
    // Maclellan.
    const std::vector<std::pair<std::uint64_t, std::string>> pinned{
        {0, "F|Linda|Leaman|2439 High Cir|Aberdeen|NC|28315|Moore|America/New_York|(910) 569-8800|1938-01-18"},
        {1, "F|Mary|McTaggart|1588 Fourth Rd|Syosset|NY|11791|Nassau|America/New_York|(516) 522-1372|1949-09-27"},
        {2, "F|Alexandra|Feeney|5559 Woodland Ave|Rochester|NY|14626|Monroe|America/New_York|(585) 669-7442|1998-07-03"},
        {3, "F|Bailey|Engels|5722 Fourth St|Darwin|MN|55324|Meeker|America/Chicago|(320) 425-0793|1988-02-10"},
        {4, "F|Phyllis|Barrett|1804 Willow Ave|Marshfield|MO|65706|Webster|America/Chicago|(417) 519-8845|1945-12-06"},
        {5, "F|Erin|Bules|1421 Ninth St|Fort Smith|AR|72901|Sebastian|America/Chicago|(479) 994-2484|1982-03-14"},
        {6, "F|Stacey|Tedaldi|9404 Birch Dr|Boston|MA|02111|Suffolk|America/New_York|(617) 443-2092|1966-09-21"},
        {19, "F|Sandra|Mason|5258 Second Dr|Rosemead|CA|91770|Los Angeles|America/Los_Angeles|(626) 897-3074|1949-02-08"},
        {491, "M|Trevor|O'Brien|5528 College Blvd|Ellensburg|WA|98926|Kittitas|America/Los_Angeles|(509) 776-9216|1980-12-27"},
        {785, "F|Elisabeth|MacLellan|8427 Second Ct|Inglewood|CA|90303|Los Angeles|America/Los_Angeles|(310) 743-1985|1977-12-02"},
    };
    // EXPECT rather than ASSERT, so a changed draw shows each person that differs, not just the
    // first.
    for (const auto& [k, person] : pinned) EXPECT_EQ(describe(generator.person(k)), person) << k;
}

}  // namespace
}  // namespace mimeon::dataset
