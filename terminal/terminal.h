#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/host.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/signals.h"

namespace mimeon {

// The POSIX host: the controlling terminal in raw mode, shown the grid by the renderer, read as
// key presses by the key decoder; signals, resize and suspend handled. Restores the terminal on
// every way out.
//
// Nothing is written anywhere but the controlling terminal (/dev/tty), and nothing at all while
// the process is not in the terminal's foreground process group: a job continued in the
// background waits, untouched, until the shell brings it to the foreground and continues it.
class Terminal final : public Display, public Keyboard {
public:
    // Opens /dev/tty (call setlocale(LC_CTYPE, "") first: a UTF-8 locale means UTF-8 in and out).
    // On failure gives nullptr and sets `why` to one line for standard error.
    static std::unique_ptr<Terminal> open(std::string& why);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Shows `screen` (only what changed, in one write) and keeps it for redraws.
    void present(const Screen& screen) override;
    // Waits, blocking, for the next key press; handles the signals that come meanwhile.
    Key readKey() override;
    // Puts the terminal back as it was; safe to call more than once.
    void restore();

private:
    Terminal(int fd, bool utf8);

    // end: the program is done; suspend: about to stop; die: about to die of a signal or hang-up,
    // so nothing may block for long, and the shell's report should start on a fresh line.
    enum class HandBack { end, suspend, die };

    bool inForeground() const;
    // Raw mode and the renderer's modes on, when in the foreground, and a full redraw; the modes
    // found the first time are those put back. False if the terminal refused the modes.
    bool takeOver();
    // The saved modes back and the renderer's leave sequence.
    void handBack(HandBack how);
    bool setModes(const termios& modes);
    void readSize();
    void redraw();
    void send(std::string_view bytes);
    void readInput();
    void handleSignals();
    [[noreturn]] void dieBy(int signal);

    int fd_;
    termios saved_{};
    termios raw_{};
    bool modesSaved_ = false;   // saved_ read, in the foreground
    bool modesSet_ = false;     // our modes are on the terminal: saved_ must go back
    bool active_ = false;       // raw mode on and ours to draw on
    bool writeCutShort_ = false;  // a write was left unfinished
    bool hasScreen_ = false;
    SignalWatch signals_;
    Renderer renderer_;
    KeyDecoder decoder_;
    std::unique_ptr<Screen> lastScreen_;
};

// The host's local time of day, one consistent sample.
class SystemClock final : public Clock {
public:
    TimeOfDay localTimeOfDay() override;
};

}  // namespace mimeon
