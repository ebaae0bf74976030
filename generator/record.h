#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mimeon::generator {

// The columns of a record, in their default order.
enum class Field : std::uint8_t {
    firstName,
    lastName,
    streetAddress,
    city,
    state,
    zip,
    phone,
    birthDate,
};

inline constexpr std::array<Field, 8> allFields{Field::firstName, Field::lastName, Field::streetAddress, Field::city,
                                                Field::state,     Field::zip,      Field::phone,         Field::birthDate};

// Column and key names, as written in headers and JSON keys and as given to --fields.
inline constexpr std::array<std::string_view, 8> fieldNames{
    "first_name", "last_name", "street_address", "city", "state", "zip", "phone", "birth_date",
};

constexpr std::string_view fieldName(Field field) { return fieldNames[static_cast<std::size_t>(field)]; }

constexpr std::optional<Field> fieldFromName(std::string_view name) {
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        if (fieldNames[i] == name) return allFields[i];
    }
    return std::nullopt;
}

// One identity: the ten drawn numbers as drawn (rows counted from 1) and the texts they select,
// as views into the constant tables.
struct Record {
    std::int16_t houseNumber = 0;     // 100 to 3099
    std::int16_t firstNameIndex = 0;  // 1 to 100
    std::int16_t lastNameIndex = 0;   // 1 to 100
    std::int16_t streetIndex = 0;     // 1 to 50
    std::int16_t cityIndex = 0;       // 1 to 49
    std::int16_t phonePrefix = 0;     // 99 to 999, printed as drawn (two digits for 99)
    std::int16_t phoneLine = 0;       // 999 to 9999, printed as drawn (three digits for 999)
    std::int16_t birthDay = 0;        // 1 to 28
    std::int16_t birthMonth = 0;      // 1 to 12
    std::int16_t birthYear = 0;       // 60 to 84, the year 1960 to 1984

    std::string_view firstName;
    std::string_view lastName;
    std::string_view street;    // without the house number
    std::string_view cityLine;  // "Seattle, WA 98109"
    std::string_view city;      // "Seattle"
    std::string_view state;     // "WA"
    std::string_view zip;       // "98109", leading zeros kept
    std::string_view areaCode;  // "(206)"

    friend bool operator==(const Record&, const Record&) = default;
};

// The text of one field, as every format shows it before its own quoting or escaping:
// "2150 Ninth Ave.", "(216) 602-7231" (the groups as drawn), "1970-04-26". The writers of the
// text formats build the same texts from tables of pieces, for speed.
void appendFieldText(std::string& out, const Record& record, Field field);

}  // namespace mimeon::generator
