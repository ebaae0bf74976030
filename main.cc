#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "app/program.h"
#include "cli/cli.h"
#include "console/random_source.h"
#include "terminal/terminal.h"
#include "console/text_console.h"

int main(int argc, char** argv) {
    // Any argument makes this the generator; none, the interactive program.
    if (argc > 1) return mimeon::cli::runCli(argc, argv);
    // Only the character set follows the user's locale: it decides UTF-8 on the terminal.
    std::setlocale(LC_CTYPE, "");
    std::string why;
    auto terminal = mimeon::Terminal::open(why);
    if (!terminal) {
        std::fprintf(stderr, "mimeon: %s\n", why.c_str());
        return 1;
    }
    mimeon::TextConsole console(terminal.get());
    mimeon::SystemClock clock;
    mimeon::RandomSource random;
    int status = 1;
    try {
        status = mimeon::runProgram(console, *terminal, clock, random);
    } catch (const std::exception& failure) {
        terminal->restore();
        std::fprintf(stderr, "mimeon: %s\n", failure.what());
        return 1;
    }
    terminal->restore();
    return status;
}
