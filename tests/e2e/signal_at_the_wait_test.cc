// A signal that comes just as the program goes into its wait for a key, after its last look at
// the signals noted so far and before the system call that waits: it is handled at once, not
// when the next key comes.
//
// The moment is made exactly with ptrace: the program is stopped on entering the system call it
// waits for a key with (a read of the terminal, or a poll), the call is skipped and the program
// put back just before it, the signal is sent and handed over there, and the program left to go
// on into the call. A program that checks its signals and then blocks in read() without anything
// to cut that read short waits on there for a key.

#include <signal.h>
#include <unistd.h>

#if defined(__linux__) && defined(__x86_64__)
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace mimeon::e2e {
namespace {

// The registers and the system calls' numbers are those of x86-64.
#if defined(__linux__) && defined(__x86_64__)

constexpr int syscallStop = SIGTRAP | 0x80;  // with PTRACE_O_TRACESYSGOOD

std::string fdTarget(pid_t pid, unsigned long long fd) {
    char link[256];
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
}

// A system call that waits for a key: a read of the terminal, or any wait on several files.
bool waitsForAKey(pid_t pid, const user_regs_struct& regs) {
    switch (regs.orig_rax) {
        case SYS_read: {
            const std::string file = fdTarget(pid, regs.rdi);
            return file == "/dev/tty" || file.starts_with("/dev/pts/");
        }
        case SYS_poll:
        case SYS_ppoll:
        case SYS_select:
        case SYS_pselect6:
        case SYS_epoll_wait:
        case SYS_epoll_pwait:
        case SYS_restart_syscall: return true;
        default: return false;
    }
}

// The program, traced, stopped just before the system call with which it waits for a key.
class JustBeforeTheWait {
public:
    explicit JustBeforeTheWait(pid_t pid) : pid_(pid) {}

    // Stops the program at its next wait for a key (the one it is in is begun again when it is
    // interrupted) and puts it back before the system call's instruction, the call not made.
    // False, with `why`, when that could not be done.
    bool stop(std::string& why) {
        if (ptrace(PTRACE_SEIZE, pid_, nullptr, PTRACE_O_TRACESYSGOOD) != 0) return fail(why, "PTRACE_SEIZE");
        traced_ = true;
        int status = 0;
        if (ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) != 0 || !next(status)) return fail(why, "PTRACE_INTERRUPT");
        for (int calls = 0; calls < 100000; ++calls) {
            if (!toSystemCall(0, why)) return false;
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) return fail(why, "syscall info");
            if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
            user_regs_struct regs{};
            if (ptrace(PTRACE_GETREGS, pid_, nullptr, &regs) != 0) return fail(why, "PTRACE_GETREGS");
            if (!waitsForAKey(pid_, regs)) continue;
            wait_ = regs;
            // The call skipped, then the program put back on its instruction (two bytes).
            regs.orig_rax = static_cast<unsigned long long>(-1);
            if (ptrace(PTRACE_SETREGS, pid_, nullptr, &regs) != 0) return fail(why, "PTRACE_SETREGS");
            if (ptrace(PTRACE_SYSCALL, pid_, nullptr, 0) != 0 || !next(status) || WSTOPSIG(status) != syscallStop) {
                return fail(why, "skipping the call");
            }
            regs = wait_;
            regs.rip -= 2;
            regs.rax = wait_.orig_rax;
            regs.orig_rax = static_cast<unsigned long long>(-1);
            if (ptrace(PTRACE_SETREGS, pid_, nullptr, &regs) != 0) return fail(why, "PTRACE_SETREGS");
            return true;
        }
        why = "no wait for a key";
        return false;
    }

    // Once the signal has been sent: the program takes it where it stands, then goes into the
    // wait's system call again, untraced from there on.
    bool go(int signal, std::string& why) {
        int status = 0;
        // Leaving the stop, the program finds the signal pending.
        if (ptrace(PTRACE_SYSCALL, pid_, nullptr, 0) != 0 || !next(status)) return fail(why, "resuming");
        if (WSTOPSIG(status) != signal || status >> 16 != 0) {
            why = "stopped by " + std::to_string(WSTOPSIG(status)) + " before the signal";
            return false;
        }
        int deliver = signal;
        for (int calls = 0; calls < 100000; ++calls) {
            if (!toSystemCall(deliver, why)) return false;
            deliver = 0;
            user_regs_struct regs{};
            if (ptrace(PTRACE_GETREGS, pid_, nullptr, &regs) != 0) return fail(why, "PTRACE_GETREGS");
            if (regs.rip == wait_.rip && regs.orig_rax == wait_.orig_rax) {  // the wait, begun
                detach();
                return true;
            }
        }
        why = "the program did not go back into its wait";
        return false;
    }

    ~JustBeforeTheWait() { detach(); }
    JustBeforeTheWait(const JustBeforeTheWait&) = delete;
    JustBeforeTheWait& operator=(const JustBeforeTheWait&) = delete;

private:
    // On to the next stop at a system call's entry or exit, `deliver` handed over first and any
    // signal that stops the program on the way passed on.
    bool toSystemCall(int deliver, std::string& why) {
        for (;;) {
            int status = 0;
            if (ptrace(PTRACE_SYSCALL, pid_, nullptr, deliver) != 0 || !next(status)) return fail(why, "PTRACE_SYSCALL");
            if (WSTOPSIG(status) == syscallStop) return true;
            deliver = status >> 16 == 0 ? WSTOPSIG(status) : 0;  // a signal, not a ptrace event
        }
    }
    bool next(int& status) {
        // Only this process's own stops of the program: its end is the session's to reap.
        if (waitpid(pid_, &status, __WALL) != pid_ || !WIFSTOPPED(status)) {
            traced_ = false;
            return false;
        }
        return true;
    }
    bool fail(std::string& why, const char* what) {
        why = std::string(what) + ": " + std::strerror(errno);
        return false;
    }
    void detach() {
        if (traced_) ptrace(PTRACE_DETACH, pid_, nullptr, 0);
        traced_ = false;
    }

    pid_t pid_;
    bool traced_ = false;
    user_regs_struct wait_{};
};

