/*
 * Narrows the card's draw to the cities and birth dates that the options allow, and handles the
 * dates this needs as text. makeFilters resolves the states first, then the age window, and
 * returns at the first problem it meets. Each choice that leaves nothing out is stored as the
 * empty default, so Filters::narrows() stays false for it. Its messages are put together from
 * dateText and ageWindowText.
 */
#include "generator/filters.h"

#include <algorithm>
#include <chrono>

#include "dataset/states.h"
#include "generator/field_table.h"
#include "generator/message_text.h"
#include "generator/tables.h"

namespace mimeon::generator {

namespace {

using dataset::noMaxAge;

// A minimum of 0 and a maximum of noMaxAge count as not given: 0 and 30 read "of 30 or less", 40
// and noMaxAge "of 40 or more".
std::string ageWindowText(const dataset::DrawOptions& o) {
    if (o.minAge != 0 && o.maxAge != noMaxAge) return cat({"from ", std::to_string(o.minAge), " to ", std::to_string(o.maxAge)});
    if (o.maxAge != noMaxAge) return cat({"of ", std::to_string(o.maxAge), " or less"});
    return cat({"of ", std::to_string(o.minAge), " or more"});
}

}  // namespace

std::optional<CivilDate> parseDate(std::string_view text) { return dataset::parseCivilDate(text); }

std::string dateText(CivilDate date) {
    std::string text;
    field_table::appendPadded(text, date.year, 4);
    text += '-';
    field_table::appendPadded(text, date.month, 2);
    text += '-';
    field_table::appendPadded(text, date.day, 2);
    return text;
}

CivilDate todayUtc() {
    // floor rounds towards the past, so a time before 1970 also falls on its own day, not the
    // next.
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day ymd{days};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

bool isStateCode(std::string_view code) { return dataset::isStateCode(code); }

// `filters` is reset at the start and may be left partly filled when a problem is returned, so use
// it only after success.
Problem makeFilters(const dataset::DrawOptions& choice, Filters& filters) {
    filters = Filters{};
    for (const std::string& state : choice.states) {
        bool found = false;
        for (std::size_t row = 0; row < cityPartsTable.size(); ++row) {
            if (cityPartsTable[row].state != state) continue;
            found = true;
            // A state given twice must not add its rows twice, or the size compared with the whole
            // table below would be wrong.
            if (std::find(filters.cities.begin(), filters.cities.end(), row + 1) == filters.cities.end()) {
                filters.cities.push_back(static_cast<std::int16_t>(row + 1));
            }
        }
        if (!found) {
            std::vector<std::string_view> have;
            for (const CityParts& city : cityPartsTable) {
                if (std::find(have.begin(), have.end(), city.state) == have.end()) have.push_back(city.state);
            }
            std::sort(have.begin(), have.end());
            std::string list;
            for (std::string_view s : have) list.append(list.empty() ? "" : " ").append(s);
            return {"state", cat({"--state ", state, ": the card's data has no city in ", state, " (its states: ", list, ")"})};
        }
    }
    // Row order, whatever order the states were given in.
    std::sort(filters.cities.begin(), filters.cities.end());
    // Every city asked for: the card's own draw.
    if (filters.cities.size() == cityPartsTable.size()) filters.cities.clear();

    if (choice.minAge > choice.maxAge) {
        return {"min-age",
                cat({"--min-age ", std::to_string(choice.minAge), " is above --max-age ", std::to_string(choice.maxAge)})};
    }
    filters.asOf = choice.asOf;
    // Nobody is born after the date ages count from. Age falls as the birth date moves on, so
    // the dates within the window are one run of the card's dates.
    const int low = choice.minAge;
    const int high = choice.maxAge;
    int first = -1;
    int last = -1;
    // With ages 40 to 40 at 2025-01-01, 1984-01-01 is already 41, so first is 8065 (1984-01-02),
    // last is 8399 and dateCount becomes 335.
    for (int i = 0; i < cardDateCount; ++i) {
        const int age = ageAt(cardDate(i), filters.asOf);
        if (age < low || age > high) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) {
        // With neither age bound given, only dates after asOf, whose ages are negative, can have
        // emptied the window, so the message names as-of.
        const std::string_view option = choice.minAge != 0 ? "min-age" : choice.maxAge != noMaxAge ? "max-age" : "as-of";
        return {option, cat({"--", option, ": no birth date of the card's data (", dateText(cardDate(0)), " to ",
                             dateText(cardDate(cardDateCount - 1)), ") gives an age ", ageWindowText(choice), " at ",
                             dateText(filters.asOf)})};
    }
    if (first != 0 || last != cardDateCount - 1) {
        filters.firstDate = first;
        filters.dateCount = last - first + 1;
    }
    return {};
}

}  // namespace mimeon::generator
