#pragma once

// Golden screens: plain-text fixtures of 25 lines of 80 characters, compared row by row with a
// console's screenText() (code 0 shows as a space there). The same shape holds a screen's colours
// (one character per cell) and, in UTF-8, what a terminal shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "console/host.h"

namespace mimeon {

// How the characters of a fixture's line are counted.
enum class GoldenText { bytes, utf8 };

// Reads the fixture at `path`; fails the test (and gives an empty text) unless it is exactly
// 25 lines of 80 characters. Each line ends in '\n'.
inline std::string loadGoldenScreen(const std::string& path, GoldenText counted = GoldenText::bytes) {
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
        std::size_t characters = line.size();
        if (counted == GoldenText::utf8) {
            characters = 0;
            for (const char byte : line) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
        }
        if (characters != static_cast<std::size_t>(screenColumns)) {
            ADD_FAILURE() << path << ": line " << lines << " has " << characters << " characters, not 80";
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

// Reads the fixture at `path` as loadGoldenScreen does. With MIMEON_UPDATE_GOLDEN set in the
// environment, `actual` is written there first, to be checked by eye before it is committed.
inline std::string loadOrUpdateGoldenScreen(const std::string& path, std::string_view actual) {
    if (std::getenv("MIMEON_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << actual;
    return loadGoldenScreen(path);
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
