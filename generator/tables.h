#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "dataset/card_tables.h"

namespace mimeon::generator {

// A city row's line cut into its city, state and ZIP code: "Seattle, WA 98109".
struct CityParts {
    std::string_view city;
    std::string_view state;
    std::string_view zip;
};

constexpr CityParts cityParts(std::string_view line) {
    const std::size_t comma = line.rfind(", ");
    return {line.substr(0, comma), line.substr(comma + 2, 2), line.substr(line.size() - 5)};
}

inline constexpr std::array<CityParts, cities.size()> cityPartsTable = [] {
    std::array<CityParts, cities.size()> parts{};
    for (std::size_t i = 0; i < cities.size(); ++i) parts[i] = cityParts(cities[i].cityLine);
    return parts;
}();

}  // namespace mimeon::generator
