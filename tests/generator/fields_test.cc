// The fields beyond the card's eight and the filters of the draw: dates and ages, the letters of
// names in addresses, the UUID's layout, the streams beside the ten draws, and the unique space
// over the new draws and the filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataset/us_data.h"
#include "generator/fields.h"
#include "generator/filters.h"
#include "generator/generator.h"
#include "generator/person_texts.h"
#include "generator/request.h"
#include "generator/tables.h"
#include "generator/unique_space.h"

namespace mimeon::generator {
namespace {

TEST(Dates, AgesAcrossLeapDaysAndBirthdays) {
    struct Case {
        CivilDate birth;
        CivilDate on;
        int age;
    };
    const Case cases[] = {
        {{1960, 3, 5}, {2025, 3, 4}, 64},     // the day before the birthday
        {{1960, 3, 5}, {2025, 3, 5}, 65},     // on the birthday
        {{1984, 12, 28}, {2025, 1, 1}, 40},
        {{2000, 2, 29}, {2001, 2, 28}, 0},    // born on a leap day: not yet in a common year's February
        {{2000, 2, 29}, {2001, 3, 1}, 1},     // but on 1 March
        {{2000, 2, 29}, {2004, 2, 28}, 3},
        {{2000, 2, 29}, {2004, 2, 29}, 4},    // and on the day itself in a leap year
        {{1960, 2, 28}, {2024, 2, 29}, 64},
        {{1960, 3, 1}, {2024, 2, 29}, 63},
        {{1970, 1, 1}, {1970, 1, 1}, 0},
        {{1970, 1, 2}, {1970, 1, 1}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ageAt(c.birth, c.on), c.age) << dateText(c.birth) << " at " << dateText(c.on);
}

TEST(Dates, OnlyDaysOfTheCalendarAreTaken) {
    for (const char* good : {"2024-02-29", "2000-02-29", "0001-01-01", "9999-12-31", "2025-01-01"}) {
        const auto date = parseDate(good);
        ASSERT_TRUE(date) << good;
        EXPECT_EQ(dateText(*date), good);
    }
    for (const char* bad : {"2023-02-29", "1900-02-29", "2024-04-31", "2024-13-01", "2024-00-10", "0000-01-01", "2024-1-01",
                            "2024/01/01", "20240101", "2024-01-01 ", "today", ""}) {
        EXPECT_FALSE(parseDate(bad)) << bad;
    }
}

TEST(NameLetters, FoldAccentsAndLeaveOutTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"O'Brien", "obrien"},         {"De La Cruz", "delacruz"},  {"José", "jose"},
        {"Mary-Jane", "maryjane"},     {"Zoë", "zoe"},              {"Øster", "oster"},
        {"Łukasz", "lukasz"},          {"Straße", "strasse"},       {"Nguyễn", "nguyen"},
        {"Jose\xCC\x81", "jose"},      {"Ægir", "aegir"},           {"St. John", "stjohn"},
        {"李", "x"},                   {"", "x"},                   {"\xFF\xC3", "x"},  // not UTF-8: left out
        {"D\xE2\x80\x99" "Angelo", "dangelo"},                                          // a typographic apostrophe
    };
    for (const auto& [name, letters] : cases) {
        std::string out;
        appendNameLetters(out, name, 30);
        EXPECT_EQ(out, letters) << name;
    }
    std::string out;
    appendNameLetters(out, "Ærøskøbing", 2);
    EXPECT_EQ(out, "ae");
    out.clear();
    appendNameLetters(out, "Wolfeschlegelsteinhausenbergerdorff", 20);
    EXPECT_EQ(out, "wolfeschlegelsteinha");
}

TEST(Uuid, VersionFourLayoutAndNoRepeatInTenMillion) {
    const Generator generator(2026);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    const std::uint64_t count = 10'000'000;
    seen.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        const Record r = generator.record(k);
        ASSERT_EQ(r.uuidHigh >> 12 & 0xF, 4U) << k;      // version 4
        ASSERT_EQ(r.uuidLow >> 62, 2U) << k;             // the variant of RFC 9562
        seen.emplace_back(r.uuidHigh, r.uuidLow);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    std::string text;
    appendUuid(text, generator.record(0));
    EXPECT_EQ(text.size(), 36U);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_EQ(text[14], '4');
}

// The fields beside the ten draws come from streams of their own: the ten draws, and so every
// column of the card's fields, are those of the plain generator.
TEST(Streams, TheTenDrawsStayAsTheyWere) {
    const Generator generator(5);
    for (std::uint64_t k = 0; k < 1000; ++k) {
        const Record r = generator.record(k);
        EXPECT_EQ(r.firstName, recordFromDraws(drawsFromFractions(keyedFractions(recordKey(5), k))).firstName);
        EXPECT_EQ(r, [&] {
            Record plain = recordFromDraws(generator.draws(k));
            plain.number = r.number;
            plain.uuidHigh = r.uuidHigh;
            plain.uuidLow = r.uuidLow;
            plain.handleNumber = r.handleNumber;
            plain.emailDomain = r.emailDomain;
            plain.age = r.age;
            return plain;
        }());
        EXPECT_EQ(r.number, k);
    }
}

using dataset::noMaxAge;

// The draw options of some states, an age window and a date, as bind() makes them for the card.
dataset::DrawOptions cardChoice(std::vector<std::string> states, int minAge = 0, int maxAge = noMaxAge,
                                CivilDate asOf = cardReferenceDate) {
    dataset::DrawOptions options(asOf);
    options.states = std::move(states);
    options.minAge = minAge;
    options.maxAge = maxAge;
    return options;
}

Filters filtersFor(const dataset::DrawOptions& choice) {
    Filters filters;
    EXPECT_FALSE(makeFilters(choice, filters));
    return filters;
}

// Every record of a small unique space, drawn whole: all distinct in the fields, and as many as
// the space says.
void expectWholeSpaceDistinct(const std::vector<Field>& fields, const Filters& filters, std::uint64_t expected) {
    const UniqueSpace space(fields, filters);
    ASSERT_EQ(space.size(), (Wide{0, expected}));
    const Generator generator(3, space);
    std::set<std::string> texts;
    for (std::uint64_t k = 0; k < expected; ++k) {
        const Record r = generator.record(k);
        std::string text;
        for (Field f : fields) {
            appendFieldText(text, r, f);
            text += '\t';
        }
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), expected);
    EXPECT_THROW(generator.record(expected), std::out_of_range);
}

