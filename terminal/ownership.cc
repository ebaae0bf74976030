#include "terminal/ownership.h"

#include <csignal>

namespace mimeon {

namespace {

using A = Action;

// A lost terminal ends the program by SIGHUP, as the hang-up would have; where SIGHUP was
// ignored at start (nohup), with a status instead.
Action endForLostTerminal(const Event& event) {
    return event.hangUpIgnored ? A::exitTerminalLost : A::dieBySignal;
}

// Not ours to touch: not yet taken, handed back, or the shell's.
Step whileNotOurs(Owner from, const Event& event) {
    switch (event.kind) {
        case EventKind::takeOver:
            if (!event.foreground) return {from == Owner::notTaken ? from : Owner::background, {A::stopForTerminal}};
            if (from == Owner::notTaken) {
                return {Owner::ours, {A::readModes, A::armEmergency, A::setRawModes, A::drawEverything}};
            }
            return {Owner::ours, {A::armEmergency, A::setRawModes, A::drawEverything}};
        case EventKind::suspend: return {from, {A::stopForSuspend}};
        case EventKind::resize: return {from, {}};
        case EventKind::terminate: return {Owner::restored, {A::dieBySignal}, event.signal};
        case EventKind::terminalLost: return {Owner::restored, {endForLostTerminal(event)}, SIGHUP};
        case EventKind::end: return {Owner::restored, {}};
    }
    return {from, {}};
}

// Every way from ours sends the reset bytes, even when the shell has taken the terminal already
// (a job of several processes, whose other members stopped at once); the modes go back only in
// the foreground, where they are still ours to set.
Step whileOurs(const Event& event) {
    const bool foreground = event.foreground;
    switch (event.kind) {
        case EventKind::takeOver:
            if (!foreground) return {Owner::background, {A::sendLeave, A::disarmEmergency, A::stopForTerminal}};
            return {Owner::ours, {A::setRawModes, A::drawEverything}};  // continued without our stop
        case EventKind::suspend:
            if (!foreground) return {Owner::handedBack, {A::sendLeave, A::disarmEmergency, A::stopForSuspend}};
            return {Owner::handedBack, {A::sendLeave, A::putModesBack, A::disarmEmergency, A::stopForSuspend}};
        case EventKind::resize: return {Owner::ours, {A::redraw}};
        case EventKind::terminate:
        case EventKind::terminalLost: {
            const bool lost = event.kind == EventKind::terminalLost;
            const Action last = lost ? endForLostTerminal(event) : A::dieBySignal;
            const int signal = lost ? SIGHUP : event.signal;
            // In the background nothing is written: the shell's line may be being edited.
            if (!foreground) return {Owner::dying, {A::disarmEmergency, last}, signal};
            return {Owner::dying, {A::sendLastWords, A::putModesBackNow, A::disarmEmergency, last}, signal};
        }
        case EventKind::end:
            if (!foreground) return {Owner::restored, {A::sendLeave, A::disarmEmergency}};
            return {Owner::restored, {A::sendLeave, A::putModesBack, A::disarmEmergency}};
    }
    return {Owner::ours, {}};
}

}  // namespace

Step transition(Owner from, const Event& event) {
    switch (from) {
        case Owner::notTaken:
        case Owner::handedBack:
        case Owner::background: return whileNotOurs(from, event);
        case Owner::ours: return whileOurs(event);
        case Owner::dying: return {Owner::dying, {}};
        case Owner::restored:
            // A terminating signal that came while handing back at the end still ends it.
            if (event.kind == EventKind::terminate) return {Owner::restored, {A::dieBySignal}, event.signal};
            return {Owner::restored, {}};
    }
    return {from, {}};
}

}  // namespace mimeon
