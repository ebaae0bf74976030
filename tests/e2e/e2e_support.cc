/*
 * Compares an emulated terminal screen with expected text, cursor positions and colours, so that a
 * test can wait for a state and then explain a mismatch. Fixture text is decoded to one code point
 * per column, which lets rows be compared cell by cell. Conditions are closures that own their
 * data, built first and then run by the session against its screen until they hold. The colour and
 * row checks return text instead of failing, so an empty string means success and anything else
 * goes into the test's message. The hand-back check runs last, once the program has ended, because
 * it writes to the same terminal.
 */
#include "tests/e2e/e2e_support.h"

#include <sstream>
#include <stdexcept>

#include "tests/support/golden_screen.h"

namespace mimeon::e2e {

namespace {

// The return after the switch covers a kind outside the listed enumerators, where control would
// otherwise run off the end of a non-void function.
std::string describe(const VtermColor& colour) {
    switch (colour.kind) {
    case VtermColor::Kind::terminalDefault: return "default";
    case VtermColor::Kind::indexed: return "index " + std::to_string(colour.index);
    case VtermColor::Kind::rgb:
        return "rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
               std::to_string(colour.blue) + ")";
    }
    return "?";
}

// Compares the palette entry itself: an rgb colour never matches, even if it looks the same on
// screen.
bool isIndexed(const VtermColor& colour, int index) {
    return colour.kind == VtermColor::Kind::indexed && colour.index == index;
}

// Black may arrive as palette index 0 or as rgb(0,0,0). The terminal's default colour does not
// count, so a background left at the default is reported by colourFaults.
bool isBlack(const VtermColor& colour) {
    return isIndexed(colour, 0) ||
           (colour.kind == VtermColor::Kind::rgb && colour.red == 0 && colour.green == 0 && colour.blue == 0);
}

// Takes well-formed UTF-8; bytes are not validated. The lead byte gives the length and its payload
// bits, and each following byte adds six more. For E2 97 8B the length is 3, the mask 0x7F >> 3 is
// 0x0F, and the value grows from 0x2 to 0x97 to 0x25CB.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) out += utf8(c);
    return out;
}

// Blink, underline and italic count here too, although colourFaults does not look at them.
bool plain(const VtermCell& cell) {
    return cell.foreground.kind == VtermColor::Kind::terminalDefault &&
           cell.background.kind == VtermColor::Kind::terminalDefault && !cell.bold && !cell.blink &&
           !cell.reverse && !cell.underline && !cell.italic;
}

}  // namespace

SessionOptions mimeonOn(int rows, int columns) {
    SessionOptions options;
    options.argv = {MIMEON_BINARY};
    options.rows = rows;
    options.columns = columns;
    return options;
}

Golden Golden::load(std::string_view name) {
    const std::string path = programScreen(std::string(name) + ".txt");
    // The loader has failed the test already; the screen cannot be compared with nothing.
    const std::string text = loadGoldenScreen(path, GoldenText::utf8);
    if (text.empty()) throw std::runtime_error("no golden screen " + path);
    Golden golden;
    std::istringstream in(text);
    // A final newline adds no extra row, while an empty line inside the fixture still becomes one,
    // so row numbers stay aligned with the file.
    for (std::string line; std::getline(in, line);) golden.rows_.push_back(decodeUtf8(line));
    return golden;
}

// Rows count from 1, and at() throws for a row the golden screen does not have. The original is
// left untouched, so calls can be chained from the shared menu screen.
Golden Golden::withRow(int row, std::string_view text) const {
    Golden changed = *this;
    std::u32string padded = decodeUtf8(text);
    // Cuts as well as pads: text beyond 80 characters is dropped, keeping the width that
    // differences() indexes without a check.
    padded.resize(80, U' ');
    changed.rows_.at(static_cast<std::size_t>(row - 1)) = padded;
    return changed;
}

std::string Golden::differences(const VtermScreen& screen, int rows) const {
    std::string out;
    for (int row = 1; row <= rows && row <= screen.rows(); ++row) {
        const std::u32string& want = rows_[static_cast<std::size_t>(row - 1)];
        // On a screen narrower than 80 columns each compared row counts as different, and no cell
        // beyond its edge is read.
        bool same = screen.columns() >= 80;
        for (int column = 1; same && column <= 80; ++column) {
            const char32_t expected = want[static_cast<std::size_t>(column - 1)];
            same = screen.cell(row, column).glyph() == expected;
        }
        if (!same) {
            out += "row " + std::to_string(row) + "\n  want [" + encodeUtf8(want) + "]\n  got  [" +
                   screen.rowText(row) + "]\n";
        }
    }
    return out;
}

