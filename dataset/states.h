#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace mimeon::dataset {

// The two-letter codes of the 50 states and the District of Columbia. In this header alone, so
// that builds without the rest of the data set's code (WebAssembly) use them too.
inline constexpr std::array<std::string_view, 51> stateCodes{
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
    "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC",
    "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};

constexpr bool isStateCode(std::string_view code) {
    return std::find(stateCodes.begin(), stateCodes.end(), code) != stateCodes.end();
}

}  // namespace mimeon::dataset
