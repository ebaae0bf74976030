#include "identity_card.h"

#include "frame.h"

namespace mimeon {
void showIdentityCard(TextConsole& console, Keyboard& keyboard, const Identity&) {
    console.clearScreen();
    pressEnterPause(console, keyboard);
}
}  // namespace mimeon
