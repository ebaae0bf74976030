#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/civil_date.h"
#include "dataset/draw_options.h"
#include "generator/problem.h"

namespace mimeon::generator {

// A day of the proleptic Gregorian calendar (years 1 to 9999 as the options take them).
using dataset::CivilDate;

using dataset::daysInMonth;
using dataset::isLeapYear;

// "2025-01-01", or std::nullopt if the text is not a day of the calendar in that form.
std::optional<CivilDate> parseDate(std::string_view text);
std::string dateText(CivilDate date);
// Today's date in UTC, from the system clock.
CivilDate todayUtc();

// Whole years from `birth` to `on`: how many birthdays have come by that day (negative before
// the birth). One born on 29 February has the birthday on 1 March in common years.
constexpr int ageAt(CivilDate birth, CivilDate on) {
    int age = on.year - birth.year;
    if (on.month < birth.month || (on.month == birth.month && on.day < birth.day)) --age;
    return age;
}

// The date ages count from when --as-of is not given, with the card's data: its people, born
// 1960 to 1984, are 40 to 64 then. Fixed, so that a run stays a function of its seed and options.
inline constexpr CivilDate cardReferenceDate{2025, 1, 1};

// The card's birth dates in date order: days 1 to 28 of each month of 1960 to 1984, numbered
// from 0 ("1960-01-01") to cardDateCount - 1 ("1984-12-28").
inline constexpr int cardDateCount = 25 * 12 * 28;
constexpr CivilDate cardDate(int index) { return {1960 + index / (12 * 28), 1 + index / 28 % 12, 1 + index % 28}; }

// The two-letter codes of the 50 states and the District of Columbia, in order.
bool isStateCode(std::string_view code);

// What a run draws among beside the card's plain draw: the cities of some states only, birth
// dates within a window, ages at a date. The default draws as the card does.
struct Filters {
    std::vector<std::int16_t> cities;  // the city rows drawn (from 1), in row order; empty: every row
    int firstDate = 0;                 // the birth dates drawn: card dates firstDate to
    int dateCount = 0;                 //   firstDate + dateCount - 1; 0: every date, as the card draws them
    CivilDate asOf = cardReferenceDate;

    bool narrows() const { return !cities.empty() || dateCount != 0; }
};

// The filters of the draw options every data set takes (the states, the age window and the date
// ages count from), with the card's data; or the problem of why they cannot be met ("--state WY:
// ...", about "state"). The card's tables record no sex: a host refuses one before.
Problem makeFilters(const dataset::DrawOptions& options, Filters& filters);

}  // namespace mimeon::generator
