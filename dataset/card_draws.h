#pragma once

#include <array>
#include <cstddef>

namespace mimeon {

// One ranged draw: base + integerPart(fraction * span), so base to base + span - 1.
struct DrawRange {
    int base;
    int span;
};

// The ten draws of an identity, in the order they take their fractions.
inline constexpr std::array<DrawRange, 10> drawRanges{{
    {100, 3000},  // houseNumber
    {1, 100},     // firstNameIndex
    {1, 100},     // lastNameIndex
    {1, 50},      // streetIndex
    {1, 49},      // cityIndex
    {99, 901},    // phonePrefix
    {999, 9001},  // phoneLine
    {1, 28},      // birthDay
    {1, 12},      // birthMonth
    {60, 25},     // birthYear
}};

// Positions of the draws in drawRanges.
enum DrawOrder : std::size_t {
    drawHouseNumber,
    drawFirstName,
    drawLastName,
    drawStreet,
    drawCity,
    drawPhonePrefix,
    drawPhoneLine,
    drawBirthDay,
    drawBirthMonth,
    drawBirthYear,
};

}  // namespace mimeon
