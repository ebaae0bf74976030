#pragma once

// Golden screens: plain-text fixtures of 25 lines of 80 characters, compared row by row with a
// console's screenText() (code 0 shows as a space there).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "host.h"

namespace mimeon {

// Reads the fixture at `path`; fails the test (and gives an empty text) unless it is exactly
// 25 lines of 80 characters.
inline std::string loadGoldenScreen(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot read golden screen " << path;
        return {};
    }
    std::string text;
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        ++lines;
        if (line.size() != static_cast<std::size_t>(screenColumns)) {
            ADD_FAILURE() << path << ": line " << lines << " has " << line.size() << " characters, not 80";
            return {};
        }
        text += line;
        text += '\n';
    }
    if (lines != screenRows) {
        ADD_FAILURE() << path << ": " << lines << " lines, not 25";
        return {};
    }
    return text;
}

// Compares two screen texts and names every row that differs.
inline ::testing::AssertionResult sameScreen(std::string_view expected, std::string_view actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure();
    std::istringstream want{std::string(expected)};
    std::istringstream got{std::string(actual)};
    std::string wantRow;
    std::string gotRow;
    for (int row = 1;; ++row) {
        const bool wantMore = static_cast<bool>(std::getline(want, wantRow));
        const bool gotMore = static_cast<bool>(std::getline(got, gotRow));
        if (!wantMore && !gotMore) break;
        if (wantRow != gotRow) {
            result << "\nrow " << row << "\n  expected: [" << wantRow << "]\n  actual:   [" << gotRow << "]";
        }
    }
    return result;
}

// A row as the console shows it: `text` padded with spaces to 80 characters.
inline std::string paddedRow(std::string_view text) {
    std::string row(text);
    row.resize(static_cast<std::size_t>(screenColumns), ' ');
    return row;
}

}  // namespace mimeon
