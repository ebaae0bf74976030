#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/host.h"
#include "terminal/key_decoder.h"
#include "terminal/ownership.h"
#include "terminal/renderer.h"
#include "terminal/signals.h"

namespace mimeon {

// The POSIX host: the controlling terminal in raw mode, shown the grid by the renderer, read as
// key presses by the key decoder; signals, resize and suspend handled. Restores the terminal on
// every way out.
//
// Nothing is written anywhere but the controlling terminal (/dev/tty). Who has the terminal is one
// state (terminal/ownership.h): a job continued in the background waits, untouched, until the
// shell brings it to the foreground and continues it; the only bytes ever sent from the
// background are the reset bytes on handing back, which the shell may have overtaken.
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
    // What carrying out one action came to.
    enum class Outcome : std::uint8_t {
        done,
        interrupted,  // a terminating signal came while it waited
        lost,         // the terminal is gone (EIO, end of input)
        refused,      // the terminal refused the modes
    };

    Terminal(int fd, bool utf8, SignalWatch& signals);

    bool inForeground() const;
    // `kind` with the facts of now: foreground or not, SIGHUP ignored at start or not.
    Event event(EventKind kind, int signal = 0) const;
    // Carries out `event` and what follows from it: the take-over after a stop, a terminating
    // signal or a lost terminal that cut the actions short (taken in the state the terminal is in
    // by then). False when the first take-over was refused.
    bool handle(Event event);
    Outcome perform(Action action, const Step& step, bool& takeOverNext);
    // The event an outcome other than done comes to: a terminating signal, or the terminal lost.
    Event cutShortBy(Outcome outcome);
    // An outcome other than done ends the program.
    void settle(Outcome outcome);
    Outcome setModes(const termios& modes);
    Outcome send(std::string_view bytes);
    // The size read again, and a frame that repaints everything (when there is a screen).
    Outcome repaint();
    std::string leaveBytes() const;
    void readSize();
    void readInput();
    void feedUnread();
    void handleSignals();
    [[noreturn]] void exitTerminalLost();

    int fd_;
    int keyFd_ = -1;  // the copy of fd_ that keys are read from, cut short by signals; -1: fd_ and a poll
    SignalWatch& signals_;
    Owner owner_ = Owner::notTaken;
    termios saved_{};
    termios raw_{};
    int refusal_ = 0;             // errno of a refused take-over
    bool writeCutShort_ = false;  // a write was left unfinished
    // Bytes that were queued before the latest take-over, and the input flags they came under.
    std::size_t typedAhead_ = 0;
    tcflag_t typedAheadFlags_ = 0;
    std::string unread_;  // read, not yet fed to the decoder: what came after a Ctrl-Z
    bool hasScreen_ = false;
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
