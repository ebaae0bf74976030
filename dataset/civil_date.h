#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mimeon::dataset {

// A day of the proleptic Gregorian calendar, in date order: the one civil date of the data sets
// and the generator.
struct CivilDate {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to the month's length
    friend constexpr auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

// The calendar's rules, in this header alone so that builds without the rest of the data set's
// code (WebAssembly) use them too.
constexpr bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
constexpr int daysInMonth(int year, int month) {
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}
// Days since 1970-01-01 (negative before it), and back: counted in eras of 400 years (146,097
// days) of years that start on March 1, so that the leap day ends the year.
constexpr std::int64_t daysFromCivil(const CivilDate& date) {
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t monthFromMarch = (date.month + 9) % 12;
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
CivilDate civilFromDays(std::int64_t days);
// The same day `years` years earlier or later; February 29 becomes February 28 in a common year.
CivilDate addYears(const CivilDate& date, int years);
// "YYYY-MM-DD" with a real day of years 1 to 9999, else nothing.
constexpr std::optional<CivilDate> parseCivilDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t length) -> int {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return CivilDate{year, month, day};
}

}  // namespace mimeon::dataset
