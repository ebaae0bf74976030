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
#include "cli/text.h"
#include "generator/request.h"
#include "process/cores.h"
#include "server/server.h"

namespace mimeon::cli {

namespace {

using generator::quoted;

constexpr std::chrono::seconds graceOnStop{5};

struct ServeOption {
    std::string_view name;
    std::string_view value;  // empty: a flag
    std::string_view help;
};
constexpr ServeOption serveOptions[] = {
    {"listen", "ADDR:PORT", "listen there (default 127.0.0.1:8080)"},
    {"threads", "N", "serve and draw on N threads (default: one per core)"},
    {"cors", "ORIGIN", "let pages of ORIGIN (* for any) read the API"},
    {"log", "", "a line for each request on standard output"},
    {"page", "DIR", "the page's folder (default: the one installed)"},
    {"timeout", "SECONDS", "close a connection idle this long (default 10)"},
    {"max-connections", "N", "connections open at once, in all (default 1024)"},
    {"max-per-client", "N", "connections open at once from one address (128)"},
    {"help", "", "print this help and exit"},
};

std::string serveHelp() {
    std::string text =
        "Usage: mimeon serve [OPTION]...\n"
        "Serve the page, the people API (GET /api/, in the shape of the Random User\n"
        "Generator API's responses) and the command line's output (GET /v1/people?count=\n"
        "&seed=&format=... with the long options as parameters) over HTTP, until SIGTERM\n"
        "or SIGINT, which let responses in flight end for up to 5 seconds.\n"
        "\n";
    for (const ServeOption& option : serveOptions) {
        std::string left = cat({"      --", option.name});
        if (!option.value.empty()) left.append("=").append(option.value);
        appendOptionLine(text, left, option.help);
    }
    text +=
        "\n"
        "Exit status: 0 when stopped by a signal, 1 if it cannot serve (the address is\n"
        "taken, the page's folder cannot be read), 2 on a bad option or value.\n";
    return text;
}

int usage(const std::string& message) {
    const std::string line = cat({"mimeon serve: ", message, ". Try 'mimeon serve --help'.\n"});
    std::fwrite(line.data(), 1, line.size(), stderr);
    return statusUsage;
}

std::optional<unsigned> whole(std::string_view text, unsigned low, unsigned high) {
    const auto n = generator::parseCount(text);
    if (!n || *n < low || *n > high) return std::nullopt;
    return static_cast<unsigned>(*n);
}

// The folder installed beside the program: PREFIX/share/mimeon/page for PREFIX/bin/mimeon.
std::optional<std::string> installedPage() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const auto folder = program.parent_path().parent_path() / "share" / "mimeon" / "page";
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder.string();
}

// Descriptors enough for every connection allowed: the soft limit raised as far as the hard.
void raiseDescriptorLimit(unsigned connections) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, connections + 64);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int runServe(int argc, const char* const* argv) {
    server::ServerOptions options;
    options.threads = process::usableCores();
    options.drawSeed = systemSeed;
    bool log = false;
    bool pageGiven = false;
    const std::span args(argv + 1, static_cast<std::size_t>(argc - 1));
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (!arg.starts_with("--")) return usage(cat({"unexpected argument ", generator::quoted(arg)}));
        arg.remove_prefix(2);
        std::optional<std::string_view> value;
        if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        const ServeOption* option = nullptr;
        for (const ServeOption& o : serveOptions) {
            if (o.name == arg) option = &o;
        }
        if (!option) return usage(cat({"unknown option ", generator::quoted(cat({"--", arg}))}));
        if (option->value.empty() && value) return usage(cat({"option ", generator::quoted(cat({"--", arg})), " takes no value"}));
        if (!option->value.empty() && !value) {
            if (i + 1 == args.size()) return usage(cat({"option '--", arg, "' needs a value"}));
            value = args[++i];
        }
        const std::string_view name = option->name;
        const auto number = [&](unsigned low, unsigned high, unsigned& into) {
            const auto n = whole(*value, low, high);
            if (!n) return cat({"--", name, ": ", generator::quoted(*value), " is not a whole number from ", std::to_string(low), " to ", std::to_string(high)});
            into = *n;
            return std::string();
        };
        std::string problem;
        if (name == "help") {
            const std::string text = serveHelp();
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? statusOk : statusFailed;
        } else if (name == "listen") {
            if (!server::parseListen(*value)) problem = cat({"--listen: ", generator::quoted(*value), " is not ADDR:PORT (127.0.0.1:8080, [::1]:8080)"});
            options.listen = std::string(*value);
        } else if (name == "threads") {
            problem = number(1, 1024, options.threads);
        } else if (name == "cors") {
            if (value->empty() || value->find_first_of("\r\n") != std::string_view::npos) {
                problem = cat({"--cors: ", generator::quoted(*value), " is not an origin (https://example.org, or *)"});
            }
            options.cors = std::string(*value);
        } else if (name == "log") {
            log = true;
        } else if (name == "page") {
            options.page = std::string(*value);
            pageGiven = true;
        } else if (name == "timeout") {
            problem = number(1, 3600, options.timeoutSeconds);
        } else if (name == "max-connections") {
            problem = number(1, 100000, options.maxConnections);
        } else if (name == "max-per-client") {
            problem = number(1, 100000, options.maxPerClient);
        }
        if (!problem.empty()) return usage(problem);
    }
    if (!pageGiven) options.page = installedPage();

    std::mutex printing;
    const auto say = [&printing](std::string_view text) {
        const std::lock_guard lock(printing);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    if (log) options.log = say;
    raiseDescriptorLimit(options.maxConnections);

    // The stop signals are taken here, by sigwait, never by a handler: blocked before the
    // server's threads start, so that they inherit the mask and none of them is interrupted.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    try {
        server::Server server(options);
        say(cat({"mimeon: serving http://", server.address(), "/ ",
                 options.page ? cat({"(the page from ", generator::quoted(*options.page), ", the API at /api/ and /v1/people)"})
                              : std::string("(no page folder: the API at /api/ and /v1/people)")}));
        int signal = 0;
        while (sigwait(&stops, &signal) != 0) {
        }
        server.stopAccepting();
        server.waitIdle(graceOnStop);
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
