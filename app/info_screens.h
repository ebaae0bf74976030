/*
 * Declares three text screens, each returning once its pause has been answered.
 */
#pragma once

#include "console/host.h"
#include "console/text_console.h"

namespace mimeon {

void showAbout(TextConsole& console, Keyboard& keyboard);
void showHelp(TextConsole& console, Keyboard& keyboard);
void showDisclaimer(TextConsole& console, Keyboard& keyboard);

}  // namespace mimeon
