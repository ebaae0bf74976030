#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dataset/card_draws.h"
#include "generator/record.h"

namespace mimeon::generator {

// Every field a record can show. The order here is only the order of the table below; the
// default columns are `defaultFields`.
enum class Field : std::uint8_t {
    firstName,
    lastName,
    streetAddress,
    city,
    state,
    zip,
    phone,
    birthDate,
    id,
    uuid,
    email,
    username,
    age,
    fullName,
    // The national data set's alone: the card's tables do not record them.
    sex,
    county,
    latitude,
    longitude,
    timeZone,
};

// Which of a record's ten draws (dataset/card_draws.h) a field's text depends on, one bit each.
using DrawSet = std::uint16_t;
constexpr DrawSet drawBit(std::size_t draw) { return static_cast<DrawSet>(1U << draw); }

// Two draws after the ten, from a keyed stream of their own so that the ten stay as they are:
// the number of the email address and user name, and the email's domain. With the ten they are
// the digits of the unique space.
inline constexpr std::size_t drawHandleNumber = 10;
inline constexpr std::size_t drawEmailDomain = 11;
inline constexpr std::size_t allDrawCount = 12;
inline constexpr std::array<DrawRange, 2> extraDrawRanges{{{0, 10000}, {0, 3}}};
constexpr DrawRange rangeOfDraw(std::size_t draw) {
    return draw < drawRanges.size() ? drawRanges[draw] : extraDrawRanges[draw - drawRanges.size()];
}
using AllDraws = std::array<std::int16_t, allDrawCount>;
// A field that shows the record number itself (or a one-to-one function of it) tells every
// record apart: its draws hold this bit.
inline constexpr std::size_t recordNumberDraw = 15;

// The parts of a data set's person that a field's text shows, one bit each: what a distinct
// space tells apart for the field (generator/national_space.cc). Sex shows as the first name
// does, since the names are drawn by sex; the record number is shown by `draws`.
enum PersonPart : unsigned {
    partFirstName,
    partLastName,
    partBirth,      // the day of birth: the date and the age
    partPlace,      // the ZIP code's row: city, state, ZIP, county, position, time zone
    partPhoneLine,  // the phone's exchange and line (its area code is the place's)
    partHouse,
    partStreet,  // the street's name and type
    partHandle,  // the number of an email address and a user name
    partDomain,  // the email's domain
};
using PersonParts = std::uint16_t;
constexpr PersonParts partBit(PersonPart part) { return static_cast<PersonParts>(1U << part); }

enum class JsonType : std::uint8_t { string, number };

// One piece of a field's text as the fast writers build it: a fixed text, the text a table
// row gives (the row chosen by draw `draw`), a drawn number in decimal, the birth date, the
// record number in decimal, the UUID (8-4-4-4-12 lower-case hex) or the age at the run's date.
// Where a field's pieces take rows from more than one draw, every text of every row must be
// one that the format writes as it is (nothing to quote or escape); otherwise a row of the one
// draw decides how the whole value is quoted. A field that cannot be cut so has no pieces, or
// pieces a format cannot take, and the writers call its text function instead.
struct FieldPiece {
    enum class Kind : std::uint8_t { fixed, row, number, date, recordNumber, uuid, age };
    Kind kind;
    std::size_t draw = 0;                               // row and number: which draw
    std::string_view fixed{};                           // fixed: the text
    std::string (*rowText)(std::size_t row) = nullptr;  // row: the text of row `row` (from 0)
};

// Everything the generator knows of one field. Adding a field is one row of fieldTable() and
// its text function; the formats, the SQL columns, --fields, --stats and --unique follow.
//
// The text must tell apart any two different values of the draws it depends on, apart from
// table rows that show the same text: --unique and --stats count distinct records as the
// product, over the draws, of the values that the chosen fields tell apart.
struct FieldDescriptor {
    Field field;
    std::string_view name;     // as given to --fields and written as a JSON key
    std::string_view header;   // the column's name in a header row and in SQL
    std::string_view sqlType;  // "TEXT", "DATE", as the sql format writes it
    JsonType jsonType;
    DrawSet draws;
    PersonParts shows;  // the parts of a data set's person its text shows
    void (*text)(std::string& out, const Record& record);
    std::span<const FieldPiece> pieces;  // empty: the writers call text()
    std::string_view sqliteType{};       // the column's type in a SQLite file, where it differs
    bool plainText = false;              // the text is only ASCII letters, digits and ".@-": no format escapes it
    bool nationalOnly = false;           // the card's tables do not record it
};

std::span<const FieldDescriptor> fieldTable();
const FieldDescriptor& describe(Field field);
std::optional<Field> fieldFromName(std::string_view name);
std::string_view fieldName(Field field);

// The columns written when --fields is not given, in this order. Their bytes are pinned by the
// stability promise, so a new field never joins them.
inline constexpr std::array<Field, 8> defaultFields{Field::firstName, Field::lastName, Field::streetAddress, Field::city,
                                                    Field::state,     Field::zip,      Field::phone,         Field::birthDate};

// The text of one field, as every format shows it before its own quoting or escaping:
// "2150 Ninth Ave.", "(216) 602-7231" (the groups as drawn), "1970-04-26".
inline void appendFieldText(std::string& out, const Record& record, Field field) { describe(field).text(out, record); }

// The field names in table order, joined by `separator`, for messages and help.
std::string fieldNameList(std::string_view separator = ",");

}  // namespace mimeon::generator
