#include "fill/people.h"

#include <array>
#include <utility>

#include "dataset/us_data.h"
#include "generator/fields.h"
#include "generator/person_texts.h"

namespace mimeon::fill {

namespace {

constexpr std::array<std::pair<PersonField, generator::Field>, 16> fieldOf{{
    {PersonField::firstName, generator::Field::firstName}, {PersonField::lastName, generator::Field::lastName},
    {PersonField::email, generator::Field::email},         {PersonField::username, generator::Field::username},
    {PersonField::phone, generator::Field::phone},         {PersonField::streetAddress, generator::Field::streetAddress},
    {PersonField::city, generator::Field::city},           {PersonField::state, generator::Field::state},
    {PersonField::zip, generator::Field::zip},             {PersonField::county, generator::Field::county},
    {PersonField::birthDate, generator::Field::birthDate}, {PersonField::age, generator::Field::age},
    {PersonField::sex, generator::Field::sex},             {PersonField::latitude, generator::Field::latitude},
    {PersonField::longitude, generator::Field::longitude}, {PersonField::timeZone, generator::Field::timeZone},
}};

// Column names, lower case without underscores, and the field each holds.
constexpr std::array<std::pair<std::string_view, PersonField>, 44> namesOf{{
    {"firstname", PersonField::firstName},     {"givenname", PersonField::firstName},
    {"fname", PersonField::firstName},         {"forename", PersonField::firstName},
    {"lastname", PersonField::lastName},       {"surname", PersonField::lastName},
    {"familyname", PersonField::lastName},     {"lname", PersonField::lastName},
    {"email", PersonField::email},             {"emailaddress", PersonField::email},
    {"mail", PersonField::email},              {"username", PersonField::username},
    {"login", PersonField::username},          {"userlogin", PersonField::username},
    {"phone", PersonField::phone},             {"phonenumber", PersonField::phone},
    {"telephone", PersonField::phone},         {"mobile", PersonField::phone},
    {"address", PersonField::streetAddress},   {"streetaddress", PersonField::streetAddress},
    {"address1", PersonField::streetAddress},  {"addressline1", PersonField::streetAddress},
    {"street", PersonField::streetAddress},    {"city", PersonField::city},
    {"town", PersonField::city},               {"state", PersonField::state},
    {"zip", PersonField::zip},                 {"zipcode", PersonField::zip},
    {"postalcode", PersonField::zip},          {"postcode", PersonField::zip},
    {"county", PersonField::county},           {"birthdate", PersonField::birthDate},
    {"dateofbirth", PersonField::birthDate},   {"dob", PersonField::birthDate},
    {"birthday", PersonField::birthDate},      {"age", PersonField::age},
    {"sex", PersonField::sex},                 {"gender", PersonField::sex},
    {"latitude", PersonField::latitude},       {"lat", PersonField::latitude},
    {"longitude", PersonField::longitude},     {"lng", PersonField::longitude},
    {"timezone", PersonField::timeZone},       {"tz", PersonField::timeZone},
}};

}  // namespace

std::string_view personFieldName(PersonField field) {
    return generator::fieldName(fieldOf[static_cast<std::size_t>(field)].second);
}

std::optional<PersonField> personFieldFor(std::string_view column) {
    std::string key;
    for (char c : column) {
        if (c == '_' || c == ' ' || c == '-') continue;
        key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (const auto& [name, field] : namesOf) {
        if (name == key) return field;
    }
    return std::nullopt;
}

People::People(std::uint64_t seed, std::span<const PersonField> fields)
    : generator_(seed, dataset::DrawOptions(dataset::UsData::builtIn().referenceDate()), dataset::UsData::builtIn(), nullptr) {
    using G = generator::Generator;
    for (const PersonField field : fields) {
        if (field == PersonField::email || field == PersonField::username) parts_ |= G::streams;
        if (field == PersonField::age) parts_ |= G::age;
        if (field == PersonField::county || field == PersonField::latitude || field == PersonField::longitude || field == PersonField::timeZone)
            parts_ |= G::placeDetails;
    }
}

void appendPersonField(std::string& out, const Person& person, PersonField field, std::optional<std::uint64_t> unique) {
    if (unique && field == PersonField::email) {
        generator::appendNameLetters(out, person.firstName, 24);
        out += '.';
        generator::appendNameLetters(out, person.lastName, 30);
        out += '.';
        out += std::to_string(*unique);
        out += '@';
        out += generator::emailDomains[static_cast<std::size_t>(person.emailDomain) % generator::emailDomains.size()];
        return;
    }
    if (unique && field == PersonField::username) {
        generator::appendNameLetters(out, person.firstName, 1);
        generator::appendNameLetters(out, person.lastName, 20);
        out += '_';
        out += std::to_string(*unique);
        return;
    }
    generator::appendFieldText(out, person, fieldOf[static_cast<std::size_t>(field)].second);
}

void appendFullName(std::string& out, const Person& person) {
    out += person.firstName;
    out += ' ';
    out += person.lastName;
}

}  // namespace mimeon::fill

namespace mimeon::fill {

void appendUuid(std::string& out, std::uint64_t first, std::uint64_t second) {
    const generator::Uuid uuid = generator::uuidOf(first, second);
    char text[36];
    generator::writeUuid(text, uuid.high, uuid.low);
    out.append(text, sizeof text);
}

}  // namespace mimeon::fill