TEST(UniqueSpace, AgesAreCountedAsTheyRead) {
    // 26 ages at the card's reference date; one per date would repeat each age hundreds of times.
    expectWholeSpaceDistinct({Field::age}, {}, 26);
    expectWholeSpaceDistinct({Field::age, Field::state}, filtersFor(cardChoice({"CA", "NY"}, 50, 55)), 6 * 2);
    // A window of dates with the dates themselves: every date in it, once.
    expectWholeSpaceDistinct({Field::birthDate}, filtersFor(cardChoice({}, 64, 64, {2030, 2, 28})), 12 * 28);
    std::set<std::string_view> texasCities;
    for (const CityParts& city : cityPartsTable) {
        if (city.state == "TX") texasCities.insert(city.city);
    }
    expectWholeSpaceDistinct({Field::state, Field::city}, filtersFor(cardChoice({"TX"})), texasCities.size());
}

TEST(UniqueSpace, CountsWhatAddressesAndUserNamesTellApart) {
    // Names x numbers x domains; user names show the first name's initial only.
    const UniqueSpace email(std::vector<Field>{Field::email});
    EXPECT_EQ(decimalText(email.size()), "282270000");
    const UniqueSpace both(std::vector<Field>{Field::email, Field::username});
    EXPECT_EQ(both.size(), email.size());
    std::set<char> initials;
    for (std::string_view name : firstNames) initials.insert(static_cast<char>(name[0] | 0x20));
    const std::set<std::string_view> lasts(lastNames.begin(), lastNames.end());
    const UniqueSpace username(std::vector<Field>{Field::username});
    EXPECT_EQ(username.size(), (Wide{0, initials.size() * lasts.size() * 10000}));
    // The record number tells every record apart.
    EXPECT_EQ(decimalText(UniqueSpace(std::vector<Field>{Field::uuid}).size()), "18446744073709551616");
    EXPECT_EQ(decimalText(UniqueSpace(std::vector<Field>{Field::id, Field::state}).size()), "18446744073709551616");
}

TEST(Filters, NarrowTheDrawNotTheRecords) {
    const Filters filters = filtersFor(cardChoice({"CA"}, 45, 46, {2020, 6, 15}));
    const Generator plain(11), filtered(11, filters);
    int sameName = 0;
    for (std::uint64_t k = 0; k < 20000; ++k) {
        const Record r = filtered.record(k);
        ASSERT_EQ(r.state, "CA");
        ASSERT_TRUE(r.age == 45 || r.age == 46) << r.age;
        // Only the city and the date are drawn anew: the rest is the plain record's.
        const Record p = plain.record(k);
        ASSERT_EQ(std::tie(r.firstName, r.lastName, r.street, r.houseNumber, r.phonePrefix, r.uuidHigh, r.handleNumber),
                  std::tie(p.firstName, p.lastName, p.street, p.houseNumber, p.phonePrefix, p.uuidHigh, p.handleNumber));
        sameName += r.firstName == p.firstName;
    }
    EXPECT_EQ(sameName, 20000);
    // A window that holds every birth date and every state is the card's own draw.
    const Filters all = filtersFor(cardChoice({}, 0, 100));
    EXPECT_FALSE(all.narrows());
}

