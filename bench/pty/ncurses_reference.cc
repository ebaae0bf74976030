// A reference for the bytes mimeon writes: an ordinary ncurses program that draws the same screens
// in the same colours on the same keys, read from the golden screens (NAME.txt, the characters;
// NAME.attr, one hex digit per cell for the foreground on black, '.' for a blank). It knows the
// standard walk only: at the menu a digit is echoed after the prompt and Enter shows About (2),
// Help (3), Disclaimer (4) or the sign-off (5), which ends it; at a screen's prompt Enter goes back
// to the menu. The cursor waits after the prompt, in the last row that holds text.
//
// ncurses is left as a program would use it: initscr, colour pairs, the standard screen's
// background on black, refresh before each key. At the menu, Backspace takes back the last digit,
// as mimeon's prompt does.
//
// It should not switch to the alternate screen, so that its last screen stays on the terminal when
// it ends, as mimeon's does: run it with TERMINFO naming a copy of the terminal's description
// without smcup and rmcup (terminal_bench makes one, once, before it starts the reference).
// Only the menu is read before the first frame, as mimeon has its screens built in; the other
// screens are read once it is shown.
//
// Usage: ncurses_reference GOLDEN_DIR

#include <curses.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int gridRows = 25, gridColumns = 80;

struct Screen {
    std::vector<std::string> text, colours;
    int cursorRow = 0, cursorColumn = 0;  // 0-based
};

Screen load(const std::string& dir, const std::string& name) {
    Screen screen;
    std::ifstream text(dir + "/" + name + ".txt"), colours(dir + "/" + name + ".attr");
    for (std::string line; std::getline(text, line);) screen.text.push_back(line);
    for (std::string line; std::getline(colours, line);) screen.colours.push_back(line);
    if (screen.text.size() != gridRows || screen.colours.size() != gridRows) {
        if (stdscr != nullptr) endwin();
        std::fprintf(stderr, "ncurses_reference: %s/%s is not a golden screen\n", dir.c_str(), name.c_str());
        std::exit(2);
    }
    for (int row = 0; row < gridRows; ++row) {
        const std::string& line = screen.text[static_cast<std::size_t>(row)];
        const std::size_t end = line.find_last_not_of(' ');
        if (end == std::string::npos) continue;
        screen.cursorRow = row;
        screen.cursorColumn = static_cast<int>(end) + 2;  // after the prompt's closing blank
    }
    return screen;
}

// PC colour (blue is bit 0, red bit 2) to the terminal's colour number (red is bit 0).
short terminalColour(int pc) {
    constexpr std::array<short, 8> ansi{0, 4, 2, 6, 1, 5, 3, 7};
    return static_cast<short>((pc & 8) + ansi[static_cast<std::size_t>(pc & 7)]);
}

// Each row as a program prints it: its text from the first to the last cell that shows something,
// the blanks between in the colour of the text before them.
void draw(const Screen& screen) {
    erase();
    for (int row = 0; row < gridRows; ++row) {
        const std::string& text = screen.text[static_cast<std::size_t>(row)];
        const std::string& colours = screen.colours[static_cast<std::size_t>(row)];
        const std::size_t first = colours.find_first_not_of('.'), last = colours.find_last_not_of('.');
        if (first == std::string::npos) continue;
        int pc = 7;
        move(row, static_cast<int>(first));
        for (std::size_t column = first; column <= last; ++column) {
            if (colours[column] != '.') pc = std::stoi(colours.substr(column, 1), nullptr, 16);
            addch(static_cast<unsigned char>(text[column]) | COLOR_PAIR(pc + 1));
        }
    }
    move(screen.cursorRow, screen.cursorColumn);
    refresh();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ncurses_reference GOLDEN_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Screen menu = load(dir, "menu");

    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    nonl();
    start_color();
    for (int pc = 0; pc < 16; ++pc) init_pair(static_cast<short>(pc + 1), terminalColour(pc), COLOR_BLACK);
    bkgdset(' ' | COLOR_PAIR(8));

    draw(menu);
    const Screen about = load(dir, "about"), help = load(dir, "help"), disclaimer = load(dir, "disclaimer"),
                 signOff = load(dir, "sign_off");
    std::string reply;
    for (;;) {
        const int key = getch();
        if (key >= '0' && key <= '9') {
            reply += static_cast<char>(key);
            addch(static_cast<chtype>(key) | COLOR_PAIR(8));
            refresh();
            continue;
        }
        if (key == 127 || key == '\b' || key == KEY_BACKSPACE) {
            if (reply.empty()) continue;
            reply.pop_back();
            int row = 0, column = 0;
            getyx(stdscr, row, column);
            mvaddch(row, column - 1, ' ' | COLOR_PAIR(8));
            move(row, column - 1);
            refresh();
            continue;
        }
        if (key != '\r') continue;
        const Screen* chosen = reply == "2" ? &about : reply == "3" ? &help : reply == "4" ? &disclaimer : nullptr;
        if (reply == "5") {
            draw(signOff);
            move(signOff.cursorRow + 1, 0);
            refresh();
            break;
        }
        reply.clear();
        if (chosen == nullptr) {
            draw(menu);
            continue;
        }
        draw(*chosen);
        while (getch() != '\r') {
        }
        draw(menu);
    }
    endwin();
    return 0;
}
