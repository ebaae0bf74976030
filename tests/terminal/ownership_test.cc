/*
 * Checks transition(), which takes an owner and an event and returns a step: the next owner and an
 * ordered run of actions. The table tests turn each step into one line of text, so a wrong order
 * fails as surely as a wrong action. Their rows go state by state, from before the terminal is
 * taken to the states that end its use. The last test walks over combinations of state, event and
 * foreground and checks rules that must hold whatever the exact actions are.
 */
#include "terminal/ownership.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace mimeon {
namespace {

using A = Action;
using K = EventKind;

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// one is added.
const char* nameOf(Owner owner) {
    switch (owner) {
        case Owner::notTaken: return "notTaken";
        case Owner::ours: return "ours";
        case Owner::handedBack: return "handedBack";
        case Owner::background: return "background";
        case Owner::dying: return "dying";
        case Owner::restored: return "restored";
    }
    return "?";
}

const char* nameOf(Action action) {
    switch (action) {
        case A::readModes: return "readModes";
        case A::setRawModes: return "setRawModes";
        case A::armEmergency: return "armEmergency";
        case A::disarmEmergency: return "disarmEmergency";
        case A::drawEverything: return "drawEverything";
        case A::redraw: return "redraw";
        case A::sendLeave: return "sendLeave";
        case A::sendLastWords: return "sendLastWords";
        case A::putModesBack: return "putModesBack";
        case A::putModesBackNow: return "putModesBackNow";
        case A::stopForSuspend: return "stopForSuspend";
        case A::stopForTerminal: return "stopForTerminal";
        case A::dieBySignal: return "dieBySignal";
        case A::exitTerminalLost: return "exitTerminalLost";
    }
    return "?";
}

// The step as one line: "ours: setRawModes drawEverything", with the signal where one dies by it.
std::string describe(const Step& step) {
    std::string text = std::string(nameOf(step.next)) + ":";
    bool dies = false;
    for (const Action action : step) {
        text += std::string(" ") + nameOf(action);
        dies = dies || action == A::dieBySignal;
    }
    // The signal is shown only when the step dies by it, and after the actions: "restored:
    // dieBySignal 15" where SIGTERM is 15.
    if (dies) text += " " + std::to_string(step.signal);
    return text;
}

constexpr bool fg = true;
constexpr bool bg = false;

struct Row {
    const char* what;
    Owner from;
    Event event;
    std::string expected;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

// The foreground flag comes before the signal here, unlike in Event. With the default signal 0 the
// terminalLost rows still expect SIGHUP, so transition must supply that one itself.
Event happening(K kind, bool foreground, int signal = 0, bool hangUpIgnored = false) {
    return Event{kind, signal, foreground, hangUpIgnored};
}

class OwnershipTable : public testing::TestWithParam<Row> {};

TEST_P(OwnershipTable, Steps) {
    const Row& row = GetParam();
    EXPECT_EQ(describe(transition(row.from, row.event)), row.expected);
}

// Signal numbers depend on the platform, so the expected text is built from the constants.
const std::string sigterm = std::to_string(SIGTERM);
const std::string sighup = std::to_string(SIGHUP);

// The handlers are armed before raw mode is set, so there is no moment in raw mode without them.
// The modes are read in the foreground, because in the background the terminal may carry another
// program's modes.
INSTANTIATE_TEST_SUITE_P(Start, OwnershipTable, testing::Values(
    Row{"taken in the foreground: the modes read there, one frame", Owner::notTaken, happening(K::takeOver, fg),
        "ours: readModes armEmergency setRawModes drawEverything"},
    Row{"started in the background: stops for the terminal, modes unread", Owner::notTaken, happening(K::takeOver, bg),
        "notTaken: stopForTerminal"},
    Row{"killed before taking it: nothing to put back", Owner::notTaken, happening(K::terminate, bg, SIGTERM),
        "restored: dieBySignal " + sigterm},
    Row{"ended before taking it", Owner::notTaken, happening(K::end, fg), "restored:"}));

// On the way out the modes go back first and the handlers are disarmed after. From the background
// the modes are left alone, but a suspend or an end still sends the leave sequence, while a
// terminating signal sends nothing. With SIGHUP ignored, dying by it would not work, so that step
// exits with a status.
INSTANTIATE_TEST_SUITE_P(Ours, OwnershipTable, testing::Values(
    Row{"Ctrl-Z in the foreground", Owner::ours, happening(K::suspend, fg),
        "handedBack: sendLeave putModesBack disarmEmergency stopForSuspend"},
    Row{"Ctrl-Z with the shell already holding the terminal: the reset bytes still go out", Owner::ours,
        happening(K::suspend, bg), "handedBack: sendLeave disarmEmergency stopForSuspend"},
    Row{"resized", Owner::ours, happening(K::resize, fg), "ours: redraw"},
    Row{"continued without a stop of ours (SIGSTOP from outside)", Owner::ours, happening(K::takeOver, fg),
        "ours: setRawModes drawEverything"},
    Row{"continued in the background after a stop from outside", Owner::ours, happening(K::takeOver, bg),
        "background: sendLeave disarmEmergency stopForTerminal"},
    Row{"a terminating signal", Owner::ours, happening(K::terminate, fg, SIGTERM),
        "dying: sendLastWords putModesBackNow disarmEmergency dieBySignal " + sigterm},
    Row{"a terminating signal with the terminal taken from it", Owner::ours, happening(K::terminate, bg, SIGTERM),
        "dying: disarmEmergency dieBySignal " + sigterm},
    Row{"the terminal lost", Owner::ours, happening(K::terminalLost, fg),
        "dying: sendLastWords putModesBackNow disarmEmergency dieBySignal " + sighup},
    Row{"the terminal lost under nohup: a status, not SIGHUP", Owner::ours, happening(K::terminalLost, fg, 0, true),
        "dying: sendLastWords putModesBackNow disarmEmergency exitTerminalLost"},
    Row{"the end", Owner::ours, happening(K::end, fg), "restored: sendLeave putModesBack disarmEmergency"},
    Row{"the end with the terminal taken from it: the reset bytes still go out", Owner::ours, happening(K::end, bg),
        "restored: sendLeave disarmEmergency"}));

// Handing back disarmed the handlers, so a take-over arms them again. It does not read the modes
// again, so those read at the start stay the ones to put back.
INSTANTIATE_TEST_SUITE_P(HandedBack, OwnershipTable, testing::Values(
    Row{"fg: raw mode again, one frame", Owner::handedBack, happening(K::takeOver, fg),
        "ours: armEmergency setRawModes drawEverything"},
    Row{"bg: stops for the terminal", Owner::handedBack, happening(K::takeOver, bg), "background: stopForTerminal"},
    Row{"kill %1: nothing left to put back", Owner::handedBack, happening(K::terminate, bg, SIGTERM),
        "restored: dieBySignal " + sigterm},
    Row{"resized while stopped: drawn at the take-over", Owner::handedBack, happening(K::resize, fg), "handedBack:"},
    Row{"the terminal lost under nohup", Owner::handedBack, happening(K::terminalLost, bg, 0, true),
        "restored: exitTerminalLost"}));

// A suspend here stops at once, because the leave sequence was sent before this state was reached.
INSTANTIATE_TEST_SUITE_P(Background, OwnershipTable, testing::Values(
    Row{"brought to the foreground", Owner::background, happening(K::takeOver, fg),
        "ours: armEmergency setRawModes drawEverything"},
    Row{"continued in the background again", Owner::background, happening(K::takeOver, bg),
        "background: stopForTerminal"},
    Row{"kill -TSTP", Owner::background, happening(K::suspend, bg), "background: stopForSuspend"},
    Row{"killed: the shell's terminal is left alone", Owner::background, happening(K::terminate, bg, SIGTERM),
        "restored: dieBySignal " + sigterm},
    Row{"hung up", Owner::background, happening(K::terminalLost, bg), "restored: dieBySignal " + sighup}));

// From dying nothing more happens, so a second signal cannot cut into the first one's steps. From
// restored a terminating signal still has to kill the process.
INSTANTIATE_TEST_SUITE_P(Final, OwnershipTable, testing::Values(
    Row{"dying: a second signal changes nothing", Owner::dying, happening(K::terminate, fg, SIGTERM), "dying:"},
    Row{"dying: nor does a resize", Owner::dying, happening(K::resize, fg), "dying:"},
    Row{"restored: a signal that came while ending still ends it", Owner::restored,
        happening(K::terminate, fg, SIGTERM), "restored: dieBySignal " + sigterm},
    Row{"restored: ending again does nothing", Owner::restored, happening(K::end, fg), "restored:"}));

// Whatever happens, the terminal never stays in our modes without the crash handlers armed to put
// it back, and nothing is sent or set once the terminal is not ours.
TEST(OwnershipInvariants, HoldForEveryStateAndEvent) {
    // Listed by hand, so a new state or event kind must be added here to be covered. 6 owners, 6
    // kinds and 2 foreground values give 72 steps.
    const Owner owners[] = {Owner::notTaken, Owner::ours,  Owner::handedBack,
                            Owner::background, Owner::dying, Owner::restored};
    const K kinds[] = {K::takeOver, K::suspend, K::resize, K::terminate, K::terminalLost, K::end};
    for (const Owner from : owners) {
        for (const K kind : kinds) {
            for (const bool foreground : {true, false}) {
                const Step step = transition(from, happening(kind, foreground, SIGTERM));
                SCOPED_TRACE(std::string(nameOf(from)) + " -> " + describe(step));
                // Assumes the rule before the step: the handlers are armed in ours and nowhere
                // else. Since the end of the step is checked against the same rule, it holds over
                // any chain of these steps.
                bool armed = from == Owner::ours;
                bool touches = false;
                for (const Action action : step) {
                    if (action == A::armEmergency) armed = true;
                    if (action == A::disarmEmergency) armed = false;
                    // sendLeave does not count as touching, since the tables let it go out from
                    // ours even in the background.
                    touches = touches || action == A::setRawModes || action == A::putModesBack ||
                              action == A::putModesBackNow || action == A::sendLastWords;
                    if (action == A::setRawModes) {
                        EXPECT_TRUE(foreground) << "modes set from the background";
                    }
                }
                // An end from ours disarms and goes to restored, so both sides are false; a
                // suspend that left the handlers armed would fail here.
                EXPECT_EQ(armed, step.next == Owner::ours);
                if (from == Owner::dying || from == Owner::restored) {
                    EXPECT_FALSE(touches) << "the terminal touched after the end";
                }
                // Setting modes from the background normally raises SIGTTOU, which by default
                // stops the process.
                if (!foreground) {
                    EXPECT_FALSE(touches) << "the terminal's modes touched from the background";
                }
            }
        }
    }
}

}  // namespace
}  // namespace mimeon
