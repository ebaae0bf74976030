#pragma once

// What the end-to-end tests share: how to start mimeon on a pseudo-terminal, golden screens,
// screen conditions to wait on, colour checks and the check that the terminal was handed back.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"
#include "tests/support/vterm_screen.h"

namespace mimeon::e2e {

using Condition = std::function<bool(const VtermScreen&)>;

// mimeon on a window of the given size, with the default terminal type and locale.
SessionOptions mimeonOn(int rows = 25, int columns = 80);

// A golden screen: a plain-text fixture (UTF-8) of 25 lines of 80 characters, one of the
// program's screens (see programScreen).
class Golden {
public:
    static Golden load(std::string_view name);
    // The same screen with one row replaced (padded to 80 characters).
    Golden withRow(int row, std::string_view text) const;
    // The rows of `screen` that differ, described; empty when the first `rows` rows all match.
    std::string differences(const VtermScreen& screen, int rows = 25) const;
    bool matches(const VtermScreen& screen, int rows = 25) const { return differences(screen, rows).empty(); }

private:
    std::vector<std::u32string> rows_;
};

std::string trimRight(std::string_view text);
// The screen as text with the cursor, for failure messages.
std::string dump(const VtermScreen& screen);

Condition shows(const Golden& golden, int cursorRow, int cursorColumn);
Condition rowIs(int row, std::string_view text);  // trailing blanks not counted
Condition cursorAt(int row, int column);
Condition allOf(std::vector<Condition> conditions);

// Rows that only one screen has.
inline constexpr const char* cardTitle = "  ------=Your Personal Info.=------";
inline constexpr const char* aboutRow = " | Mimeon v1.0 - About             |";
inline constexpr const char* helpRow = " | Mimeon v1.0 - Help              |";
inline constexpr const char* disclaimerRow = " | Mimeon v1.0 - Disclaimer                                        |";

// The menu's golden screen.
const Golden& menuGolden();
// The menu as drawn at start and after every screen, with `reply` typed at " Choose. ".
Condition menuWithReply(std::string_view reply = "");

// Colours: red is palette index 1 (PC colour 4), light grey palette index 7.
inline constexpr int red = 1;
inline constexpr int grey = 7;
// Cells of rows first to last that break the colours: a written cell whose foreground is not
// `foreground`, or any cell whose background is not black. Empty when all is well.
std::string colourFaults(const VtermScreen& screen, int first, int last, int foreground);
std::string colourFaults(const VtermScreen& screen, int row, int firstColumn, int lastColumn, int foreground);

// After the program has ended: the terminal modes are as before the start, the cursor is shown,
// no synchronized update or alternate screen is left open, and what the next program prints
// comes out in the default colours, wraps at the margin and starts a new line on "\n". When
// `cursor` is given, the next program starts printing there (row, column).
void expectTerminalHandedBack(PtySession& session, std::optional<std::pair<int, int>> cursor = std::nullopt);

}  // namespace mimeon::e2e

// Waits for a screen condition; on time-out the test stops with the screen as it was.
#define WAIT_FOR(session, condition) \
    ASSERT_TRUE((session).waitFor(condition)) << "waited for: " #condition "\n" << ::mimeon::e2e::dump((session).screen())

// Waits for the program to end and stores its status in `status`.
#define WAIT_EXIT(session, status)                                                              \
    const std::optional<::mimeon::ExitStatus> status##Waited = (session).waitExit();            \
    ASSERT_TRUE(status##Waited.has_value()) << "did not end\n" << ::mimeon::e2e::dump((session).screen()); \
    const ::mimeon::ExitStatus status = *status##Waited
