// Measures mimeon as a terminal program, on a pseudo-terminal read back through libvterm, side by
// side with an ncurses program drawing the same screens (ncurses_reference), in one run:
//   - bytes written to the terminal for a standard walk through the screens, per transition;
//   - peak resident memory of the process;
//   - start-up until the first full frame (the whole menu and the prompt with the cursor), with
//     the floor: a static program that writes mimeon's first frame and ends (first_frame_floor);
//   - key-to-echo latency (a key written to the pty until its echo shows on the screen), with the
//     floor: the same static program echoing with a blocking read;
//   - the generator's start: `mimeon --count 1`, exec to exit;
//   - CPU time used and context switches while idle at the prompt.
//
// Usage: terminal_bench [--keys N] [--starts N] [--idle SECONDS] [--mimeon PATH]
// (--mimeon: another build of the program, measured in place of this build's, for a side by side
// of two revisions)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_session.h"

namespace {

using mimeon::PtySession;
using mimeon::SessionOptions;
using mimeon::VtermScreen;
using Condition = std::function<bool(const VtermScreen&)>;
using SteadyClock = std::chrono::steady_clock;

// Waiting after a screen is complete, so that its bytes are counted with it.
constexpr std::chrono::milliseconds quiet{200};

std::string mimeonBinary = MIMEON_BINARY;

SessionOptions mimeon() {
    SessionOptions options;
    options.argv = {mimeonBinary};
    return options;
}

// The terminal's description without the switch to the alternate screen and back, for the
// reference (see ncurses_reference.cc): made once, before any measurement, and removed at the end.
class ReferenceDescription {
public:
    ReferenceDescription() {
        char dir[] = "/tmp/terminal_bench.XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::perror("terminal_bench: mkdtemp");
            std::exit(1);
        }
        dir_ = dir;
        const std::string command = "infocmp -x -1 xterm-256color | grep -v -e '^\\s*smcup=' -e '^\\s*rmcup=' > " +
                                    dir_ + "/entry && tic -x -o " + dir_ + " " + dir_ + "/entry 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "terminal_bench: cannot copy the terminal's description (infocmp, tic)\n");
            std::filesystem::remove_all(dir_);
            std::exit(1);
        }
    }
    ~ReferenceDescription() { std::filesystem::remove_all(dir_); }
    ReferenceDescription(const ReferenceDescription&) = delete;
    ReferenceDescription& operator=(const ReferenceDescription&) = delete;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

const ReferenceDescription* referenceDescription = nullptr;

SessionOptions reference() {
    SessionOptions options;
    options.argv = {NCURSES_REFERENCE, GOLDEN_DIR};
    options.environment = {{"TERMINFO", referenceDescription->dir()}};
    return options;
}

std::string trimRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Condition rowIs(int row, std::string text) {
    return [row, text](const VtermScreen& screen) { return trimRight(screen.rowText(row)) == text; };
}

Condition atPrompt(int row, std::string prompt) {
    const int column = static_cast<int>(prompt.size()) + 1;
    return [row, column, prompt = trimRight(prompt)](const VtermScreen& screen) {
        return screen.cursorRow() == row && screen.cursorColumn() == column &&
               trimRight(screen.rowText(row)) == prompt;
    };
}

// The whole menu, its last framed row and its prompt with the cursor after it.
const Condition menuShown = [](const VtermScreen& screen) {
    return atPrompt(12, " Choose. ")(screen) && rowIs(8, " | 5. Quit.                        |")(screen) &&
           rowIs(2, "  ----------=Mimeon v1.0=----------")(screen);
};

[[noreturn]] void giveUp(const PtySession& session, const char* what) {
    std::fprintf(stderr, "terminal_bench: %s did not come\n%s", what, session.screen().screenText().c_str());
    std::exit(1);
}

void await(PtySession& session, const Condition& condition, const char* what) {
    if (!session.waitFor(condition)) giveUp(session, what);
}

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct WalkStep {
    const char* name;
    const char* keys;
    Condition shown;
    bool referenceToo;  // the ncurses reference draws no identity card
};

struct Walk {
    std::vector<std::size_t> bytes;  // per step, then the Quit
    std::optional<mimeon::ExitStatus> status;
    long ownPeakKiB = 0;  // VmHWM at the last screen before Quit
};

// The peak resident memory of the process's own address space so far (VmHWM), in KiB; 0 when
// unknown. Unlike ru_maxrss, it does not count the pages of the process that forked it: the
// kernel adds the size of the address space an exec leaves to ru_maxrss, and after a fork that
// is a copy of the parent's (after a vfork, the parent's own).
long ownPeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(line.find(':') + 1));
    }
    return 0;
}

long ownPeakKiB() { return ownPeakKiB(getpid()); }

