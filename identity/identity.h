#pragma once

#include <cstdint>
#include <string>

#include "console/host.h"
#include "console/random_source.h"

namespace mimeon {

// One made-up identity. Every number is stored as a 16-bit integer, as drawn.
struct Identity {
    std::int16_t houseNumber = 0;     // 100 to 3099
    std::int16_t firstNameIndex = 0;  // 1 to 100
    std::int16_t lastNameIndex = 0;   // 1 to 100
    std::int16_t streetIndex = 0;     // 1 to 50
    std::int16_t cityIndex = 0;       // 1 to 49
    std::int16_t phonePrefix = 0;     // 99 to 999
    std::int16_t phoneLine = 0;       // 999 to 9999
    std::int16_t birthDay = 0;        // 1 to 28
    std::int16_t birthMonth = 0;      // 1 to 12
    std::int16_t birthYear = 0;       // 60 to 84
    std::string firstName;
    std::string lastName;
    std::string street;
    std::string cityLine;
    std::string areaCode;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// base + integerPart(nextFraction() * span), stored as a 16-bit integer.
std::int16_t rangedDraw(FractionSource& random, int base, int span);

// One reseed from the clock, ten draws in their fixed order, then the table lookups.
Identity drawIdentity(Clock& clock, FractionSource& random);

}  // namespace mimeon
