/*
 * Opens the terminal, which serves as both the console's output and the keyboard, runs the program
 * and restores the terminal before returning the status. A failed open exits with 1.
 */
#include <cstdio>
#include <string>

#include "program.h"
#include "random_source.h"
#include "terminal.h"
#include "text_console.h"

int main() {
    std::string why;
    auto terminal = mimeon::Terminal::open(why);
    if (!terminal) {
        std::fprintf(stderr, "mimeon: %s\n", why.c_str());
        return 1;
    }
    mimeon::TextConsole console(terminal.get());
    mimeon::SystemClock clock;
    mimeon::RandomSource random;
    const int status = mimeon::runProgram(console, *terminal, clock, random);
    terminal->restore();
    return status;
}
