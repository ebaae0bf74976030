/*
 * Tests the card screen by running showIdentityCard on a TextConsole with scripted keys. The
 * parameterised test shows four identities, from the smallest values to the longest texts, and
 * compares the screen text with a golden file, then checks the cursor and the colour of each cell.
 * A separate test feeds the pause a number that is too large and expects the overflow error to
 * come out.
 */
#include "identity/identity_card.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/golden_screen.h"
#include "tests/identity/identity_test_support.h"
#include "console/run_time_error.h"
#include "tests/support/scripted_keyboard.h"
#include "console/text_console.h"

namespace mimeon {
namespace {

using testing::FixedClock;
using testing::identityFromRows;
using testing::largestFraction;
using testing::ScriptedFractions;


// The one scripted fraction is handed out for all draws, so 0.0 gives each field its lowest value
// and largestFraction its highest.
Identity drawnWithConstantFraction(double fraction) {
    FixedClock clock;
    ScriptedFractions fractions({fraction});
    return drawIdentity(clock, fractions);
}

struct CardCase {
    // Serves as the test's name suffix and as the golden file's name, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    Identity identity;
    friend void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }
};

class IdentityCardScreen : public ::testing::TestWithParam<CardCase> {};

// The card after the menu left colour 4 set, with Enter pressed at the pause.
TEST_P(IdentityCardScreen, MatchesItsGoldenScreenInCardAndPromptColours) {
    TextConsole console;
    console.startConsole();
    console.printText("menu text that the card must clear away");
    console.setColor(4);
    ScriptedKeyboard keyboard{enterKey};
    showIdentityCard(console, keyboard, GetParam().identity);

    EXPECT_TRUE(matchesGoldenScreen(std::string(MIMEON_GOLDEN_DIR) + "/" + GetParam().name + ".txt", console.screenText()));
    EXPECT_EQ(keyboard.remaining(), 0u);
    const auto cursor = console.cursorPosition();
    EXPECT_EQ(cursor.row, 13);
    EXPECT_EQ(cursor.column, 1);
    EXPECT_EQ(console.attribute(), 7);
    // Every cell in colour 4, the cleared ones included, except the prompt " Press enter. ".
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            // The prompt is 14 characters with its spaces at both ends, hence columns 1 to 14 of
            // row 12.
            const bool prompt = row == 12 && column <= 14;
            ASSERT_EQ(console.screen().at(row, column).attribute, prompt ? 7 : 4) << row << "," << column;
        }
    }
}

// identityFromRows(first, last, house, street, city, prefix, line, month, day, year)
INSTANTIATE_TEST_SUITE_P(
    IdentityCard, IdentityCardScreen,
    ::testing::Values(
        // Bill Harris, 1600 Oak St., Seattle, (206) 555-1234, 7/4/76.
        CardCase{"card_bill_harris", identityFromRows(1, 1, 1600, 10, 1, 555, 1234, 7, 4, 76)},
        CardCase{"card_smallest", drawnWithConstantFraction(0.0)},
        CardCase{"card_largest", drawnWithConstantFraction(largestFraction)},
        // Benjamin Williamson, 3099 Pleasant View Dr., New Gloucester: the longest rows.
        CardCase{"card_longest", identityFromRows(72, 4, 3099, 44, 43, 999, 9999, 12, 28, 84)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdentityCard, ATooLargeReplyAtThePauseStillRaisesOverflow) {
    TextConsole console;
    console.startConsole();
    ScriptedKeyboard keyboard;
    keyboard.reply("1E39");
    // Only the catch lets this pass: a normal return reaches ADD_FAILURE, and an exception of
    // another type leaves the test and fails it.
    try {
        showIdentityCard(console, keyboard, identityFromRows(1, 1, 1600, 10, 1, 555, 1234, 7, 4, 76));
        ADD_FAILURE() << "the reply 1E39 was accepted";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number(), errorOverflow);
    }
}

}  // namespace
}  // namespace mimeon
