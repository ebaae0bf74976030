#pragma once

// The table of every field, for the library's own sources: fields.cc gives it out, and the
// writers read it when they are compiled (which draw is a table row and which a number).

#include <string>

#include "dataset/card_draws.h"
#include "generator/fields.h"
#include "generator/person_texts.h"
#include "generator/tables.h"

namespace mimeon::generator::field_table {

inline void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// A whole number with at least `width` digits, zeros in front.
inline void appendPadded(std::string& out, int value, int width) {
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

// Ten-thousandths of a degree as decimal degrees with four places: "47.6062", "-122.3321".
inline void appendDegrees(std::string& out, std::int32_t value) {
    const std::int64_t v = value;
    const std::int64_t magnitude = v < 0 ? -v : v;
    if (v < 0) out += '-';
    out += std::to_string(magnitude / 10000);
    out += '.';
    appendPadded(out, static_cast<int>(magnitude % 10000), 4);
}

using Piece = FieldPiece;
using Kind = FieldPiece::Kind;

inline constexpr Piece row(std::size_t draw, std::string (*text)(std::size_t)) { return {Kind::row, draw, {}, text}; }
inline constexpr Piece number(std::size_t draw) { return {Kind::number, draw, {}, nullptr}; }
inline constexpr Piece fixed(std::string_view text) { return {Kind::fixed, 0, text, nullptr}; }

// The pieces each field is written from by the fast writers; the text functions below say the same.
inline constexpr Piece firstNamePieces[] = {row(drawFirstName, [](std::size_t r) { return std::string(firstNames[r]); })};
inline constexpr Piece lastNamePieces[] = {row(drawLastName, [](std::size_t r) { return std::string(lastNames[r]); })};
inline constexpr Piece streetAddressPieces[] = {number(drawHouseNumber),
                                         row(drawStreet, [](std::size_t r) { return std::string(" ").append(streets[r]); })};
inline constexpr Piece cityPieces[] = {row(drawCity, [](std::size_t r) { return std::string(cityPartsTable[r].city); })};
inline constexpr Piece statePieces[] = {row(drawCity, [](std::size_t r) { return std::string(cityPartsTable[r].state); })};
inline constexpr Piece zipPieces[] = {row(drawCity, [](std::size_t r) { return std::string(cityPartsTable[r].zip); })};
inline constexpr Piece phonePieces[] = {row(drawCity, [](std::size_t r) { return std::string(cities[r].areaCode).append(" "); }),
                                 number(drawPhonePrefix), fixed("-"), number(drawPhoneLine)};
inline constexpr Piece birthDatePieces[] = {{Kind::date, 0, {}, nullptr}};
inline constexpr Piece idPieces[] = {{Kind::recordNumber, 0, {}, nullptr}};
inline constexpr Piece uuidPieces[] = {{Kind::uuid, 0, {}, nullptr}};
inline constexpr Piece agePieces[] = {{Kind::age, 0, {}, nullptr}};

// A name table's row as the letters of an address or a user name (person_texts.h).
template <const auto& names, std::size_t limit>
std::string nameLetters(std::size_t r) {
    std::string letters;
    appendNameLetters(letters, names[r], limit);
    return letters;
}
// The same cut as appendEmail and appendUsername.
inline constexpr Piece emailPieces[] = {row(drawFirstName, nameLetters<firstNames, 24>), fixed("."),
                                        row(drawLastName, nameLetters<lastNames, 30>), number(drawHandleNumber), fixed("@"),
                                        row(drawEmailDomain, [](std::size_t r) { return std::string(emailDomains[r]); })};
inline constexpr Piece fullNamePieces[] = {row(drawFirstName, [](std::size_t r) { return std::string(firstNames[r]); }), fixed(" "),
                                           row(drawLastName, [](std::size_t r) { return std::string(lastNames[r]); })};
inline constexpr Piece usernamePieces[] = {row(drawFirstName, nameLetters<firstNames, 1>), row(drawLastName, nameLetters<lastNames, 20>),
                                           number(drawHandleNumber)};

constexpr PersonParts placePart = partBit(partPlace);
constexpr PersonParts nameParts = partBit(partFirstName) | partBit(partLastName);
constexpr DrawSet dateDraws = drawBit(drawBirthDay) | drawBit(drawBirthMonth) | drawBit(drawBirthYear);

// Every field, in the order of `Field`. The texts: "2150 Ninth Ave.", "(216) 602-7231" (the
// phone's groups as drawn, so 99 and 999 occur), "1970-04-26".
inline constexpr FieldDescriptor table[] = {
    {Field::firstName, "first_name", "first_name", "TEXT", JsonType::string, drawBit(drawFirstName), partBit(partFirstName),
     [](std::string& out, const Record& r) { out += r.firstName; }, firstNamePieces},
    {Field::lastName, "last_name", "last_name", "TEXT", JsonType::string, drawBit(drawLastName), partBit(partLastName),
     [](std::string& out, const Record& r) { out += r.lastName; }, lastNamePieces},
    {Field::streetAddress, "street_address", "street_address", "TEXT", JsonType::string,
     drawBit(drawHouseNumber) | drawBit(drawStreet), partBit(partHouse) | partBit(partStreet),
     [](std::string& out, const Record& r) {
         out += std::to_string(r.houseNumber);
         out += ' ';
         out += r.street;
         if (!r.streetType.empty()) {
             out += ' ';
             out += r.streetType;
         }
     },
     streetAddressPieces},
    {Field::city, "city", "city", "TEXT", JsonType::string, drawBit(drawCity), placePart,
     [](std::string& out, const Record& r) { out += r.city; }, cityPieces},
    {Field::state, "state", "state", "TEXT", JsonType::string, drawBit(drawCity), placePart,
     [](std::string& out, const Record& r) { out += r.state; }, statePieces},
    {Field::zip, "zip", "zip", "TEXT", JsonType::string, drawBit(drawCity), placePart,
     [](std::string& out, const Record& r) { out += r.zip; }, zipPieces},
    {Field::phone, "phone", "phone", "TEXT", JsonType::string,
     drawBit(drawCity) | drawBit(drawPhonePrefix) | drawBit(drawPhoneLine), placePart | partBit(partPhoneLine),
     [](std::string& out, const Record& r) {
         out += r.areaCode;
         out += ' ';
         out += std::to_string(r.phonePrefix);
         out += '-';
         // A data set's lines have four digits; the card's are printed as drawn.
         appendPadded(out, r.phoneLine, r.phoneLineDigits);
     },
     phonePieces},
    {Field::birthDate, "birth_date", "birth_date", "DATE", JsonType::string, dateDraws, partBit(partBirth),
     [](std::string& out, const Record& r) {
         appendPadded(out, r.birthYear, 4);
         out += '-';
         appendTwoDigits(out, r.birthMonth);
         out += '-';
         appendTwoDigits(out, r.birthDay);
     },
     birthDatePieces},
    {Field::id, "id", "id", "BIGINT", JsonType::number, drawBit(recordNumberDraw), 0,
     [](std::string& out, const Record& r) { appendId(out, r); }, idPieces, {}, true},
    // UUID in PostgreSQL; SQLite reads the same sql text with the type's name kept and the
    // values as text (none reads as a number), and its files get TEXT.
    {Field::uuid, "uuid", "uuid", "UUID", JsonType::string, drawBit(recordNumberDraw), 0,
     [](std::string& out, const Record& r) { appendUuid(out, r); }, uuidPieces, "TEXT", true},
    {Field::email, "email", "email", "TEXT", JsonType::string,
     drawBit(drawFirstName) | drawBit(drawLastName) | drawBit(drawHandleNumber) | drawBit(drawEmailDomain),
     nameParts | partBit(partHandle) | partBit(partDomain),
     [](std::string& out, const Record& r) { appendEmail(out, r); }, emailPieces, {}, true},
    {Field::username, "username", "username", "TEXT", JsonType::string,
     drawBit(drawFirstName) | drawBit(drawLastName) | drawBit(drawHandleNumber), nameParts | partBit(partHandle),
     [](std::string& out, const Record& r) { appendUsername(out, r); }, usernamePieces, {}, true},
    {Field::age, "age", "age", "INTEGER", JsonType::number, dateDraws, partBit(partBirth),
     [](std::string& out, const Record& r) { appendDecimal(out, std::int64_t{r.age}); }, agePieces, {}, true},
    // "Bill Harris": the first name and the surname, as one text.
    {Field::fullName, "full_name", "full_name", "TEXT", JsonType::string,
     drawBit(drawFirstName) | drawBit(drawLastName), nameParts,
     [](std::string& out, const Record& r) {
         out += r.firstName;
         out += ' ';
         out += r.lastName;
     },
     fullNamePieces},
    // The national data set's own.
    {Field::sex, "sex", "sex", "TEXT", JsonType::string, 0, partBit(partFirstName),
     [](std::string& out, const Record& r) { out += r.sex; }, {}, {},
     true, true},
    {Field::county, "county", "county", "TEXT", JsonType::string, 0, placePart,
     [](std::string& out, const Record& r) { out += r.county; }, {}, {}, false, true},
    {Field::latitude, "latitude", "latitude", "DOUBLE PRECISION", JsonType::number, 0, placePart,
     [](std::string& out, const Record& r) { appendDegrees(out, r.latitude); }, {}, {}, true, true},
    {Field::longitude, "longitude", "longitude", "DOUBLE PRECISION", JsonType::number, 0, placePart,
     [](std::string& out, const Record& r) { appendDegrees(out, r.longitude); }, {}, {}, true, true},
    {Field::timeZone, "time_zone", "time_zone", "TEXT", JsonType::string, 0, placePart,
     [](std::string& out, const Record& r) { out += r.timeZone; }, {}, {}, false, true},
};

}  // namespace mimeon::generator::field_table
