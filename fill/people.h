#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fill/block.h"
#include "generator/generator.h"
#include "generator/record.h"
#include "generator/unique_space.h"

// The one seam between `mimeon fill` and the generator: the person of a row (person k of the
// national data set for a table's seed) and the texts of that person's fields, as the
// generator's field table writes them. Nothing else of fill/ includes the generator.

namespace mimeon::fill {

enum class PersonField : std::uint8_t {
    firstName, lastName, email, username, phone, streetAddress, city, state, zip, county,
    birthDate, age, sex, latitude, longitude, timeZone,
};
std::string_view personFieldName(PersonField field);
// The field a column of this name holds ("first_name", "FirstName", "dob", "zip_code"), if any.
std::optional<PersonField> personFieldFor(std::string_view column);

using Person = generator::Record;

class People {
public:
    // Throws std::runtime_error when the program was built without the national data set. Only
    // the parts of a person that `fields` need are worked out (the email's number and domain, the
    // age, the county, coordinates and time zone); with `domains`, the email's domain too (for
    // an email address that carries a number of its own in place of the person's).
    People(std::uint64_t seed, std::span<const PersonField> fields, bool domains = false);
    Person person(std::uint64_t k) const {
        Person p = generator_.nationalRecord(generator_.nationalPeople()->person(k), k, parts_);
        if (domains_) p.emailDomain = generator_.handleOf(k).domain;
        return p;
    }
    // People k to k + out.size() - 1, as person() gives them, drawn together (faster).
    void people(std::uint64_t k, std::span<Person> out) const {
        generator_.nationalRecords(k, out, parts_);
        if (domains_) {
            for (std::size_t i = 0; i < out.size(); ++i) out[i].emailDomain = generator_.handleOf(k + i).domain;
        }
    }

private:
    generator::Generator generator_;
    unsigned parts_ = 0;
    bool domains_ = false;  // the domain alone, without the rest of the streams
};

// The field's text. With `unique`, an email address or user name carries that number in place
// of the person's own, after a separator, so no two numbers give the same text.
void appendPersonField(Block& out, const Person& person, PersonField field, std::optional<std::uint64_t> unique = {});
// "Bill Harris".
void appendFullName(Block& out, const Person& person);

}  // namespace mimeon::fill

namespace mimeon::fill {

// The generator's mixing function and a UUID of the version 4 layout around 64 bits of `first`
// (kept whole, so distinct `first` give distinct UUIDs) and 58 of `second`.
inline std::uint64_t mix64(std::uint64_t z) { return generator::splitMix64(z); }
inline constexpr std::uint64_t golden = generator::golden64;
void appendUuid(Block& out, std::uint64_t first, std::uint64_t second);
// The generator's keyed permutation of 0 to size - 1 (Feistel rounds, cycle walking).
using KeyedPermutation = generator::KeyedPermutation;
using Wide = generator::Wide;

}  // namespace mimeon::fill
