#pragma once

// Golden screens: plain-text fixtures of 25 lines of 80 characters, compared row by row with a
// console's screenText() (code 0 shows as a space there). The same shape holds a screen's colours
// (one character per cell) and, in UTF-8, what a terminal shows. One loader reads them all.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/host.h"

namespace mimeon {

// How the characters of a fixture's line are counted.
enum class GoldenText { bytes, utf8 };

// The golden screens of the program's own screens (NAME.txt, NAME.attr), kept once, in
// tests/e2e/golden: the program tests, the end-to-end tests and the browser's tests all read them.
inline std::string programScreen(std::string_view file) {
    return std::string(MIMEON_PROGRAM_SCREENS_DIR) + "/" + std::string(file);
}

// Reads the fixture at `path`; fails the test (and gives an empty text) unless it is exactly
// 25 lines of 80 characters. Each line ends in '\n'. With MIMEON_UPDATE_GOLDEN set in the
// environment, `actual` (when given) is written there first, to be checked by eye before it is
// committed.
inline std::string loadGoldenScreen(const std::string& path, GoldenText counted = GoldenText::bytes,
                                    std::optional<std::string_view> actual = std::nullopt) {
    if (actual && std::getenv("MIMEON_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << *actual;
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

// The screen text `actual` against the fixture at `path` (see loadGoldenScreen for
// MIMEON_UPDATE_GOLDEN).
inline ::testing::AssertionResult matchesGoldenScreen(const std::string& path, std::string_view actual) {
    return sameScreen(loadGoldenScreen(path, GoldenText::bytes, actual), actual);
}

// A row as the console shows it: `text` padded with spaces to 80 characters.
inline std::string paddedRow(std::string_view text) {
    std::string row(text);
    row.resize(static_cast<std::size_t>(screenColumns), ' ');
    return row;
}

}  // namespace mimeon