// The standard walk, its bytes counted per step: from the keys that start it until its screen is
// complete and the output has been quiet for a while.
Walk walkThrough(SessionOptions options, const std::vector<WalkStep>& steps, bool reference) {
    PtySession session(std::move(options));
    Walk walk;
    std::size_t counted = 0;
    for (const WalkStep& step : steps) {
        if (reference && !step.referenceToo) continue;
        session.send(step.keys);
        await(session, step.shown, step.name);
        session.drain(quiet);
        walk.bytes.push_back(session.bytesReceived() - counted);
        counted = session.bytesReceived();
    }
    walk.ownPeakKiB = ownPeakKiB(session.pid());
    session.send("5\r");
    walk.status = session.waitExit();
    if (!walk.status) giveUp(session, "the end after Quit");
    session.drain(quiet);
    walk.bytes.push_back(session.bytesReceived() - counted);
    return walk;
}

void walk() {
    const std::vector<WalkStep> steps = {
        {"start -> menu", "", menuShown, true},
        {"menu -> About", "2\r", atPrompt(12, " Press enter. "), true},
        {"About -> menu", "\r", menuShown, true},
        {"menu -> Help", "3\r", atPrompt(21, " Press enter. "), true},
        {"Help -> menu", "\r", menuShown, true},
        {"menu -> Disclaimer", "4\r", atPrompt(18, " Press enter. "), true},
        {"Disclaimer -> menu", "\r", menuShown, true},
        {"menu -> identity card", "1\r", atPrompt(12, " Press enter. "), false},
        {"identity card -> menu", "\r", menuShown, false},
    };
    const Walk ours = walkThrough(mimeon(), steps, false);
    const Walk theirs = walkThrough(reference(), steps, true);

    std::printf("Bytes written to the terminal, standard walk (80x25, TERM=xterm-256color):\n");
    std::printf("  %-24s %7s %9s %7s\n", "", "mimeon", "ncurses", "ratio");
    std::size_t total = 0, compared = 0, referenceTotal = 0;
    auto line = [&](const char* name, std::size_t mine, const std::size_t* theirs) {
        total += mine;
        if (theirs == nullptr) {
            std::printf("  %-24s %7zu %9s %7s\n", name, mine, "-", "");
            return;
        }
        compared += mine;
        referenceTotal += *theirs;
        std::printf("  %-24s %7zu %9zu %7.2f\n", name, mine, *theirs, static_cast<double>(mine) / static_cast<double>(*theirs));
    };
    std::size_t r = 0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        line(steps[k].name, ours.bytes[k], steps[k].referenceToo ? &theirs.bytes[r++] : nullptr);
    }
    line("menu -> Quit (to exit)", ours.bytes.back(), &theirs.bytes.back());
    std::printf("  %-24s %7zu %9zu %7.2f\n", "total without the card", compared, referenceTotal,
                static_cast<double>(compared) / static_cast<double>(referenceTotal));
    std::printf("  %-24s %7zu\n", "total", total);
    std::printf("Peak resident memory of the walk, its own (VmHWM at the last screen before Quit) and with the\n"
                "bench's pages at the fork (ru_maxrss; this bench's own peak: %ld KiB), and CPU:\n",
                ownPeakKiB());
    for (const auto& [name, walked] : {std::pair{"mimeon", &ours}, std::pair{"ncurses", &theirs}}) {
        const rusage& usage = walked->status->usage;
        std::printf("  %-8s own %5ld KiB, ru_maxrss %5ld KiB; %.1f ms user, %.1f ms system\n", name,
                    walked->ownPeakKiB, usage.ru_maxrss,
                    usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3,
                    usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3);
    }
    std::printf("\n");
}

// Everything mimeon writes until its first frame is complete.
std::string firstFrameBytes() {
    PtySession session(mimeon());
    await(session, menuShown, "the first frame");
    session.drain(quiet);
    return session.output();
}

// Each start from creating the process on a new pseudo-terminal until the menu is complete on the
// emulated screen. The three programs take turns, so that a change in the machine's load falls on
// all of them alike.
void startUp(int starts, const std::string& frame) {
    SessionOptions floor;
    floor.argv = {FIRST_FRAME_FLOOR, frame};
    struct Program {
        const char* name;
        SessionOptions options;
        std::vector<double> times;
    };
    std::vector<Program> programs = {{"mimeon", mimeon(), {}}, {"ncurses", reference(), {}}, {"floor", floor, {}}};
    for (int i = 0; i < starts; ++i) {
        for (Program& program : programs) {
            const auto begin = SteadyClock::now();
            PtySession session(program.options);
            await(session, menuShown, "the first frame");
            program.times.push_back(ms(SteadyClock::now() - begin));
        }
    }
    const double theirs = percentile(programs[1].times, 0.5);
    std::printf("Start-up to the first full frame, %d starts each, in turns:\n", starts);
    for (const Program& program : programs) {
        const double median = percentile(program.times, 0.5);
        std::printf("  %-8s median %.2f ms (%.2fx ncurses), min %.2f ms, max %.2f ms\n", program.name, median,
                    median / theirs, percentile(program.times, 0.0), percentile(program.times, 1.0));
    }
    std::printf("\n");
}

