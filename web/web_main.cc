// The page's entry points: the program, run once per call, and the glyphs of the cells.

#include <emscripten.h>

#include <exception>

#include "app/program.h"
#include "console/random_source.h"
#include "console/text_console.h"
#include "console/cp437.h"
#include "web/web_host.h"

extern "C" {

// Runs the program from its start to its end (Quit or a run-time error report): 0. A failure of
// the host itself gives 1; the page then says the program stopped.
EMSCRIPTEN_KEEPALIVE int mimeon_run() {
    try {
        mimeon::WebHost host;
        mimeon::TextConsole console(&host);
        mimeon::RandomSource random;
        return mimeon::runProgram(console, host, host, random);
    } catch (const std::exception&) {
        return 1;
    }
}

// The Unicode glyph the page shows for a code page 437 code.
EMSCRIPTEN_KEEPALIVE int mimeon_glyph(int code) {
    return static_cast<int>(mimeon::cp437ToUnicode(static_cast<std::uint8_t>(code & 0xFF)));
}
}