// Strips spaces alone, not tabs; an all-blank or empty text gives an empty string.
std::string trimRight(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

std::string dump(const VtermScreen& screen) {
    std::ostringstream out;
    out << "screen " << screen.rows() << "x" << screen.columns() << ", cursor (" << screen.cursorRow() << ", "
        << screen.cursorColumn() << ") " << (screen.cursorVisible() ? "shown" : "hidden") << "\n";
    for (int row = 1; row <= screen.rows(); ++row) {
        out << (row < 10 ? " " : "") << row << "|" << screen.rowText(row) << "|\n";
    }
    return out.str();
}

// The golden screen is captured by value because callers pass temporaries, such as the result of
// withRow, that are gone before the condition runs.
Condition shows(const Golden& golden, int cursorRow, int cursorColumn) {
    return [golden, cursorRow, cursorColumn](const VtermScreen& screen) {
        return screen.cursorRow() == cursorRow && screen.cursorColumn() == cursorColumn && golden.matches(screen);
    };
}

Condition rowIs(int row, std::string_view text) {
    return [row, want = trimRight(text)](const VtermScreen& screen) {
        // The row test comes first so that a row below the screen's bottom makes the condition
        // false instead of being read.
        return row <= screen.rows() && trimRight(screen.rowText(row)) == want;
    };
}

Condition cursorAt(int row, int column) {
    return [row, column](const VtermScreen& screen) {
        return screen.cursorRow() == row && screen.cursorColumn() == column;
    };
}

// Stops at the first condition that fails; an empty list holds at once.
Condition allOf(std::vector<Condition> conditions) {
    return [conditions = std::move(conditions)](const VtermScreen& screen) {
        for (const auto& condition : conditions) {
            if (!condition(screen)) return false;
        }
        return true;
    };
}

const Golden& menuGolden() {
    // Loaded on the first call and shared afterwards. If loading throws, the variable stays
    // uninitialised and the next call tries again.
    static const Golden menu = Golden::load("menu");
    return menu;
}

Condition menuWithReply(std::string_view reply) {
    // " Choose. " takes columns 1 to 9, so the cursor stands at 10 plus the reply's length: 12 for
    // "42". The length is in bytes, so the reply must be ASCII, and short enough to stay on row
    // 12.
    return shows(menuGolden().withRow(12, " Choose. " + std::string(reply)), 12, 10 + static_cast<int>(reply.size()));
}

std::string colourFaults(const VtermScreen& screen, int row, int firstColumn, int lastColumn, int foreground) {
    std::string out;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const VtermCell cell = screen.cell(row, column);
        // A blank shows no foreground, so its colour is ignored there; its background, bold and
        // reverse are still checked.
        const bool written = cell.glyph() != U' ';
        if ((written && !isIndexed(cell.foreground, foreground)) || !isBlack(cell.background) || cell.bold ||
            cell.reverse) {
            out += "(" + std::to_string(row) + ", " + std::to_string(column) + ") '" + utf8(cell.glyph()) +
                   "' fg " + describe(cell.foreground) + " bg " + describe(cell.background) +
                   (cell.bold ? " bold" : "") + (cell.reverse ? " reverse" : "") + "\n";
            // Keeps a wholly miscoloured area from flooding the failure message. The form taking a
            // range of rows calls this once per row, so there the limit applies to each row
            // separately.
            if (out.size() > 2000) return out + "...\n";
        }
    }
    return out;
}

std::string colourFaults(const VtermScreen& screen, int first, int last, int foreground) {
    std::string out;
    for (int row = first; row <= last; ++row) out += colourFaults(screen, row, 1, screen.columns(), foreground);
    return out;
}

void expectTerminalHandedBack(PtySession& session, std::optional<std::pair<int, int>> cursor) {
    EXPECT_EQ(modeDifferences(session.modesAtStart(), session.modes()), "") << "terminal modes not restored";

    // What a shell would print next. "DONE" appearing proves all of the program's output has
    // arrived, since it went through the terminal after it.
    const int columns = session.screen().columns();
    const int rows = session.screen().rows();
    // One Y more than the width is needed to prove autowrap, since a row that is just filled looks
    // the same without it. From a cursor at (13, 1) on 80 columns, P lands on row 13, 80 Ys on row
    // 14, the last Y on row 15 and DONE on row 16.
    session.writeAsNextProgram("P\n" + std::string(static_cast<std::size_t>(columns + 1), 'Y') + "\nDONE");
    const bool done = session.waitFor([](const VtermScreen& screen) {
        // Column 5 right after four letters means DONE began in column 1, so "\n" also returned
        // the carriage.
        return screen.cursorColumn() == 5 && screen.rowText(screen.cursorRow()).starts_with("DONE");
    });
    ASSERT_TRUE(done) << "the next program's output did not come out as on a cooked terminal\n" << dump(session.screen());
    const VtermScreen& screen = session.screen();
    EXPECT_TRUE(screen.cursorVisible()) << "cursor left hidden";
    EXPECT_FALSE(screen.synchronizedUpdate()) << "synchronized update left open";
    EXPECT_FALSE(screen.altScreen()) << "alternate screen left on";

    const int doneRow = screen.cursorRow();
    // The probe spans four rows, so a smaller number would make the rows read above DONE fall
    // outside the screen.
    ASSERT_GE(doneRow, 4) << dump(screen);
    EXPECT_EQ(screen.rowText(doneRow - 2), std::string(static_cast<std::size_t>(columns), 'Y'))
        << "a full row expected\n" << dump(screen);
    EXPECT_EQ(trimRight(screen.rowText(doneRow - 1)), "Y") << "autowrap not back on\n" << dump(screen);
    for (int column = 1; column <= 4; ++column) {
        EXPECT_TRUE(plain(screen.cell(doneRow, column))) << "attributes not reset: fg "
                                                         << describe(screen.cell(doneRow, column).foreground)
                                                         << " bg " << describe(screen.cell(doneRow, column).background);
    }
    if (cursor) {
        const auto [row, column] = *cursor;
        // DONE belongs three rows below the start; whatever passes the bottom has scrolled the
        // screen up. Starting on row 24 of 25, row 27 is two too many, so DONE is expected on row
        // 25 and P on row 22.
        const int scrolled = std::max(0, row + 3 - rows);
        EXPECT_EQ(doneRow, row + 3 - scrolled) << dump(screen);
        if (row - scrolled >= 1) {
            EXPECT_EQ(screen.cell(row - scrolled, column).glyph(), U'P')
                << "the cursor was not left at (" << row << ", " << column << ")\n" << dump(screen);
        }
    }
}

}  // namespace mimeon::e2e
