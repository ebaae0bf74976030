// Editing a reply with the keys a real terminal sends: Backspace as DEL or Ctrl-H, the Left arrow
// in both its forms, a lone Esc, keys without a character; replies that wrap past column 80 and
// the full line of 255 characters.

#include "tests/e2e/e2e_support.h"

namespace mimeon::e2e {
namespace {

// The menu with `rows` of reply text from row 12 on (the first after " Choose. ").
Condition menuWithRows(const std::vector<std::string>& rows, int cursorRow, int cursorColumn) {
    Golden expected = menuGolden();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        expected = expected.withRow(12 + static_cast<int>(i), (i == 0 ? " Choose. " : "") + rows[i]);
    }
    return shows(expected, cursorRow, cursorColumn);
}

struct Edit {
    const char* name;
    const char* keys;   // typed at " Choose. " in one go
    const char* shown;  // what then stands after the prompt
    int cursorColumn;
    const char* result;  // a row of the screen Enter then leads to (row 4)
    friend void PrintTo(const Edit& value, std::ostream* out) { *out << '"' << value.name << '"'; }
};

class EditingKeys : public ::testing::TestWithParam<Edit> {};

TEST_P(EditingKeys, EditTheReplyAsTyped) {
    const Edit& edit = GetParam();
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send(edit.keys);
    WAIT_FOR(session, menuWithRows({edit.shown}, 12, edit.cursorColumn));
    session.send("\r");
    WAIT_FOR(session, rowIs(4, edit.result));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    ::testing::Values(Edit{"BackspaceAsDel", "25\x7f", "2", 11, aboutRow},
                      Edit{"BackspaceAsCtrlH", "25\x08", "2", 11, aboutRow},
                      Edit{"LeftArrowCsi", "25\x1b[D", "2", 11, aboutRow},
                      Edit{"LeftArrowSs3", "25\x1bOD", "2", 11, aboutRow},
                      Edit{"BackspaceOnAnEmptyLine", "\x7f\x7f\x1b[D" "2", "2", 11, aboutRow},
                      // Keys without a character go in as code 0, shown blank; the number ends there.
                      Edit{"RightArrowThenFive", "3\x1b[C" "5", "3 5", 13, helpRow},
                      Edit{"DeleteKey", "3\x1b[3~", "3", 12, helpRow},
                      Edit{"FunctionKey", "2\x1bOP", "2", 12, aboutRow},
                      Edit{"HomeKey", "2\x1b[H", "2", 12, aboutRow},
                      // Control codes are echoed as their code page 437 glyphs, never acted on.
                      Edit{"TabShownAsAGlyph", "2\t", "2\u25cb", 12, aboutRow},
                      Edit{"BellShownAsAGlyph", "2\a", "2\u2022", 12, aboutRow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditingKeys, ALoneEscErasesTheWholeReply) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("99");
    WAIT_FOR(session, menuWithReply("99"));
    session.send("\x1b");
    WAIT_FOR(session, menuWithReply());
    session.send("3\r");
    WAIT_FOR(session, rowIs(4, helpRow));
}

TEST(EditingKeys, KeysTypedAheadAnswerTheNextPrompts) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    // Help, Enter at its pause, then About from the menu after it.
    session.send("3\r\r2\r");
    WAIT_FOR(session, rowIs(4, aboutRow));
}

// The reply starts in column 10: 71 characters fill row 12, the 72nd goes to (13, 1).
const std::string firstRow(71, '0');

TEST(WrappedReply, BackspaceCrossesBackToColumnEightyOfTheRowAbove) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send(firstRow + "2");
    WAIT_FOR(session, menuWithRows({firstRow, "2"}, 13, 2));
    session.send("\x7f");
    WAIT_FOR(session, menuWithRows({firstRow, ""}, 13, 1));
    session.send("\x7f");
    WAIT_FOR(session, menuWithRows({firstRow.substr(1)}, 12, 80));
    session.send("3\r");  // 70 zeros and a 3
    WAIT_FOR(session, rowIs(4, helpRow));
}

TEST(WrappedReply, EscErasesBothRows) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send(firstRow + "12");
    WAIT_FOR(session, menuWithRows({firstRow, "12"}, 13, 3));
    session.send("\x1b");
    WAIT_FOR(session, menuWithReply());
    session.send("2\r");
    WAIT_FOR(session, rowIs(4, aboutRow));
}

TEST(FullLine, TheTwoHundredFiftySixthCharacterIsIgnored) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    // 255 characters: 71 on row 12, 80 on rows 13 and 14, 24 on row 15.
    const std::string zeros(80, '0');
    session.send(std::string(254, '0') + "2");
    WAIT_FOR(session, menuWithRows({firstRow, zeros, zeros, std::string(23, '0') + "2"}, 15, 25));
    // Had the 9 been taken, Backspace would erase it and leave the 2.
    session.send("9\x7f");
    WAIT_FOR(session, menuWithRows({firstRow, zeros, zeros, std::string(23, '0')}, 15, 24));
    session.send("3\r");
    WAIT_FOR(session, rowIs(4, helpRow));
}

}  // namespace
}  // namespace mimeon::e2e
