#include "identity/identity.h"

#include <array>

#include "console/run_time_error.h"
#include "dataset/card_draws.h"
#include "dataset/card_tables.h"
#include "frame/frame.h"

namespace mimeon {

namespace {

// The index draws span their tables exactly.
constexpr bool spans(std::size_t draw, std::size_t rows) { return static_cast<std::size_t>(drawRanges[draw].span) == rows; }
// A span larger than its table would let tableRow() go past the end, and a smaller one would leave
// rows that are never drawn.
static_assert(spans(1, firstNames.size()) && spans(2, lastNames.size()) && spans(3, streets.size()) &&
              spans(4, cities.size()));

// Row `row` of a table, counted from 1.
template <typename Table>
const typename Table::value_type& tableRow(const Table& table, std::int16_t row) {
    // Row 1 is element 0; row 0 would turn into a huge index, which at() rejects with an
    // exception.
    return table.at(static_cast<std::size_t>(row - 1));
}

}  // namespace

std::int16_t rangedDraw(FractionSource& random, int base, int span) {
    const double sum = base + integerPart(random.nextFraction() * span);
    // Tested before the cast, and negated so that NaN fails too. Base 100, span 3000 and fraction
    // 0.5 give 1600, well inside the range.
    if (!(sum >= -32768 && sum <= 32767)) throw RunTimeError(errorOverflow);
    return static_cast<std::int16_t>(sum);
}

Identity drawIdentity(Clock& clock, FractionSource& random) {
    // An error is noticed at the store that follows: the reseed and each draw have a place each.
    noticedAt(pgmCtrReseed, [&] { random.reseedRandom(timeOfDaySeconds(clock)); });

    std::array<std::int16_t, drawRanges.size()> drawn{};
    for (std::size_t i = 0; i < drawRanges.size(); ++i) {
        drawn[i] = noticedAt(pgmCtrDraw + static_cast<int>(i),
                             [&] { return rangedDraw(random, drawRanges[i].base, drawRanges[i].span); });
    }

    Identity identity;
    identity.houseNumber = drawn[0];
    identity.firstNameIndex = drawn[1];
    identity.lastNameIndex = drawn[2];
    identity.streetIndex = drawn[3];
    identity.cityIndex = drawn[4];
    identity.phonePrefix = drawn[5];
    identity.phoneLine = drawn[6];
    identity.birthDay = drawn[7];
    identity.birthMonth = drawn[8];
    identity.birthYear = drawn[9];
    identity.firstName = tableRow(firstNames, identity.firstNameIndex);
    identity.lastName = tableRow(lastNames, identity.lastNameIndex);
    identity.street = tableRow(streets, identity.streetIndex);
    const CityRow& city = tableRow(cities, identity.cityIndex);
    identity.cityLine = city.cityLine;
    identity.areaCode = city.areaCode;
    return identity;
}

}  // namespace mimeon
