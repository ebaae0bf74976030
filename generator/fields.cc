#include "generator/fields.h"

#include <stdexcept>
#include <string>

#include "generator/tables.h"
#include "identity/draw_ranges.h"

namespace mimeon::generator {

namespace {

void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

using Piece = FieldPiece;
using Kind = FieldPiece::Kind;

constexpr Piece row(std::size_t draw, std::string (*text)(std::size_t)) { return {Kind::row, draw, {}, text}; }
constexpr Piece number(std::size_t draw) { return {Kind::number, draw, {}, nullptr}; }
constexpr Piece fixed(std::string_view text) { return {Kind::fixed, 0, text, nullptr}; }

// The pieces each field is written from by the fast writers; the text functions below say the same.
constexpr Piece firstNamePieces[] = {row(drawFirstName, [](std::size_t r) { return std::string(firstNames[r]); })};
constexpr Piece lastNamePieces[] = {row(drawLastName, [](std::size_t r) { return std::string(lastNames[r]); })};
constexpr Piece streetAddressPieces[] = {number(drawHouseNumber),
                                         row(drawStreet, [](std::size_t r) { return std::string(" ").append(streets[r]); })};
constexpr Piece cityPieces[] = {row(drawCity, [](std::size_t r) { return std::string(cityPartsTable[r].city); })};
constexpr Piece statePieces[] = {row(drawCity, [](std::size_t r) { return std::string(cityPartsTable[r].state); })};
constexpr Piece zipPieces[] = {row(drawCity, [](std::size_t r) { return std::string(cityPartsTable[r].zip); })};
constexpr Piece phonePieces[] = {row(drawCity, [](std::size_t r) { return std::string(cities[r].areaCode).append(" "); }),
                                 number(drawPhonePrefix), fixed("-"), number(drawPhoneLine)};
constexpr Piece birthDatePieces[] = {{Kind::date, 0, {}, nullptr}};

constexpr DrawSet dateDraws = drawBit(drawBirthDay) | drawBit(drawBirthMonth) | drawBit(drawBirthYear);

// Every field, in the order of `Field`. The texts: "2150 Ninth Ave.", "(216) 602-7231" (the
// phone's groups as drawn, so 99 and 999 occur), "1970-04-26".
constexpr FieldDescriptor table[] = {
    {Field::firstName, "first_name", "first_name", "TEXT", JsonType::string, drawBit(drawFirstName),
     [](std::string& out, const Record& r) { out += r.firstName; }, firstNamePieces},
    {Field::lastName, "last_name", "last_name", "TEXT", JsonType::string, drawBit(drawLastName),
     [](std::string& out, const Record& r) { out += r.lastName; }, lastNamePieces},
    {Field::streetAddress, "street_address", "street_address", "TEXT", JsonType::string,
     drawBit(drawHouseNumber) | drawBit(drawStreet),
     [](std::string& out, const Record& r) {
         out += std::to_string(r.houseNumber);
         out += ' ';
         out += r.street;
     },
     streetAddressPieces},
    {Field::city, "city", "city", "TEXT", JsonType::string, drawBit(drawCity),
     [](std::string& out, const Record& r) { out += r.city; }, cityPieces},
    {Field::state, "state", "state", "TEXT", JsonType::string, drawBit(drawCity),
     [](std::string& out, const Record& r) { out += r.state; }, statePieces},
    {Field::zip, "zip", "zip", "TEXT", JsonType::string, drawBit(drawCity),
     [](std::string& out, const Record& r) { out += r.zip; }, zipPieces},
    {Field::phone, "phone", "phone", "TEXT", JsonType::string,
     drawBit(drawCity) | drawBit(drawPhonePrefix) | drawBit(drawPhoneLine),
     [](std::string& out, const Record& r) {
         out += r.areaCode;
         out += ' ';
         out += std::to_string(r.phonePrefix);
         out += '-';
         out += std::to_string(r.phoneLine);
     },
     phonePieces},
    {Field::birthDate, "birth_date", "birth_date", "DATE", JsonType::string, dateDraws,
     [](std::string& out, const Record& r) {
         out += "19";
         appendTwoDigits(out, r.birthYear);
         out += '-';
         appendTwoDigits(out, r.birthMonth);
         out += '-';
         appendTwoDigits(out, r.birthDay);
     },
     birthDatePieces},
};

constexpr bool inFieldOrder() {
    for (std::size_t i = 0; i < std::size(table); ++i) {
        if (static_cast<std::size_t>(table[i].field) != i) return false;
    }
    return true;
}

}  // namespace

std::span<const FieldDescriptor> fieldTable() { return table; }

const FieldDescriptor& describe(Field field) {
    static_assert(inFieldOrder(), "the field table is in the order of Field");
    return table[static_cast<std::size_t>(field)];
}

std::optional<Field> fieldFromName(std::string_view name) {
    for (const FieldDescriptor& d : table) {
        if (d.name == name) return d.field;
    }
    return std::nullopt;
}

std::string_view fieldName(Field field) { return describe(field).name; }

std::string fieldNameList(std::string_view separator) {
    std::string list;
    for (const FieldDescriptor& d : table) list.append(list.empty() ? "" : separator).append(d.name);
    return list;
}

}  // namespace mimeon::generator
