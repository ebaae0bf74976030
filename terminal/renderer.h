#pragma once

#include <string>

#include "host.h"

namespace mimeon {

enum class GlyphMode { utf8, ascii };

// Turns the console grid into VT/ECMA-48 output. It keeps what the terminal shows (the front
// buffer) and sends only the difference, wrapped in synchronized-update mode.
class Renderer {
public:
    explicit Renderer(GlyphMode mode, int terminalRows = 25, int terminalColumns = 80);

    // The terminal's size changed: the next frame redraws everything.
    void resize(int terminalRows, int terminalColumns);
    // The terminal's contents are unknown (start, resume): the next frame redraws everything.
    void invalidate();
    // The bytes that bring the terminal from what it shows to `screen`; empty when nothing changed.
    std::string frame(const Screen& screen);

    // Sent once at start: the terminal's modes the renderer relies on (autowrap off, cursor hidden...).
    static std::string enterSequence();
    // Sent on every way out: attributes reset, cursor shown, autowrap on.
    static std::string leaveSequence();
};

}  // namespace mimeon
