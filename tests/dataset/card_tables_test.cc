/*
 * Checks constant tables of first names, last names, streets and city rows against known rows,
 * repeats, text lengths and form. Expectations speak of rows counted from 1, as the helpers do,
 * while the loops index from 0 and add 1 when they report. The tests share no state and can run in
 * any order. The repeat tests rest on exact counts, so adding, dropping or correcting a name means
 * working out those numbers again.
 */
#include "dataset/card_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mimeon {
namespace {

// Row `row` (from 1) of a table.
template <typename Table>
auto rowOf(const Table& table, int row) {
    // Row 1 is index 0. The row is not checked, so it must lie between 1 and the table's size; a 0
    // would turn into the largest std::size_t.
    return table[static_cast<std::size_t>(row - 1)];
}

// Gives the rows in ascending order, so a test can compare the whole vector and catch an extra
// repeat as well as a missing one. An empty vector means the text is absent.
template <typename Table>
std::vector<int> rowsHolding(const Table& table, std::string_view text) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == text) rows.push_back(static_cast<int>(i + 1));
    }
    return rows;
}

template <typename Table>
std::pair<std::size_t, std::size_t> lengthRange(const Table& table) {
    // The table must hold at least one text, because both iterators are dereferenced below. Sizes
    // are in bytes.
    const auto [shortest, longest] = std::minmax_element(
        table.begin(), table.end(), [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
    return {shortest->size(), longest->size()};
}

// The tables' types fix their row counts; a row left out of an initializer would stand there
// empty, as the last row.
TEST(IdentityTables, NoRowIsEmpty) {
    // The second argument picks the text out of a row, so one loop serves the plain tables and
    // both columns of cities. Row numbers come back, not a yes or no, so that a failure names the
    // gaps.
    auto emptyRows = [](const auto& table, auto text) {
        std::vector<int> rows;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (text(table[i]).empty()) rows.push_back(static_cast<int>(i + 1));
        }
        return rows;
    };
    const auto itself = [](std::string_view text) { return text; };
    EXPECT_EQ(emptyRows(firstNames, itself), std::vector<int>{});
    EXPECT_EQ(emptyRows(lastNames, itself), std::vector<int>{});
    EXPECT_EQ(emptyRows(streets, itself), std::vector<int>{});
    EXPECT_EQ(emptyRows(cities, [](const CityRow& row) { return row.cityLine; }), std::vector<int>{});
    EXPECT_EQ(emptyRows(cities, [](const CityRow& row) { return row.areaCode; }), std::vector<int>{});
}

TEST(IdentityTables, FirstAndLastRows) {
    EXPECT_EQ(rowOf(firstNames, 1), "Bill");
    EXPECT_EQ(rowOf(firstNames, 100), "Paul");
    EXPECT_EQ(rowOf(lastNames, 1), "Harris");
    EXPECT_EQ(rowOf(lastNames, 100), "Nielsen");
    EXPECT_EQ(rowOf(streets, 1), "First St.");
    EXPECT_EQ(rowOf(streets, 50), "South 52nd St.");
    EXPECT_EQ(rowOf(cities, 1).cityLine, "Seattle, WA 98109");
    EXPECT_EQ(rowOf(cities, 1).areaCode, "(206)");
    EXPECT_EQ(rowOf(cities, 49).cityLine, "Stowe, VT 05672");
    EXPECT_EQ(rowOf(cities, 49).areaCode, "(802)");
}

TEST(IdentityTables, RepeatedTextsStandInEachOfTheirRows) {
    EXPECT_EQ(rowsHolding(firstNames, "Kevin"), (std::vector<int>{25, 83}));
    EXPECT_EQ(rowsHolding(firstNames, "Dale"), (std::vector<int>{35, 96}));
    EXPECT_EQ(rowsHolding(firstNames, "Paul"), (std::vector<int>{64, 100}));
    EXPECT_EQ(rowsHolding(lastNames, "Smith"), (std::vector<int>{8, 9, 69}));
    EXPECT_EQ(rowsHolding(lastNames, "Reynolds"), (std::vector<int>{73, 94}));
    // No other repeats: 97 different first names and 97 different last names.
    EXPECT_EQ(std::set<std::string_view>(firstNames.begin(), firstNames.end()).size(), 97u);
    // 97 comes about differently here: Smith fills three rows and Reynolds two, which leaves 100 -
    // 2 - 1, while the first names have three pairs, 100 - 3.
    EXPECT_EQ(std::set<std::string_view>(lastNames.begin(), lastNames.end()).size(), 97u);
    EXPECT_EQ(std::set<std::string_view>(streets.begin(), streets.end()).size(), 50u);
}

TEST(IdentityTables, EightTextsStandInBothNameTables) {
    std::set<std::string_view> shared;
    for (auto name : firstNames) {
        if (!rowsHolding(lastNames, name).empty()) shared.insert(name);
    }
    EXPECT_EQ(shared, (std::set<std::string_view>{"Clark", "Elliott", "Gordon", "Henry", "Herman", "Leonard",
                                                   "Thomas", "Wayne"}));
    EXPECT_EQ(rowOf(firstNames, 48), "Gordon");
    EXPECT_EQ(rowOf(lastNames, 48), "Gordon");
}

TEST(IdentityTables, LengthsOfTheTexts) {
    using Range = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(lengthRange(firstNames), (Range{2, 8}));
    EXPECT_EQ(lengthRange(lastNames), (Range{3, 10}));
    EXPECT_EQ(lengthRange(streets), (Range{7, 17}));
    std::vector<std::string_view> cityLines;
    for (const auto& city : cities) cityLines.push_back(city.cityLine);
    EXPECT_EQ(lengthRange(cityLines), (Range{15, 24}));
}

// City line: name, ", ", two capitals, " ", five digits; area code: "(", three digits, ")".
TEST(IdentityTables, EveryCityRowHasTheFormOfACityLineAndAnAreaCode) {
    auto digits = [](std::string_view text) {
        // all_of is true for an empty text, so the length checks must come before the calls.
        return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    std::set<std::string_view> cityLines;
    for (const auto& [cityLine, areaCode] : cities) {
        SCOPED_TRACE(std::string(cityLine));
        cityLines.insert(cityLine);
        const auto comma = cityLine.find(", ");
        // Without a comma find gives npos, and npos + 2 wraps round to 1, so the tail would be cut
        // from the wrong place; the assertion leaves the test first.
        ASSERT_NE(comma, std::string_view::npos);
        const auto tail = cityLine.substr(comma + 2);
        ASSERT_EQ(tail.size(), 8u);
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(tail[0])) && std::isupper(static_cast<unsigned char>(tail[1])));
        EXPECT_EQ(tail[2], ' ');
        EXPECT_TRUE(digits(tail.substr(3)));
        ASSERT_EQ(areaCode.size(), 5u);
        EXPECT_EQ(areaCode.front(), '(');
        EXPECT_EQ(areaCode.back(), ')');
        EXPECT_TRUE(digits(areaCode.substr(1, 3)));
    }
    EXPECT_EQ(cityLines.size(), cities.size());
    // ZIP codes keep their leading zeros.
    EXPECT_EQ(rowOf(cities, 38).cityLine, "Portland, ME 04101");
    EXPECT_EQ(rowOf(cities, 43).cityLine, "New Gloucester, ME 04260");
}

}  // namespace
}  // namespace mimeon
