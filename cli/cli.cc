/*
 * Runs the program's command line: the first argument either hands the rest to the serve, mask or
 * fill command, or everything is read as options of the generator. For the generator, the options
 * become a run request, binding turns that into a run or a problem, and the run's bytes are pulled
 * into a sink while a progress line may follow along on standard error. Problems found before the
 * output is opened end with the usage status, failures after that with the failed one. SIGPIPE is
 * ignored ahead of all output, so a reader that leaves is met as an exception or a write error and
 * not as a signal.
 */
#include "cli/cli.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/mask.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/fill.h"
#include "cli/serve.h"
#include "cli/stop_policy.h"
#include "cli/text.h"
#include "dataset/us_data.h"
#include "generator/bind.h"
#include "generator/format.h"
#include "generator/output/stop_cleanup.h"
#include "generator/output/sink_for.h"
#include "generator/generator.h"
#include "generator/run.h"
#include "generator/request.h"
#include "generator/sink.h"
#include "generator/unique_space.h"
#include "process/cores.h"

#ifndef MIMEON_VERSION
// Must stay a string literal, here and when the build defines it: versionText joins it to the
// literals beside it at compile time.
#define MIMEON_VERSION "unknown"
#endif

namespace mimeon::cli {

namespace {

namespace gen = mimeon::generator;

void print(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

// Hands back the usage status so that a caller can report and leave in one return statement.
int usageError(const std::string& message) {
    print(stderr, cat({"mimeon: ", message, ". Try 'mimeon --help'.\n"}));
    return statusUsage;
}

// Text for standard output that must all get there (help, version, counts): a write that fails
// is said in one line.
int printAll(const std::string& text) {
    // print does not look at fwrite's result. The stream remembers an error, though, so the ferror
    // test below finds a failure during this write as well as the flush finds one in the last
    // buffered bytes.
    print(stdout, text);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return statusOk;
    const int error = errno;
    print(stderr, cat({"mimeon: cannot write to standard output: ", std::strerror(error), "\n"}));
    return statusFailed;
}

// The option, format and field lists are built from the tables the program itself uses, so an
// entry added there shows up here; the prose around them is fixed text and has to be kept in step
// by hand.
std::string helpText() {
    std::string text =
        "Usage: mimeon [OPTION]...\n"
        "Make up plausible identities (name, street address, city with state and ZIP\n"
        "code, phone, date of birth) in bulk, written to standard output.\n"
        "With no arguments at all, mimeon is the interactive program on the terminal.\n"
        "'mimeon serve' serves the page and the people over HTTP: mimeon serve --help.\n"
        "'mimeon mask' puts made-up people in place of real ones: mimeon mask --help.\n"
        "'mimeon fill' fills a whole test database from its schema: mimeon fill --help.\n"
        "\n";
    text += optionLines(namesOf(optionTable()));
    text += "\nFormats:\n";
    for (const auto& f : gen::formats()) {
        std::string left = cat({"  ", f.name});
        // Pads the name to a column of 10, or adds a single space when it is already that wide: "
        // csv" has 5 characters and gets 5 spaces, while a name of 8 letters or more gets one.
        left.append(left.size() < 10 ? 10 - left.size() : 1, ' ');
        text.append(left).append(f.summary).append("\n");
    }
    std::vector<std::string_view> names;
    for (const auto& field : gen::fieldTable()) names.push_back(field.name);
    text.append("\n").append(wrapped("Fields: ", names, ",", 8));
    std::vector<std::string_view> defaults;
    for (gen::Field field : gen::defaultFields) defaults.push_back(gen::fieldName(field));
    text.append(wrapped("Default fields: ", defaults, ",", 8));
    // Counts the distinct records of the default fields, for the --unique sentence further down.
    const gen::UniqueSpace all(gen::defaultFields);
    text.append(
        "  street_address is \"2150 Ninth Ave.\", phone \"(216) 602-7231\" and birth_date\n"
        "  \"1970-04-26\". The phone's middle and last groups are printed as drawn: 99 and\n"
        "  999 occur as such. id is the record number, uuid a version 4 UUID, email\n"
        "  \"bill.harris4821@example.net\" (only at example.com, example.net and\n"
        "  example.org, reserved for examples), username \"bharris4821\", and age the\n"
        "  whole years at --as-of (by default at the data set's date; the card's is\n"
        "  2025-01-01). For a data set's people (us, the default, or a folder), id\n"
        "  counts from 1 and id, uuid, email and username are each distinct in every\n"
        "  run of any seed (the number in email and username, up to ten digits, is a\n"
        "  keyed permutation of the record number), and sql and sqlite declare them\n"
        "  PRIMARY KEY and UNIQUE; --unique is for the other columns. With --data card\n"
        "  id is the record number from 0 and the number is drawn, as in 1.0.\n"
        "\n"
        "People come from the national data set (--data us) unless --data says\n"
        "otherwise; --format card shows the card's tables, so it alone draws from them.\n"
        "--data card gives mimeon 1.0's default output byte for byte.\n"
        "\n"
        "The output is a function of the seed, the record numbers and the options alone:\n"
        "the same bytes on every run, machine, thread count and shard split, within\n"
        "major version 2 and the data set's version (--version). A shard of csv, tsv,\n"
        "json or sql is a slice of the whole output (shards put together in order give\n"
        "it); --standalone makes each shard a file of its own.\n");
    text.append(cat({"With --data card --unique, the default fields allow ", gen::decimalText(all.size()),
                     "\ndistinct records (--stats gives the number for the data set and fields\nchosen).\n"}));
    text.append(
        "\n"
        "Data sets (--data):\n"
        "  card    the card's tables: the interactive program's names and 47 cities\n"
        "  us      the national data set: names by sex and year of birth, places by\n"
        "          population, with sex, county, latitude, longitude and time_zone\n"
        "  DIR     a folder of first_names.csv, last_names.csv, places.csv and\n"
        "          streets.csv (examples/people is one)\n"
        "\n"
        "Examples:\n"
        "  mimeon --data us -n 1e6 --seed 42 -o people.csv   the same million every run\n"
        "  mimeon --data us -n 5 --sex F --state ca --fields first_name,city,phone\n"
        "  mimeon --data us -n 1e5 -f sql --table users | psql mydb\n"
        "  mimeon --data card -n 3 -f card          the card, as the interactive program\n"
        "  mimeon --data ./mine -n 10 -f ndjson     people from a folder of your own\n"
        "\n"
        "Exit status: 0 when all was written (or the reader closed the pipe), 1 on a\n"
        "write error, 2 on a bad option or value (nothing written).\n");
    return text;
}

// Carries out one generator run, or only prints its statistics, and gives the exit status.
// Exceptions it does not name, such as systemSeed's, pass through to runCli, which reports them.
int generate(const Options& options) {
    gen::RunRequest request = options.request;
    // The seed is settled before binding, so that the run is bound to one definite seed. With
    // --stats no records are made, so none is drawn from the system.
    if (!request.seed && !request.stats) request.seed = systemSeed();
    const gen::Bound bound = gen::bind(request);
    if (bound.problem) return usageError(bound.problem.message);
    if (request.stats) return printAll(bound.run->statsText());
    // True only when the data itself goes to a terminal; it picks the run's destination and also
    // rules out the progress line.
    const bool toTerminal = !request.output && ::isatty(STDOUT_FILENO);
    const std::uint64_t records = bound.run->records();

    // Made before the output is opened, the run draws nothing yet.
    std::optional<gen::WorkerPool> pool;
    // With one worker no pool is made and the host gets a null pointer. The host keeps only a
    // pointer to the pool, so the pool is declared before the run and, locals being destroyed in
    // reverse order, outlives it.
    if (const unsigned workers = gen::workersFor(*bound.run, process::usableCores()); workers > 1) pool.emplace(workers);
    gen::RunHost host{pool ? &*pool : nullptr};
    if (toTerminal) host.output = gen::Destination::terminal;
    gen::Run run(bound.run, host);
    std::optional<ProgressLine> progress;
    // Only where it cannot mix with the data: stderr a terminal, and the data in a file or not on
    // that terminal too.
    if (!options.quiet && ::isatty(STDERR_FILENO) && !toTerminal) progress.emplace(STDERR_FILENO, records);
    // Two levels of try: the inner one abandons the sink on whatever is thrown and throws it on,
    // the outer one then turns the exception's type into an exit status. The sink is therefore
    // given up before any status is chosen.
    try {
        // A file written in place of standard output leaves a temporary or an open transaction
        // that a signal must not leave behind: only then is there anything to handle.
        if (request.output) installStopPolicy();
        const std::unique_ptr<gen::Sink> output = gen::sinkFor(*bound.run);
        gen::Sink& sink = *output;
        try {
            // The progress line is updated after the write, so it does not move ahead of bytes the
            // sink has yet to take.
            gen::pullAll(run, [&](std::string_view bytes) {
                sink.write(bytes);
                if (progress) progress->update(run.recordsDone());
            });
            // Belongs inside the inner try: a failure while finishing must lead to abandon just as
            // a failed write does.
            sink.finish();
        } catch (...) {
            sink.abandon();
            throw;
        }
    } catch (const gen::StopRequested& stop) {
        endByStop(stop);
    } catch (const gen::OutputClosed&) {
        return statusOk;  // the reader has all it wanted
    } catch (const gen::WriteError& error) {
        // Clears the progress line first, as the message goes to the same terminal.
        if (progress) progress->clear();
        print(stderr, cat({"mimeon: ", error.what(), "\n"}));
        return statusFailed;
    }
    return statusOk;
}

}  // namespace

// getrandom may give fewer bytes than asked for or be interrupted by a signal, so the loop goes on
// from the bytes it has until all 8 are filled. Any value can come out, zero included; failure is
// an exception and never a special seed.
std::uint64_t systemSeed() {
    std::uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    std::size_t got = 0;
    while (got < sizeof seed) {
        const ssize_t n = ::getrandom(bytes + got, sizeof seed - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random seed from the operating system");
        }
        got += static_cast<std::size_t>(n);
    }
    return seed;
}


namespace {

// The program's version, and the version of the data set that --data us draws from: the output
// is promised to stay the same per data-set version.
std::string versionText() {
    std::string text = "mimeon " MIMEON_VERSION "\n";
    // Without the built-in data set the text is the program's version line alone.
    if (dataset::UsData::builtInPresent()) {
        const dataset::UsData& us = dataset::UsData::builtIn();
        const dataset::CivilDate day = us.referenceDate();
        char date[16];
        // A date such as 2025-01-01 takes 10 characters and the terminating null; snprintf cuts
        // anything longer than the buffer.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
        text += cat({"data set us: ", us.version(), " (ages counted from ", date, " unless --as-of)\n"});
    }
    return text;
}

}  // namespace

int runCli(int argc, const char* const* argv) {
    // A command counts only as the very first argument; anywhere later the word is left to the
    // option parser.
    if (argc > 1 && std::string_view(argv[1]) == "serve") {
        // The server takes its stop signals itself.
        std::signal(SIGPIPE, SIG_IGN);
        // Shifted by one, so the command's own name stands where a program's name would and its
        // options again start at index 1.
        return runServe(argc - 1, argv + 1);
    }
    if (argc > 1 && std::string_view(argv[1]) == "mask") {
        std::signal(SIGPIPE, SIG_IGN);
        return runMask(argc - 1, argv + 1);
    }
    if (argc > 1 && std::string_view(argv[1]) == "fill") {
        std::signal(SIGPIPE, SIG_IGN);
        return runFill(argc - 1, argv + 1);
    }
    // A reader that goes away shows as EPIPE, which ends a run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    // Needs argc of at least 1, or the length would wrap round to a huge number.
    const Parsed parsed = parseOptions(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
    // A bad option wins over --help and --version, and --help wins over --version.
    if (!parsed.error.empty()) return usageError(parsed.error);
    const Options& options = parsed.options;
    if (options.help) return printAll(helpText());
    if (options.version) return printAll(versionText());
    try {
        return generate(options);
    } catch (const std::exception& failure) {
        print(stderr, cat({"mimeon: ", failure.what(), "\n"}));
        return statusFailed;
    }
}

}  // namespace mimeon::cli
