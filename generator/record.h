#pragma once

#include <cstdint>
#include <string_view>

namespace mimeon::generator {

// Whether this build makes records of the data sets beside the card's tables (generator/national.h):
// a build for the card's tables only defines MIMEON_NATIONAL as 0, and the code that writes such
// records drops out of it.
#ifndef MIMEON_NATIONAL
#define MIMEON_NATIONAL 1
#endif
inline constexpr bool nationalBuild = MIMEON_NATIONAL != 0;

// One identity: the ten drawn numbers as drawn (rows counted from 1; the year of birth whole) and
// the texts they select, as views into the constant tables. A person of a data set (the national
// one, a folder's) holds its texts as views into that data set's tables instead, its house number
// (1 to 9999), exchange (phonePrefix) and line (0 to 9999), and no row numbers. Each field means
// the same whatever the data set.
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
    std::int16_t birthYear = 0;       // the year: 1960 to 1984 for the card's draws

    std::string_view firstName;
    std::string_view lastName;
    std::string_view street;    // without the house number
    std::string_view cityLine;  // "Seattle, WA 98109"
    std::string_view city;      // "Seattle"
    std::string_view state;     // "WA"
    std::string_view zip;       // "98109", leading zeros kept
    std::string_view areaCode;  // "(206)"

    // Beyond the ten draws, from keyed streams of their own (generator.h): the record number,
    // the UUID's 128 bits (version 4 layout), the number and domain of the email address and
    // user name (0 to 9999, 0 to 2), and the age in whole years at the run's date.
    std::uint64_t number = 0;
    std::uint64_t uuidHigh = 0;
    std::uint64_t uuidLow = 0;
    std::int16_t handleNumber = 0;
    std::int16_t emailDomain = 0;
    // A data set's person's number in the email address and user name, in place of handleNumber:
    // distinct among all the records of a run (Generator::handleOf's wide number), or with
    // --unique the combination's own.
    std::uint64_t personHandle = 0;
    std::int16_t age = 0;

    // The least digits the phone's line is written with: the card's lines as drawn (0), a data
    // set's with four ("0042").
    std::int8_t phoneLineDigits = 0;
    // Whether the texts are rows of the card's tables, whose numbers the row fields hold (then each
    // must be within its table); false for a data set's person.
    bool fromCardTables = true;

    // A data set's own.
    char sex = 0;                  // 'F' or 'M'
    std::string_view streetType;   // "St", after the street's name
    std::string_view county;       // "King"
    std::string_view timeZone;     // "America/Los_Angeles"
    std::int32_t latitude = 0;     // in ten-thousandths of a degree
    std::int32_t longitude = 0;

    friend bool operator==(const Record&, const Record&) = default;
};

}  // namespace mimeon::generator
