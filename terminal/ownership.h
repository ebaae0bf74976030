#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace mimeon {

// Who has the terminal, as the host sees it. One event in, the next state and the actions that
// get there out; no I/O. The host carries the actions out in order, and the new state is its own
// once they are all done, or as soon as the modes are changed (raw mode set, or the saved modes
// put back), since the modes are what makes the terminal ours. An event that cuts the actions
// short (a terminating signal during a write that blocks, the terminal gone) is taken in the state
// the terminal is in by then: a SIGTERM while a Ctrl-Z's reset bytes wait is taken in `ours`,
// where the modes are still ours to put back.
enum class Owner : std::uint8_t {
    notTaken,    // not yet taken: the modes to put back are still unread
    ours,        // raw mode on, ours to draw on; the saved modes must go back
    handedBack,  // handed back for a stop; the terminal is as it was
    background,  // continued in the background: the shell has the terminal; nothing is touched
    dying,       // the last words are on their way; nothing else happens
    restored,    // handed back at the end, for good
};

enum class EventKind : std::uint8_t {
    takeOver,      // at start, and when continued (SIGCONT)
    suspend,       // Ctrl-Z, read as a byte, or SIGTSTP
    resize,        // SIGWINCH
    terminate,     // a terminating signal, in `signal`
    terminalLost,  // end of input, EIO, a hang-up noticed by poll
    end,           // the program is done
};

struct Event {
    EventKind kind;
    int signal = 0;           // terminate: which
    bool foreground = false;  // the process group holds the terminal's foreground now
    bool hangUpIgnored = false;  // SIGHUP was ignored at start (nohup)
};

enum class Action : std::uint8_t {
    readModes,         // the modes on the terminal now are those to put back
    setRawModes,       // raw mode, no output processing; what was typed before stays queued
    armEmergency,      // the crash handlers may put the saved modes back
    disarmEmergency,
    drawEverything,    // the size read, and one frame that repaints it all
    redraw,            // the size read again, and the frame for it
    sendLeave,         // the reset bytes (with a CAN first if a write was cut short)
    sendLastWords,     // the reset bytes and a fresh line, without waiting long
    putModesBack,      // once the output so far is out
    putModesBackNow,   // without waiting for output that may never drain
    stopForSuspend,    // the whole group stopped by SIGTSTP (unless continued meanwhile)
    stopForTerminal,   // the whole group stopped by SIGTTOU, for the shell's fg
    dieBySignal,       // the step's `signal`, with its default action
    exitTerminalLost,  // exit with terminalLostStatus
};

// The status when the terminal went away (end of input, EIO) while SIGHUP was ignored at start.
inline constexpr int terminalLostStatus = 2;

struct Step {
    Owner next = Owner::notTaken;
    std::array<Action, 6> actions{};
    std::size_t count = 0;
    int signal = 0;  // for dieBySignal

    constexpr Step() = default;
    constexpr Step(Owner to, std::initializer_list<Action> list, int signalToDieBy = 0)
        : next(to), signal(signalToDieBy) {
        for (Action action : list) actions[count++] = action;
    }
    constexpr const Action* begin() const { return actions.data(); }
    constexpr const Action* end() const { return actions.data() + count; }
};

// The whole table: what `event` does in state `from`.
Step transition(Owner from, const Event& event);

}  // namespace mimeon
