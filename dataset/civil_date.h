#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mimeon::dataset {

// A day of the proleptic Gregorian calendar.
struct CivilDate {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to the month's length
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Days since 1970-01-01 (negative before it), and back.
std::int64_t daysFromCivil(const CivilDate& date);
CivilDate civilFromDays(std::int64_t days);
// The same day `years` years earlier or later; February 29 becomes February 28 in a common year.
CivilDate addYears(const CivilDate& date, int years);
// "YYYY-MM-DD" with a real day of years 1 to 9999, else nothing.
std::optional<CivilDate> parseCivilDate(std::string_view text);

}  // namespace mimeon::dataset
