/*
 * Tests the signal helpers against the kernel's real behaviour. Signals that may end or stop a
 * process are raised in forked children, and the parent reads the outcome from the wait status.
 * The test of handler installation works in the test process itself and therefore saves and
 * restores the dispositions it changes.
 */
#include "process/signals.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>

namespace mimeon::process {
namespace {

enum class Fate { ends, stops, goesOn };

const char* name(Fate fate) { return fate == Fate::ends ? "ends" : fate == Fate::stops ? "stops" : "goes on"; }

// What `signal` with its default action does to a child that raises it: ends it (by that
// signal), stops it, or lets it go on.
Fate defaultFate(int signal) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // A child inherits ignored signals and the signal mask. Without the reset and the
        // unblocking below, the signal could be dropped or stay pending, and the child would reach
        // _exit(0) and look as if the default let it go on.
        std::signal(signal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(signal);
        _exit(0);
    }
    int status = 0;
    // WUNTRACED makes the call return for a stopped child too; without it the parent would wait
    // for an exit that does not come.
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        // SIGKILL also ends a stopped process; the second wait then collects it, so no child is
        // left over.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return Fate::stops;
    }
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal);
        return Fate::ends;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return Fate::goesOn;
}

TEST(Signals, TheTerminatingAndCrashSignalsAreExactlyThoseWhoseDefaultEndsTheProcess) {
    // Counts, not flags: a signal listed twice, or both as terminating and as a crash, gives 2 and
    // fails the comparison with 1.
    int terminating[NSIG] = {};
    forEachTerminatingSignal([&](int signal) { ++terminating[signal]; });
    for (const int signal : crashSignals) ++terminating[signal];
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (signal > 31 && signal < SIGRTMIN) continue;  // kept by the C library for itself
        SCOPED_TRACE(std::string("SIG") + (sigabbrev_np(signal) ? sigabbrev_np(signal) : std::to_string(signal)));
        // Neither can be caught, so they must be missing from the lists even though SIGKILL does
        // end a process.
        if (signal == SIGKILL || signal == SIGSTOP) {
            EXPECT_EQ(terminating[signal], 0);
            continue;
        }
        const Fate fate = defaultFate(signal);
        EXPECT_EQ(terminating[signal], fate == Fate::ends ? 1 : 0) << "its default action " << name(fate);
    }
    const auto isCrash = [](int signal) {
        return std::find(crashSignals.begin(), crashSignals.end(), signal) != crashSignals.end();
    };
    for (const int signal : namedTerminatingSignals) EXPECT_FALSE(isCrash(signal)) << signal;
}

extern "C" void dieFromTheHandler(int signal) {
    dieBy(signal);
}

// How a child that calls dieBy(signal) ends: from its main flow with a handler set and the signal
// blocked, or from inside that handler, where the signal is blocked too.
TEST(Signals, DieByEndsTheProcessByThatSignalFromTheMainFlowOrItsHandler) {
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN + 2}) {
        for (const bool fromHandler : {false, true}) {
            SCOPED_TRACE(std::to_string(signal) + (fromHandler ? " from its handler" : " from the main flow"));
            const pid_t child = fork();
            if (child == 0) {
                struct sigaction action {};
                action.sa_handler = dieFromTheHandler;
                sigemptyset(&action.sa_mask);
                sigaction(signal, &action, nullptr);
                // raise returns after the handler has run, so with fromHandler set the child is
                // expected to die here and the lines below serve the main flow.
                if (fromHandler) raise(signal);
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, signal);
                // With the signal blocked, raising it would just leave it pending, so dieBy has to
                // get past the mask as well as the handler.
                sigprocmask(SIG_BLOCK, &set, nullptr);
                dieBy(signal);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
    }
}

extern "C" void noteIt(int) {}

TEST(Signals, AHandlerIsSetUnlessTheSignalWasIgnored) {
    struct sigaction action {};
    action.sa_handler = noteIt;
    sigemptyset(&action.sa_mask);
    // Dispositions belong to the whole process, so both are put back at the end for the tests that
    // run after this one.
    struct sigaction saved[2]{};
    sigaction(SIGHUP, nullptr, &saved[0]);
    sigaction(SIGUSR2, nullptr, &saved[1]);

    std::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    std::signal(SIGUSR2, SIG_DFL);
    struct sigaction previous {};
    EXPECT_EQ(handleUnlessIgnored(SIGHUP, action, &previous), Handled::keptIgnored);
    EXPECT_EQ(previous.sa_handler, SIG_IGN);
    EXPECT_EQ(handleUnlessIgnored(SIGUSR2, action, &previous), Handled::installed);
    EXPECT_EQ(previous.sa_handler, SIG_DFL);

    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    // Read back from the kernel, since the return value alone would not show that SIGHUP was left
    // ignored.
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGUSR2, nullptr, &now);
    EXPECT_EQ(now.sa_handler, noteIt);
    // 0 is not a signal that sigaction accepts, which makes it a simple way to the failure result.
    EXPECT_EQ(handleUnlessIgnored(0, action), Handled::failed);

    sigaction(SIGHUP, &saved[0], nullptr);
    sigaction(SIGUSR2, &saved[1], nullptr);
}

}  // namespace
}  // namespace mimeon::process