TEST(Filters, RefuseWhatTheCardsDataCannotMeet) {
    struct Case {
        dataset::DrawOptions choice;
        std::string_view option;
        std::string message;
    };
    const Case cases[] = {
        {cardChoice({"WY"}), "state", "--state WY: the card's data has no city in WY"},
        {cardChoice({}, 70), "min-age", "--min-age: no birth date of the card's data (1960-01-01 to 1984-12-28) gives an age of 70 or more at 2025-01-01"},
        {cardChoice({}, 0, 30), "max-age", "--max-age: no birth date"},
        {cardChoice({}, 50, 40), "min-age", "--min-age 50 is above --max-age 40"},
        {cardChoice({}, 0, noMaxAge, {1959, 12, 31}), "as-of", "--as-of: no birth date"},
        // Two filters given together: the one that cannot be met is named.
        {cardChoice({"WY"}, 30), "state", "--state WY: the card's data has no city in WY"},
        {cardChoice({"CA"}, 0, 30), "max-age", "--max-age: no birth date"},
    };
    for (const Case& c : cases) {
        Filters filters;
        const Problem problem = makeFilters(c.choice, filters);
        EXPECT_EQ(problem.option, c.option) << problem.message;
        EXPECT_TRUE(problem.message.starts_with(c.message)) << problem.message;
    }
    // Before the last birth date, only those born by then are drawn: no negative ages.
    const Generator early(1, filtersFor(cardChoice({}, 0, noMaxAge, {1961, 1, 1})));
    for (std::uint64_t k = 0; k < 5000; ++k) ASSERT_TRUE(early.record(k).age == 0 || early.record(k).age == 1);
}


// A distinct space counts a field's texts by the parts of a person its row says it shows: a text
// that changes with a part its row leaves out would be counted as fewer than it is. Each part of
// a data set's person changed alone changes only the texts of the fields whose rows name it.
TEST(FieldTable, ATextChangesOnlyWithThePartsOfAPersonItsRowShows) {
    const dataset::UsData& data = dataset::UsData::builtIn();
    dataset::Person base;
    base.sex = dataset::Sex::female;
    base.firstName = data.firstName(base.sex, 0);
    base.lastName = data.surname(0);
    base.birthDate = {1980, 3, 4};
    base.placeRow = 0;
    base.place = data.place(0);
    base.houseNumber = 12;
    base.streetName = data.streetName(0);
    base.streetType = data.streetType(0);
    base.phone = {base.place.areaCodes().front(), 234, 5678};
    const CivilDate asOf{2025, 1, 1};
    const auto texts = [&](const dataset::Person& p, std::int16_t handle, std::int16_t domain) {
        Record r = nationalRecordOf(p, asOf);
        r.handleNumber = handle;
        r.emailDomain = domain;
        std::vector<std::string> out;
        for (const FieldDescriptor& d : fieldTable()) {
            out.emplace_back();
            d.text(out.back(), r);
        }
        return out;
    };
    const std::vector<std::string> before = texts(base, 1, 0);
    std::uint32_t far = data.placeCount() - 1;
    while (data.place(far).state() == base.place.state()) --far;
    std::vector<std::pair<PersonPart, std::vector<std::string>>> changed;
    const auto change = [&](PersonPart part, auto edit, std::int16_t handle = 1, std::int16_t domain = 0) {
        dataset::Person p = base;
        edit(p);
        changed.emplace_back(part, texts(p, handle, domain));
    };
    change(partFirstName, [&](dataset::Person& p) {
        p.sex = dataset::Sex::male;
        p.firstName = data.firstName(p.sex, 1);
    });
    change(partLastName, [&](dataset::Person& p) { p.lastName = data.surname(1); });
    change(partBirth, [&](dataset::Person& p) { p.birthDate = {1960, 7, 9}; });
    change(partPlace, [&](dataset::Person& p) {
        p.placeRow = far;
        p.place = data.place(far);
        p.phone.areaCode = p.place.areaCodes().front();
    });
    change(partPhoneLine, [&](dataset::Person& p) { p.phone = {p.phone.areaCode, 345, 6789}; });
    change(partHouse, [&](dataset::Person& p) { p.houseNumber = 987; });
    change(partStreet, [&](dataset::Person& p) {
        p.streetName = data.streetName(1);
        p.streetType = data.streetType(1);
    });
    change(partHandle, [](dataset::Person&) {}, 2, 0);
    change(partDomain, [](dataset::Person&) {}, 1, 1);
    for (const auto& [part, after] : changed) {
        for (std::size_t f = 0; f < fieldTable().size(); ++f) {
            const FieldDescriptor& d = fieldTable()[f];
            const bool shows = (d.shows & partBit(part)) != 0;
            if (after[f] != before[f]) {
                EXPECT_TRUE(shows) << d.name << " changes with part " << part << " that its row leaves out";
            }
        }
    }
    // Every field shows some part of a person, or the record number itself.
    for (const FieldDescriptor& d : fieldTable()) {
        EXPECT_TRUE(d.shows != 0 || (d.draws & drawBit(recordNumberDraw)) != 0) << d.name;
    }
}

}  // namespace
}  // namespace mimeon::generator
