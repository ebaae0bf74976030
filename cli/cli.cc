#include "cli/cli.h"

#include <sched.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/options.h"
#include "cli/progress.h"
#include "cli/stop_policy.h"
#include "cli/text.h"
#include "generator/format.h"
#include "generator/output/fd_sink.h"
#include "generator/output/output_file.h"
#include "generator/output/sqlite_sink.h"
#include "generator/generator.h"
#include "generator/run.h"
#include "generator/sink.h"
#include "generator/unique_space.h"

#ifndef MIMEON_VERSION
#define MIMEON_VERSION "unknown"
#endif

namespace mimeon::cli {

namespace {

namespace gen = mimeon::generator;

void print(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

int usageError(const std::string& message) {
    print(stderr, cat({"mimeon: ", message, ". Try 'mimeon --help'.\n"}));
    return statusUsage;
}

std::string fieldList(const std::vector<gen::Field>& fields) {
    std::string list;
    for (gen::Field f : fields) list.append(list.empty() ? "" : ",").append(gen::fieldName(f));
    return list;
}

std::string helpText() {
    std::string text =
        "Usage: mimeon [OPTION]...\n"
        "Make up plausible identities (name, street address, city with state and ZIP code, phone,\n"
        "date of birth) in bulk, written to standard output.\n"
        "With no arguments at all, mimeon is the interactive program on the terminal.\n"
        "\n";
    for (const OptionSpec& entry : optionTable()) {
        std::string left = entry.letter ? std::string("  -") + entry.letter + ", " : std::string("      ");
        left.append("--").append(entry.name);
        if (!entry.value.empty()) left.append(entry.value.front() == '[' ? "" : "=").append(entry.value);
        if (left.size() < 24) left.append(24 - left.size(), ' ');
        else left += "  ";
        text.append(left).append(entry.help).append("\n");
    }
    text += "\nFormats:\n";
    for (const auto& f : gen::formats()) {
        std::string left = cat({"  ", f.name});
        left.append(left.size() < 10 ? 10 - left.size() : 1, ' ');
        text.append(left).append(f.summary).append("\n");
    }
    const gen::UniqueSpace all(gen::allFields);
    text.append("\nFields: ").append(fieldList({gen::allFields.begin(), gen::allFields.end()}));
    text.append(
        "\n"
        "  street_address is \"2150 Ninth Ave.\", phone \"(216) 602-7231\" and birth_date \"1970-04-26\".\n"
        "  The phone's middle group and last group are printed as drawn: 99 and 999 occur as such.\n"
        "\n"
        "The output is a function of the seed, the record numbers and the options alone: the same\n"
        "bytes on every run, machine, thread count and shard split, and within major version 1.\n");
    text.append(cat({"With --unique, all fields allow ", gen::decimalText(all.size()),
                     " distinct records (--stats gives the number for the fields chosen).\n"}));
    text.append(
        "\n"
        "Exit status: 0 when all was written (or the reader closed the pipe), 1 on a write error,\n"
        "2 on a bad option or value (nothing written).\n");
    return text;
}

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

// The cores this process may run on (taskset, a container's CPU set), at least one.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1U, std::thread::hardware_concurrency());
}

int generate(const Options& options) {
    const gen::FormatEntry* entry = gen::findFormat(options.format);
    if (options.fieldsGiven && !entry->takesFields) return usageError(cat({"--fields does not apply to --format ", options.format}));
    const bool sqlite = options.format == "sqlite";
    if (options.tableGiven && !sqlite && options.format != "sql") return usageError("--table applies to --format sql and sqlite only");
    if (options.replace && !sqlite) return usageError("--replace applies to --format sqlite only (--output always replaces the file whole)");
    if (sqlite && options.output.empty()) return usageError("--format sqlite needs --output FILE");

    const std::uint64_t maxIndex = std::numeric_limits<std::uint64_t>::max();
    if (options.count > 0 && options.start > maxIndex - (options.count - 1)) {
        return usageError(cat({"--start ", std::to_string(options.start), " with --count ", std::to_string(options.count),
                               " goes past record 18446744073709551615"}));
    }
    std::optional<gen::UniqueSpace> space;
    if (options.unique || options.stats) space.emplace(options.fields);
    if (options.stats) {
        print(stdout, cat({"fields: ", fieldList(options.fields), "\ndistinct_records: ", gen::decimalText(space->size()), "\n"}));
        return std::fflush(stdout) == 0 ? statusOk : statusFailed;
    }
    if (options.unique && static_cast<gen::uint128>(options.start) + options.count > space->size()) {
        return usageError(cat({"--unique: records ", std::to_string(options.start), " to ",
                               gen::decimalText(static_cast<gen::uint128>(options.start) + options.count - 1),
                               " ask for more than the ", gen::decimalText(space->size()),
                               " distinct records of the fields ", fieldList(options.fields)}));
    }

    gen::FormatOptions formatOptions;
    formatOptions.fields = options.fields;
    formatOptions.header = options.header;
    formatOptions.crlf = options.crlf;
    formatOptions.table = options.table;
    formatOptions.color = options.color == ColorWhen::always || (options.color == ColorWhen::automatic && options.output.empty() && ::isatty(STDOUT_FILENO));
    const std::unique_ptr<gen::Format> format = entry->make(formatOptions);

    const std::uint64_t seed = options.seed ? *options.seed : systemSeed();
    const gen::Generator generator = options.unique ? gen::Generator(seed, *space) : gen::Generator(seed);

    const gen::Slice slice = gen::shardSlice(options.count, options.shardIndex, options.shardCount);
    gen::RunPlan plan;
    plan.first = options.start;
    plan.count = options.count;
    plan.from = slice.from;
    plan.to = slice.to;
    plan.writeBegin = options.shardIndex == 1;
    plan.writeEnd = options.shardIndex == options.shardCount;
    plan.threads = options.threads != 0 ? options.threads : usableCores();

    std::optional<ProgressLine> progress;
    // Only where it cannot mix with the data: stderr a terminal, and the data in a file or not on
    // that terminal too.
    const bool dataOnTerminal = options.output.empty() && ::isatty(STDOUT_FILENO);
    if (!options.quiet && ::isatty(STDERR_FILENO) && !dataOnTerminal) progress.emplace(STDERR_FILENO, slice.to - slice.from);
    try {
        // Opened before any record is drawn: a path that cannot be written costs nothing.
        std::unique_ptr<gen::Sink> output;
        if (sqlite) {
            output = std::make_unique<gen::SqliteSink>(options.output, formatOptions, options.replace);
        } else if (!options.output.empty()) {
            output = std::make_unique<gen::FileSink>(options.output);
        } else {
            output = std::make_unique<gen::StdoutSink>();
        }
        gen::Sink& sink = *output;
        gen::runPlan(generator, *format, sink, plan, [&](std::uint64_t done) {
            if (progress) progress->update(done);
        });
    } catch (const gen::StopRequested& stop) {
        endByStop(stop);
    } catch (const gen::OutputClosed&) {
        return statusOk;  // the reader has all it wanted
    } catch (const gen::WriteError& error) {
        if (progress) progress->clear();
        print(stderr, cat({"mimeon: ", error.what(), "\n"}));
        return statusFailed;
    }
    return statusOk;
}

}  // namespace

int runCli(int argc, const char* const* argv) {
    installStopPolicy();
    const Parsed parsed = parseOptions(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (!parsed.error.empty()) return usageError(parsed.error);
    const Options& options = parsed.options;
    if (options.help) {
        print(stdout, helpText());
        return std::fflush(stdout) == 0 ? statusOk : statusFailed;
    }
    if (options.version) {
        print(stdout, "mimeon " MIMEON_VERSION "\n");
        return std::fflush(stdout) == 0 ? statusOk : statusFailed;
    }
    try {
        return generate(options);
    } catch (const std::exception& failure) {
        print(stderr, cat({"mimeon: ", failure.what(), "\n"}));
        return statusFailed;
    }
}

}  // namespace mimeon::cli
