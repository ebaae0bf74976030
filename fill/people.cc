/*
 * Works out which person field a column holds and writes a person's texts into a Block.
 * personFieldFor matches the column's name; the People constructor turns the fields wanted into
 * the parts the generator must work out; appendPersonField then writes them, so a field asked for
 * there must have been among those given to the constructor. Common fields are written straight
 * into the block, while the others pass through a string of the thread's and the generator's own
 * functions.
 */
#include "fill/people.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "dataset/us_data.h"
#include "generator/fields.h"
#include "generator/person_texts.h"

namespace mimeon::fill {

namespace {

// Indexed by the PersonField's number, so the pairs must stand in the order of the enum; a field
// added there needs its pair at the same place here.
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

// The name is folded first and then compared whole: "Zip_Code" becomes "zipcode" and is found,
// "home_phone" becomes "homephone" and is not. An entry of namesOf must itself be in the folded
// form to be found.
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

People::People(std::uint64_t seed, std::span<const PersonField> fields, bool domains)
    : generator_(seed, dataset::DrawOptions(dataset::UsData::builtIn().referenceDate()), dataset::UsData::builtIn(), nullptr) {
    using G = generator::Generator;
    // A field that sets no bit here, such as a name, the city or the phone, needs no extra part of
    // the person.
    for (const PersonField field : fields) {
        if (field == PersonField::email || field == PersonField::username) parts_ |= G::streams;
        if (field == PersonField::age) parts_ |= G::age;
        if (field == PersonField::county || field == PersonField::latitude || field == PersonField::longitude || field == PersonField::timeZone)
            parts_ |= G::placeDetails;
    }
    // The streams already bring the domain, so it is fetched by itself only where no email or user
    // name asked for them.
    domains_ = domains && (parts_ & G::streams) == 0;
}

namespace {

// At least `width` digits, zeros in front (the generator's padding of a phone line or a year).
void appendPadded(Block& out, int value, int width) {
    // The digits are written first and then moved right: 42 at width 4 moves by two places and
    // gets 00 in front. A number already wider, such as 12345 at width 4, stays whole.
    const std::size_t start = out.size();
    out.appendNumber(static_cast<long long>(value));
    const auto size = static_cast<int>(out.size() - start);
    if (size >= width) return;
    const auto zeros = static_cast<std::size_t>(width - size);
    out.resize(out.size() + zeros);
    // memmove and not memcpy, as the old and new places overlap when fewer zeros than digits go in
    // front.
    std::memmove(out.data() + start + zeros, out.data() + start, static_cast<std::size_t>(size));
    std::memset(out.data() + start, '0', zeros);
}

// The generator's texts of the fields not written here, through a text of this thread's.
void appendFieldText(Block& out, const Person& person, generator::Field field) {
    // One string per thread: its room is kept from call to call, and threads do not share it.
    thread_local std::string text;
    text.clear();
    generator::appendFieldText(text, person, field);
    out.append(text);
}

void appendNameLetters(Block& out, std::string_view name, std::size_t limit) {
    // A name of ASCII alone here, as the generator folds it: its letters in lower case, at most
    // `limit` (and 62) of them, "x" if none; any other through the generator's folding.
    constexpr std::size_t longest = 62;
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        limit = std::min(limit, longest);
        // Room for the longest name whatever the limit; n stays below the limit in the loop, so
        // each letter lands inside it.
        char* const letters = out.room(longest);
        std::size_t n = 0;
        for (std::size_t i = 0; i < name.size() && n < limit; ++i) {
            // The bit 0x20 turns a capital into its small letter and leaves a small one as it is;
            // no other ASCII character becomes one of a to z by it. What is not a letter is
            // written but not counted, so the next character overwrites it: "O'Brien" gives
            // "obrien".
            const char lower = static_cast<char>(name[i] | 0x20);
            letters[n] = lower;
            n += lower >= 'a' && lower <= 'z';
        }
        if (n == 0) letters[n++] = 'x';
        out.commit(n);
        return;
    }
    thread_local std::string text;
    text.clear();
    generator::appendNameLetters(text, name, limit);
    out.append(text);
}

}  // namespace

void appendPersonField(Block& out, const Person& person, PersonField field, std::optional<std::uint64_t> unique) {
    // Bill Harris with number 42 gets "bill.harris.42@" and a domain. Names and domains repeat, so
    // the number alone sets two addresses apart. The person's emailDomain must have been worked
    // out, which takes the email field, the username field or `domains` in the People constructor.
    if (unique && field == PersonField::email) {
        appendNameLetters(out, person.firstName, 24);
        out += '.';
        appendNameLetters(out, person.lastName, 30);
        out += '.';
        out.appendNumber(static_cast<unsigned long long>(*unique));
        out += '@';
        // The remainder keeps the index inside the list of domains.
        out += generator::emailDomains[static_cast<std::size_t>(person.emailDomain) % generator::emailDomains.size()];
        return;
    }
    if (unique && field == PersonField::username) {
        // One letter of the first name, then the last name: Bill Harris with 42 becomes
        // "bharris_42".
        appendNameLetters(out, person.firstName, 1);
        appendNameLetters(out, person.lastName, 20);
        out += '_';
        out.appendNumber(static_cast<unsigned long long>(*unique));
        return;
    }
    // The most common fields as the generator's field table writes them, the rest through it.
    switch (field) {
    case PersonField::firstName: out += person.firstName; return;
    case PersonField::lastName: out += person.lastName; return;
    case PersonField::city: out += person.city; return;
    case PersonField::state: out += person.state; return;
    case PersonField::zip: out += person.zip; return;
    case PersonField::streetAddress:
        out.appendNumber(static_cast<long long>(person.houseNumber));
        out += ' ';
        out += person.street;
        // A street without a type ends at its name, with no space after it.
        if (!person.streetType.empty()) {
            out += ' ';
            out += person.streetType;
        }
        return;
    case PersonField::phone:
        out += person.areaCode;
        out += ' ';
        out.appendNumber(static_cast<long long>(person.phonePrefix));
        out += '-';
        appendPadded(out, person.phoneLine, person.phoneLineDigits);
        return;
    case PersonField::birthDate:
        appendPadded(out, person.birthYear, 4);
        out += '-';
        // Month and day are written as two digits each, tens first: month 7 gives 0 and 7.
        out += static_cast<char>('0' + person.birthMonth / 10);
        out += static_cast<char>('0' + person.birthMonth % 10);
        out += '-';
        out += static_cast<char>('0' + person.birthDay / 10);
        out += static_cast<char>('0' + person.birthDay % 10);
        return;
    default: break;
    }
    // Also the way of an email address or user name without `unique`, which then carries the
    // person's own number.
    appendFieldText(out, person, fieldOf[static_cast<std::size_t>(field)].second);
}

void appendFullName(Block& out, const Person& person) {
    out += person.firstName;
    out += ' ';
    out += person.lastName;
}

}  // namespace mimeon::fill

namespace mimeon::fill {

void appendUuid(Block& out, std::uint64_t first, std::uint64_t second) {
    const generator::Uuid uuid = generator::uuidOf(first, second);
    // A UUID's text is 36 characters and is written in place, so the room asked for and the count
    // committed must both match that length.
    generator::writeUuid(out.room(36), uuid.high, uuid.low);
    out.commit(36);
}

}  // namespace mimeon::fill
