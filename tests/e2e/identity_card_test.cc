// The identity card on a real terminal: its frame, its colours, and fields that always hold
// values of their kinds and ranges, however the draw falls.

#include "tests/e2e/quiet_regex.h"

#include "tests/e2e/e2e_support.h"

namespace mimeon::e2e {
namespace {

// Row `row` of the screen up to and including the closing bar in column 36, checked against
// `pattern`; the captured groups in `fields`.
void expectCardRow(const VtermScreen& screen, int row, const std::string& pattern, std::smatch& fields,
                   std::string& text) {
    text = screen.rowText(row);
    EXPECT_EQ(trimRight(text).size(), 36u) << "row " << row << " ends in column 36\n" << dump(screen);
    text = text.substr(0, 36);
    EXPECT_TRUE(std::regex_match(text, fields, std::regex(pattern))) << "row " << row << ": [" << text << "]";
}

void expectInRange(const std::smatch& fields, std::size_t group, int low, int high) {
    if (fields.size() <= group) return;  // the row did not match at all, already reported
    const int value = std::stoi(fields[group].str());
    EXPECT_GE(value, low) << fields[0];
    EXPECT_LE(value, high) << fields[0];
}

void expectValidCard(const VtermScreen& screen) {
    std::smatch fields;
    std::string text;
    EXPECT_EQ(trimRight(screen.rowText(1)), "");
    EXPECT_EQ(trimRight(screen.rowText(2)), cardTitle);
    expectCardRow(screen, 3, R"( \| {33}\|)", fields, text);
    EXPECT_EQ(screen.rowText(3).substr(0, 37), " |" + std::string(33, ' ') + "| ");

    expectCardRow(screen, 4, R"( \| ([A-Z][A-Za-z]+) ([A-Z][A-Za-z]+) +\|)", fields, text);

    expectCardRow(screen, 5, R"( \| ([0-9]+) ([0-9A-Z][A-Za-z0-9. ]*[A-Za-z.]) +\|)", fields, text);
    expectInRange(fields, 1, 100, 3099);

    expectCardRow(screen, 6, R"( \| ([A-Z][A-Za-z. ]+), ([A-Z]{2}) ([0-9]{5}) +\|)", fields, text);

    expectCardRow(screen, 7, R"( \| Phone: \(([0-9]{3})\) ([0-9]+) - ([0-9]+) +\|)", fields, text);
    expectInRange(fields, 2, 99, 999);
    expectInRange(fields, 3, 999, 9999);

    expectCardRow(screen, 8, R"( \| D\.O\.B\.  ([0-9]+) / ([0-9]+) / ([0-9]+) +\|)", fields, text);
    expectInRange(fields, 1, 1, 12);   // month
    expectInRange(fields, 2, 1, 28);   // day
    expectInRange(fields, 3, 60, 84);  // year

    expectCardRow(screen, 9, R"( \| {33}\|)", fields, text);
    EXPECT_EQ(trimRight(screen.rowText(10)), cardTitle);
    EXPECT_EQ(trimRight(screen.rowText(11)), "");
    for (int row = 13; row <= 25; ++row) EXPECT_EQ(trimRight(screen.rowText(row)), "") << "row " << row;

    EXPECT_EQ(colourFaults(screen, 1, 11, red), "");
    EXPECT_EQ(colourFaults(screen, 12, 12, grey), "");
    EXPECT_TRUE(screen.cursorVisible());
}

TEST(IdentityCard, EveryCardIsFramedAndHoldsValidFields) {
    PtySession session(mimeonOn());
    // Several cards in one run; each one comes on a cleared screen and gives the menu back.
    for (int card = 0; card < 5; ++card) {
        WAIT_FOR(session, menuWithReply());
        session.send("1\r");
        WAIT_FOR(session, allOf({rowIs(2, cardTitle), rowIs(12, " Press enter. "), cursorAt(12, 15)}));
        expectValidCard(session.screen());
        session.send("\r");
    }
    WAIT_FOR(session, menuWithReply());
}

TEST(IdentityCard, AFractionBetweenOneAndFiveAlsoDrawsACard) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("4.75\r");
    WAIT_FOR(session, allOf({rowIs(2, cardTitle), cursorAt(12, 15)}));
    expectValidCard(session.screen());
}

}  // namespace
}  // namespace mimeon::e2e
