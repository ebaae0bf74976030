// The terminal host, taken as the program takes it, then brought down on purpose once it has
// drawn "READY" and read one key: how is its one argument. For the test that the terminal comes
// back even from a crash.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace {

volatile int neverReached = -1;

// Each call keeps a page of the stack busy until the stack runs out.
int exhaustTheStack(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (depth == neverReached) return 0;
    return exhaustTheStack(depth + 1) + page[0];
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    std::string why;
    auto terminal = mimeon::Terminal::open(why);
    if (!terminal) {
        std::fprintf(stderr, "crashing_host: %s\n", why.c_str());
        return 1;
    }
    mimeon::Screen screen;
    const std::string_view ready = "READY";
    for (std::size_t i = 0; i < ready.size(); ++i) {
        screen.at(1, static_cast<int>(i) + 1) = mimeon::Cell{static_cast<std::uint8_t>(ready[i]), 7};
    }
    terminal->present(screen);
    terminal->readKey();
    const std::string_view how = argc > 1 ? argv[1] : "";
    if (how == "stack-overflow") return exhaustTheStack(0);
    if (how == "abort") std::abort();
    if (how == "uncaught-exception") throw std::runtime_error("not caught");
    return 0;
}
