#pragma once

#include "console/host.h"
#include "identity/identity.h"
#include "console/text_console.h"

namespace mimeon {

// The framed card headed "Your Personal Info.", then the press-enter pause.
void showIdentityCard(TextConsole& console, Keyboard& keyboard, const Identity& identity);

}  // namespace mimeon