// A digit, then Backspace, over and over: every key changes the cell at (12, 10). The programs
// take turns key by key.
void echoLatency(int keys, const std::string& frame) {
    SessionOptions floor;
    floor.argv = {FIRST_FRAME_FLOOR, frame, "echo"};
    PtySession ours(mimeon()), theirs(reference()), floorSession(floor);
    struct Program {
        const char* name;
        PtySession& session;
        std::vector<double> typed, erased, all;
    };
    Program programs[] = {
        {"mimeon", ours, {}, {}, {}}, {"ncurses", theirs, {}, {}, {}}, {"floor", floorSession, {}, {}, {}}};
    for (Program& program : programs) await(program.session, menuShown, "the menu");
    for (int i = 0; i < keys; ++i) {
        const bool digit = i % 2 == 0;
        for (Program& program : programs) {
            const auto begin = SteadyClock::now();
            program.session.send(digit ? "7" : "\x7f");
            await(program.session,
                  [digit](const VtermScreen& screen) {
                      return screen.cell(12, 10).glyph() == (digit ? U'7' : U' ') &&
                             screen.cursorColumn() == (digit ? 11 : 10);
                  },
                  "the echo");
            const double took = ms(SteadyClock::now() - begin);
            (digit ? program.typed : program.erased).push_back(took);
            program.all.push_back(took);
        }
    }
    std::printf("Key to echo on the screen, %d keys each, in turns:\n", keys);
    const double theirsMedian = percentile(programs[1].all, 0.5), theirsP99 = percentile(programs[1].all, 0.99);
    for (const Program& program : programs) {
        std::printf("  %-8s all        median %.3f ms (%.2fx ncurses), p99 %.3f ms (%.2fx), max %.3f ms\n",
                    program.name, percentile(program.all, 0.5), percentile(program.all, 0.5) / theirsMedian,
                    percentile(program.all, 0.99), percentile(program.all, 0.99) / theirsP99,
                    percentile(program.all, 1.0));
        std::printf("  %-8s digit      median %.3f ms, p99 %.3f ms\n", "", percentile(program.typed, 0.5),
                    percentile(program.typed, 0.99));
        std::printf("  %-8s Backspace  median %.3f ms, p99 %.3f ms\n", "", percentile(program.erased, 0.5),
                    percentile(program.erased, 0.99));
    }
    std::printf("\n");
}

// The generator's start: `mimeon --count 1 > /dev/null`, from posix_spawn until the child is reaped.
void generatorStart(int starts) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = mimeonBinary, count = "--count", one = "1";
    char* argv[] = {program.data(), count.data(), one.data(), nullptr};
    std::vector<double> times;
    long peakKiB = 0;
    for (int i = 0; i < starts; ++i) {
        const auto begin = SteadyClock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            std::fprintf(stderr, "terminal_bench: cannot start %s\n", program.c_str());
            std::exit(1);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        times.push_back(ms(SteadyClock::now() - begin));
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "terminal_bench: mimeon --count 1 failed\n");
            std::exit(1);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::printf("The generator, mimeon --count 1 > /dev/null, exec to exit, %d starts: median %.2f ms, min %.2f ms, "
                "max %.2f ms; peak resident memory %ld KiB\n\n",
                starts, percentile(times, 0.5), percentile(times, 0.0), percentile(times, 1.0), peakKiB);
}

struct ProcessTimes {
    double cpuMs = 0;
    long switches = 0;
};

ProcessTimes processTimes(pid_t pid) {
    ProcessTimes times;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses: state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> field((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
    if (field.size() > 12) {
        const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        times.cpuMs = (std::stod(field[11]) + std::stod(field[12])) * tick;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
            times.switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return times;
}

void idle(int seconds) {
    PtySession session(mimeon());
    await(session, menuShown, "the menu");
    session.drain(quiet);
    const ProcessTimes before = processTimes(session.pid());
    const std::size_t bytesBefore = session.bytesReceived();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    session.drain(std::chrono::milliseconds(0));
    const ProcessTimes after = processTimes(session.pid());
    std::printf("Idle at the prompt for %d s: CPU %.0f ms, context switches %ld, bytes written %zu\n", seconds,
                after.cpuMs - before.cpuMs, after.switches - before.switches, session.bytesReceived() - bytesBefore);
}

}  // namespace

int main(int argc, char** argv) {
    int keys = 500, starts = 20, idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--mimeon") {
            mimeonBinary = argv[i + 1];
            continue;
        }
        const int value = std::atoi(argv[i + 1]);
        if (option == "--keys") keys = std::max(2, value);
        if (option == "--starts") starts = std::max(1, value);
        if (option == "--idle") idleSeconds = std::max(1, value);
    }
    std::printf("mimeon on a pseudo-terminal: %s\n\n", mimeonBinary.c_str());
    const ReferenceDescription description;
    referenceDescription = &description;
    walk();
    const std::string frame = firstFrameBytes();
    startUp(starts, frame);
    echoLatency(keys, frame);
    generatorStart(starts);
    idle(idleSeconds);
    return 0;
}
