/*
 * Turns the arguments of `mimeon serve` into server::ServerOptions, runs a server::Server with
 * them and waits for signals until one stops it. The table serveOptions feeds both the parser and
 * the help text, while a callback in runServe checks the values and stores them. Once the server
 * is built, the calling thread only handles signals: SIGHUP reloads, SIGTERM or SIGINT leads to
 * the drain and the end. Order matters here: the descriptor limit is raised and the signals are
 * blocked before the server is constructed, and the old mask comes back only after it is
 * destroyed.
 */
#include "cli/serve.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/text.h"
#include "generator/request.h"
#include "process/cores.h"
#include "server/server.h"

namespace mimeon::cli {

namespace {

using generator::quoted;

// The options of `mimeon serve`, parsed by the command line's parser and laid out in its help
// as the command line's are. Each is the operator's: a client sets only a run's options, in a
// request (server/people.h says which).
constexpr OptionNames serveOptions[] = {
    {"listen", 0, "ADDR:PORT", "listen there (default 127.0.0.1:8080)"},
    {"host", 0, "NAME", "answer requests for the host NAME too (repeatable)"},
    {"threads", 'j', "N", "serve and draw on N threads (default: see below)"},
    {"cors", 0, "ORIGIN", "let pages of ORIGIN (* for any) read the API"},
    {"log", 0, "", "a line for each request on standard output"},
    {"page", 0, "DIR", "the page's folder (default: the one installed)"},
    {"data", 0, "NAME=DIR", "offer the data set of folder DIR as data=NAME"},
    {"timeout", 0, "SECONDS", "close a connection idle this long (default 10)"},
    {"header-timeout", 0, "SECONDS", "a request's head must all come within this (10)"},
    {"min-rate", 0, "BYTES", "cut a client reading fewer bytes a second (1024)"},
    {"drain", 0, "SECONDS", "on a stop, let responses end for this long (5)"},
    {"max-connections", 0, "N", "connections open at once, in all (default 1024)"},
    {"max-per-client", 0, "N", "connections open at once from one address (128)"},
    {"help", 'h', "", "show this help and exit"},
};

// The default thread count: one per core up to this many (bench/README.md, "The server's
// threads").
constexpr unsigned defaultThreads = 4;

// The defaults quoted here and in serveOptions are plain text, not derived from the code: a change
// to defaultThreads or to the initial drainSeconds must be made in the wording too.
std::string serveHelp() {
    std::string text =
        "Usage: mimeon serve [OPTION]...\n"
        "Serve the page, the people API (GET /api/, in the shape of the Random User\n"
        "Generator API's responses) and the command line's output (GET /v1/people?count=\n"
        "&seed=&format=... with the long options as parameters) over HTTP. SIGHUP reads\n"
        "the page and the data sets again; SIGTERM or SIGINT stops, letting responses in\n"
        "flight end for up to --drain seconds, and a second one stops at once.\n"
        "\n";
    text += optionLines(serveOptions);
    text +=
        "\n"
        "data= of a request names one of us (the default), card and the NAMEs of --data,\n"
        "each folder read whole at the start (and on SIGHUP); a client never names a\n"
        "folder. --data and --host may be given more than once. A request's Host must\n"
        "be an address the server listens on, localhost (on a loopback address) or a\n"
        "--host NAME. The default --threads is the number of cores, at most 4.\n"
        "\n"
        "Exit status: 0 when stopped by a signal, 1 if it cannot serve (the address is\n"
        "taken, the page's folder or a data set cannot be read), 2 on a bad option or\n"
        "value.\n";
    return text;
}

// Gives the exit status as well as printing, so that a caller can return its result directly.
int usage(const std::string& message) {
    const std::string line = cat({"mimeon serve: ", message, ". Try 'mimeon serve --help'.\n"});
    std::fwrite(line.data(), 1, line.size(), stderr);
    return statusUsage;
}

// Both bounds are inclusive. The range is checked on the parsed count before the cast, so
// narrowing to unsigned cannot change the value.
std::optional<unsigned> whole(std::string_view text, unsigned low, unsigned high) {
    const auto n = generator::parseCount(text);
    if (!n || *n < low || *n > high) return std::nullopt;
    return static_cast<unsigned>(*n);
}

// The folder installed beside the program: PREFIX/share/mimeon/page for PREFIX/bin/mimeon.
std::optional<std::string> installedPage() {
    // The link names the real executable, so starting the program through a symbolic link
    // elsewhere still finds its own page. The first parent_path() drops the program's name and the
    // second its folder: /usr/local/bin/mimeon gives /usr/local/share/mimeon/page.
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const auto folder = program.parent_path().parent_path() / "share" / "mimeon" / "page";
    // Having no such folder is not an error: the server then runs with the API alone.
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder.string();
}

// Descriptors enough for every connection allowed: the soft limit raised as far as the hard.
void raiseDescriptorLimit(unsigned connections) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // The 64 on top leave room for descriptors that are not client connections. For 1024
    // connections 1088 are wanted; a hard limit of 1050 would cut that to 1050.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, connections + 64);
    // The limit is only ever raised: a soft limit already high enough stays as it is.
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

// argc must be at least 1, since argv[0] is skipped and the rest is counted as argc - 1.
int runServe(int argc, const char* const* argv) {
    server::ServerOptions options;
    // Two usable cores give 2 threads, sixteen give 4; --threads may go beyond this, up to 1024.
    options.threads = std::min(defaultThreads, process::usableCores());
    options.drawSeed = systemSeed;
    bool log = false;
    bool pageGiven = false;
    bool help = false;
    unsigned drainSeconds = 5;
    const std::string problem =
        parseArguments(std::span(argv + 1, static_cast<std::size_t>(argc - 1)), serveOptions,
                       [&](std::size_t index, std::optional<std::string_view> value) -> std::string {
                           // Options are told apart by name, not by index, so the table's rows can
                           // be reordered. A new row needs its own branch below, or it is accepted
                           // without effect.
                           const std::string_view name = serveOptions[index].name;
                           // Leaves `into` untouched on a bad value and gives the message; an
                           // empty string means the value was stored. For --threads 0 the message
                           // names the range 1 to 1024.
                           const auto number = [&](unsigned low, unsigned high, unsigned& into) {
                               const auto n = whole(*value, low, high);
                               if (!n) {
                                   return cat({"--", name, ": ", quoted(*value), " is not a whole number from ", std::to_string(low),
                                               " to ", std::to_string(high)});
                               }
                               into = *n;
                               return std::string();
                           };
                           if (name == "help") {
                               help = true;
                           } else if (name == "listen") {
                               // Checked while parsing, so that a malformed address ends as a
                               // usage error rather than as a server that failed to start.
                               if (!server::parseListen(*value)) {
                                   return cat({"--listen: ", quoted(*value), " is not ADDR:PORT (127.0.0.1:8080, [::1]:8080)"});
                               }
                               options.listen = std::string(*value);
                           } else if (name == "host") {
                               // A bare name is wanted: the colon refuses example.org:8080, the
                               // slash a whole URL, and the brackets an IPv6 literal.
                               if (value->empty() || value->find_first_of(" \t\r\n:/[]@") != std::string_view::npos) {
                                   return cat({"--host: ", quoted(*value), " is not a host name (mimeon.example.org)"});
                               }
                               options.hosts.emplace_back(*value);
                           } else if (name == "threads") {
                               return number(1, 1024, options.threads);
                           } else if (name == "cors") {
                               // A line break cannot stand inside an HTTP header value, which is
                               // how an origin is sent.
                               if (value->empty() || value->find_first_of("\r\n") != std::string_view::npos) {
                                   return cat({"--cors: ", quoted(*value), " is not an origin (https://example.org, or *)"});
                               }
                               options.cors = std::string(*value);
                           } else if (name == "log") {
                               log = true;
                           } else if (name == "page") {
                               options.page = std::string(*value);
                               pageGiven = true;
                           } else if (name == "data") {
                               server::NamedFolder folder;
                               // The text returned is the error, empty on success; `folder` is
                               // added only then, and repeated options add up.
                               if (std::string wrong = server::parseNamedFolder(*value, folder); !wrong.empty()) return wrong;
                               options.data.push_back(std::move(folder));
                           } else if (name == "timeout") {
                               return number(1, 3600, options.timeoutSeconds);
                           } else if (name == "header-timeout") {
                               return number(1, 3600, options.headerSeconds);
                           } else if (name == "min-rate") {
                               return number(1, 1u << 30, options.minRate);
                           } else if (name == "drain") {
                               // Unlike the other numbers this one may be 0, which makes the drain
                               // loop end without a pause.
                               return number(0, 3600, drainSeconds);
                           } else if (name == "max-connections") {
                               return number(1, 100000, options.maxConnections);
                           } else if (name == "max-per-client") {
                               return number(1, 100000, options.maxPerClient);
                           }
                           return {};
                       });
    // Tested before help, so a reported problem wins even when --help was seen.
    if (!problem.empty()) return usage(problem);
    if (help) {
        const std::string text = serveHelp();
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Buffered output may fail only when flushed, so a full disk shows here and gives the
        // failure status.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? statusOk : statusFailed;
    }
    if (!pageGiven) options.page = installedPage();

    // Declared outside the try block because options.log refers to it: it must outlive the server.
    std::mutex printing;
    const auto say = [&printing](std::string_view text) {
        // Held over text, line break and flush, so lines from different threads do not mix.
        const std::lock_guard lock(printing);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    if (log) options.log = say;
    raiseDescriptorLimit(options.maxConnections);

    // The signals are taken here, by sigwait, never by a handler: blocked before the server's
    // threads start, so that they inherit the mask and none of them is interrupted.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigset_t before;
    // The former mask is kept in `before` and restored on both the normal and the ServerError
    // path.
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    try {
        server::Server server(options);
        // Printed only once the constructor has succeeded, and with or without --log.
        say(cat({"mimeon: serving http://", server.address(), "/ ",
                 options.page ? cat({"(the page from ", generator::quoted(*options.page), ", the API at /api/ and /v1/people)"})
                              : std::string("(no page folder: the API at /api/ and /v1/people)")}));
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) continue;
            if (signal != SIGHUP) break;
            bool ok = false;
            // The reload's text is printed whatever its outcome, and serving goes on. A stop
            // signal arriving meanwhile stays pending until the next sigwait.
            say(cat({"mimeon: ", server.reload(ok)}));
        }
        // The drain: no new connection, responses in flight end, for up to --drain seconds or
        // until a second stop signal.
        server.stopAccepting();
        // A steady clock keeps the limit right when the system's time is changed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(drainSeconds);
        bool again = false;
        // Asks without waiting whether the server is idle; the 20 ms pause below sets the pace,
        // about 50 looks a second.
        while (!again && !server.waitIdle(std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < end) {
            const timespec pause{0, 20'000'000};
            // Doubles as the pause and the watch for a second stop. A timeout gives -1 and a
            // SIGHUP is taken without a reload; neither ends the drain.
            const int signal = sigtimedwait(&signals, nullptr, &pause);
            again = signal == SIGTERM || signal == SIGINT;
        }
        // Reached whether the server fell idle, the time ran out or a second signal came.
        server.stop();
    } catch (const server::ServerError& error) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        const std::string line = cat({"mimeon serve: ", error.what(), "\n"});
        std::fwrite(line.data(), 1, line.size(), stderr);
        return statusFailed;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return statusOk;
}

}  // namespace mimeon::cli
