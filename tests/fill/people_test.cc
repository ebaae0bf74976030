// The texts of a row's person that fill writes itself (the commonest fields, straight into its
// block; a unique email address's and user name's letters) against the generator's own: the
// field table's text of each field and its folding of a name's letters.

#include "fill/people.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "generator/fields.h"
#include "generator/person_texts.h"

namespace mimeon::fill {
namespace {

constexpr PersonField everyField[] = {
    PersonField::firstName, PersonField::lastName, PersonField::email,     PersonField::username,  PersonField::phone,
    PersonField::streetAddress, PersonField::city, PersonField::state,     PersonField::zip,       PersonField::county,
    PersonField::birthDate, PersonField::age,      PersonField::sex,       PersonField::latitude,  PersonField::longitude,
    PersonField::timeZone,
};

std::string text(const Block& block) { return std::string(std::string_view(block)); }

TEST(FillPeople, FieldsAreTheFieldTablesTexts) {
    for (const std::uint64_t seed : {1ULL, 99ULL}) {
        std::optional<People> people;
        try {
            people.emplace(seed, everyField);
        } catch (const std::runtime_error&) {
            GTEST_SKIP() << "built without the national data set";
        }
        for (std::uint64_t k = 0; k < 20000; ++k) {
            const Person person = people->person(k);
            for (const PersonField field : everyField) {
                Block made;
                appendPersonField(made, person, field);
                std::string expected;
                generator::appendFieldText(expected, person, *generator::fieldFromName(personFieldName(field)));
                ASSERT_EQ(text(made), expected) << personFieldName(field) << " of person " << k;
            }
        }
    }
}

// A unique email address or user name as fill writes it, from the generator's folding of the names.
std::pair<std::string, std::string> expectedHandles(const Person& person, std::uint64_t number) {
    const auto letters = [](std::string_view name, std::size_t limit) {
        std::string out;
        generator::appendNameLetters(out, name, limit);
        return out;
    };
    const std::string domain(generator::emailDomains[static_cast<std::size_t>(person.emailDomain) % generator::emailDomains.size()]);
    return {letters(person.firstName, 24) + "." + letters(person.lastName, 30) + "." + std::to_string(number) + "@" + domain,
            letters(person.firstName, 1) + letters(person.lastName, 20) + "_" + std::to_string(number)};
}

void expectHandles(const Person& person, std::uint64_t number) {
    Block email, username;
    appendPersonField(email, person, PersonField::email, number);
    appendPersonField(username, person, PersonField::username, number);
    const auto [expectedEmail, expectedUsername] = expectedHandles(person, number);
    EXPECT_EQ(text(email), expectedEmail) << person.firstName << " " << person.lastName;
    EXPECT_EQ(text(username), expectedUsername) << person.firstName << " " << person.lastName;
}

TEST(FillPeople, UniqueEmailAndUsernameFoldTheNamesAsTheGeneratorDoes) {
    // Names of ASCII (folded in place) and beyond it (through the generator), empty, all
    // punctuation, and longer than the room for their letters.
    const std::pair<std::string_view, std::string_view> names[] = {
        {"Bill", "Harris"},        {"José", "Núñez"},   {"Zoë", "O'Brien-Smith"}, {"", ""},
        {"-", "'"},                {"Ærøskøbing", "Straße"}, {"Mary Ann", "Van Der Berg"},
        {"Abcdefghijklmnopqrstuvwxyzabcdefghij", "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
        {"\xff\xfe", "A\xc3"},
    };
    for (const auto& [first, last] : names) {
        Person person;
        person.firstName = first;
        person.lastName = last;
        person.emailDomain = 2;
        expectHandles(person, 123456789);
    }
    std::optional<People> people;
    try {
        people.emplace(5, std::vector<PersonField>{}, true);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "built without the national data set";
    }
    for (std::uint64_t k = 0; k < 20000; ++k) expectHandles(people->person(k), k * 7919);
}

}  // namespace
}  // namespace mimeon::fill
