#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dataset/civil_date.h"

namespace mimeon::dataset {

enum class Sex : std::uint8_t { female, male };
constexpr char sexLetter(Sex sex) { return sex == Sex::female ? 'F' : 'M'; }

// An age window's upper end when it has none.
inline constexpr int noMaxAge = std::numeric_limits<int>::max();

// What a run draws its people among, for every data set (the card's tables, the national data
// set, a folder): each data set works out what it implies for its own people, or says which of
// the options it cannot meet.
struct DrawOptions {
    DrawOptions() = default;
    explicit DrawOptions(CivilDate day, bool safe = false) : asOf(day), safePhones(safe) {}

    CivilDate asOf;           // ages count from this day
    bool safePhones = false;  // lines 555-0100 to 555-0199, reserved for fiction
    // What the draw is narrowed to: one sex, an age window, the places of some states (two-letter
    // codes; empty: all). Each is drawn by the same weights among what is left.
    std::optional<Sex> sex;
    int minAge = 0;         // 0: no lower bound
    int maxAge = noMaxAge;  // no upper bound
    std::vector<std::string> states;
};

}  // namespace mimeon::dataset
