/*
 * Turns day counts back into calendar dates and shifts dates by whole years, the counterpart of
 * the header's constexpr daysFromCivil.
 */
#include "dataset/civil_date.h"

namespace mimeon::dataset {

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    // Rounds down for negative counts too, keeping dayOfEra within 0 to 146096. Day 0 becomes
    // 719468: era 4, yearOfEra 369, dayOfYear 306, hence January 1, 1970.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    date.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

CivilDate addYears(const CivilDate& date, int years) {
    CivilDate moved{date.year + years, date.month, date.day};
    if (moved.month == 2 && moved.day == 29 && !isLeapYear(moved.year)) moved.day = 28;
    return moved;
}

}  // namespace mimeon::dataset