// The notice for a window too small, on a window of that size.
bool showsNoticeAt(const VtermScreen& screen, int rows, int columns) {
    if (screen.rows() != rows || screen.columns() != columns) return false;
    for (int row = 1; row <= rows; ++row) {
        if (screen.rowText(row).find("Terminal too small") != std::string::npos) return true;
    }
    return false;
}

struct Arrival {
    const char* name;
    int signal;  // SIGWINCH: the window made smaller
    friend void PrintTo(const Arrival& value, std::ostream* out) { *out << '"' << value.name << '"'; }
};

class SignalAtTheWait : public ::testing::TestWithParam<Arrival> {};

TEST_P(SignalAtTheWait, IsHandledAtOnceNotAtTheNextKey) {
    const Arrival& arrival = GetParam();
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    session.send("12");
    WAIT_FOR(session, menuWithReply("12"));

    std::string why;
    JustBeforeTheWait wait(session.pid());
    if (!wait.stop(why)) GTEST_SKIP() << "cannot trace the program: " << why;
    if (arrival.signal == SIGWINCH) {
        session.resize(20, 60);  // the kernel tells the program by SIGWINCH
    } else {
        session.signal(arrival.signal);
    }
    ASSERT_TRUE(wait.go(arrival.signal, why)) << why;

    constexpr std::chrono::milliseconds promptly{5000};
    if (arrival.signal == SIGWINCH) {
        // Drawn with no key typed.
        ASSERT_TRUE(session.waitFor([](const VtermScreen& screen) { return showsNoticeAt(screen, 20, 60); }, promptly))
            << dump(session.screen());
        session.resize(25, 80);
        WAIT_FOR(session, menuWithReply("12"));
        session.send("\x7f\x7f" "5\r");
        WAIT_EXIT(session, status);
        EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
    } else {
        const std::optional<ExitStatus> status = session.waitExit(promptly);
        ASSERT_TRUE(status.has_value()) << "still running\n" << dump(session.screen());
        EXPECT_TRUE(status->signaled() && status->signal() == arrival.signal) << status->describe();
        expectTerminalHandedBack(session);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheWait,
                         ::testing::Values(Arrival{"Resize", SIGWINCH}, Arrival{"Term", SIGTERM},
                                           Arrival{"Interrupt", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace mimeon::e2e
