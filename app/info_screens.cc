#include "info_screens.h"

namespace mimeon {
void showAbout(TextConsole&, Keyboard&) {}
void showHelp(TextConsole&, Keyboard&) {}
void showDisclaimer(TextConsole&, Keyboard&) {}
}  // namespace mimeon
