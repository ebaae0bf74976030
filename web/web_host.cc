#include "web/web_host.h"

#include <emscripten.h>

#include <cstdint>

#include "console/cp437.h"

// The page's side of the host (page/page.js) is reached through Module.mimeonPage.

// Shows the 2000 cells (character, attribute; two bytes each) and the visible cursor.
EM_JS(void, mimeon_page_present, (const std::uint8_t* cells, int row, int column, int visible), {
    Module.mimeonPage.present(HEAPU8.subarray(cells, cells + 4000), row, column, visible != 0);
});

// The next key press in the order typed, waiting for one; type-ahead waits in the page's queue.
EM_ASYNC_JS(int, mimeon_page_next_key, (), {
    return await Module.mimeonPage.nextKey();
});

// Milliseconds since local midnight: the local hours, minutes and seconds of one reading of the
// wall clock, and that reading's milliseconds.
EM_JS(int, mimeon_page_local_milliseconds, (), {
    const now = Date.now();
    const local = new Date(now);
    const seconds = (local.getHours() * 60 + local.getMinutes()) * 60 + local.getSeconds();
    return seconds * 1000 + (((now % 1000) + 1000) % 1000);
});

namespace mimeon {

static_assert(sizeof(Cell) == 2 && sizeof(Screen::cells) == 4000, "the page reads two bytes a cell");

void WebHost::present(const Screen& screen) {
    mimeon_page_present(&screen.cells[0].character, screen.cursorRow, screen.cursorColumn,
                        screen.cursorVisible ? 1 : 0);
}

Key WebHost::readKey() { return keyFromPage(mimeon_page_next_key()); }

TimeOfDay WebHost::localTimeOfDay() {
    const std::int64_t milliseconds = mimeon_page_local_milliseconds();
    // The day's last second at most, whatever the page's clock says.
    const std::int64_t seconds = milliseconds / 1000 > 86399 ? 86399 : milliseconds / 1000;
    return TimeOfDay{seconds, (milliseconds % 1000) * 1'000'000};
}

Key keyFromPage(int pageKey) {
    if (pageKey == pageKeyLeftArrow) return Key{0, KeyName::leftArrow};
    if (pageKey < 0 || pageKey > 0x10FFFF) return Key{0, KeyName::noCharacter};
    if (const auto code = unicodeToCp437(static_cast<char32_t>(pageKey))) return Key{*code, KeyName::character};
    return Key{0, KeyName::noCharacter};
}

}  // namespace mimeon
