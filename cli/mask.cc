/*
 * Carries out one `mimeon mask` command, from its arguments to its exit status. parse() fills an
 * Arguments, and runMask() then picks one mode: help, a new key file, suggested rules or masking.
 * Masking checks its options, loads key and rules, opens the input and, unless --format was given,
 * guesses the format from a peeked head; the data then goes to the SQLite copier or through the
 * stream masker into a sink. Wrong usage comes back as a status, while most failures of files and
 * data are thrown and become a message and a status in runMask().
 */
#include "cli/mask.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/stop_policy.h"
#include "cli/text.h"
#include "generator/output/fd_sink.h"
#include "generator/output/output_file.h"
#include "generator/request.h"
#include "mask/error.h"
#include "mask/key.h"
#include "mask/peeked_input.h"
#include "mask/rules.h"
#include "mask/sqlite_copy.h"
#include "mask/stream.h"
#include "mask/suggest.h"
#include "mask/table_masker.h"
#include "process/cores.h"

namespace mimeon::cli {

namespace {

namespace gen = mimeon::generator;

// parse() picks an option's slot by these names, and a name with a value that it does not test for
// lands in --threads, so a new option needs its own branch there. An empty third field makes a
// flag; otherwise parseArguments() insists on a value.
constexpr OptionNames maskOptions[] = {
    {"key-file", 0, "KEY", "the secret key (at least 32 bytes, mode 0600)"},
    {"rules", 0, "RULES", "the rules file: what each column becomes"},
    {"output", 'o', "OUTPUT", "write there (atomically) instead of standard output"},
    {"format", 0, "FORMAT", "csv, tsv, ndjson, pg_dump, sqlite (default: guessed)"},
    {"table", 0, "NAME", "the table of a CSV, TSV or NDJSON input (its file's)"},
    {"strict", 0, "", "refuse columns that look personal and have no rule"},
    {"threads", 0, "N", "mask on N threads (default: one per core); same bytes"},
    {"new-key", 0, "FILE", "make a new key file (mode 0600) and exit"},
    {"suggest", 0, "INPUT", "write a starting rules file for INPUT and exit"},
    {"help", 0, "", "print this help and exit"},
};

// The option and field lists are built from maskOptions and mask::kinds() and so follow those
// tables; the usage lines and the rules syntax are written out here and have to be changed by
// hand.
std::string maskHelp() {
    std::string text =
        "Usage: mimeon mask --key-file KEY --rules RULES [INPUT] [-o OUTPUT]\n"
        "       mimeon mask --new-key FILE\n"
        "       mimeon mask --suggest INPUT\n"
        "Replace the personal columns of real data (CSV, TSV, NDJSON, a plain pg_dump,\n"
        "an SQLite file) with made-up people: the same real value gives the same fake\n"
        "under the same key, so joins survive; every byte outside the masked cells is\n"
        "kept. Standard input and output by default (an SQLite file needs INPUT and -o).\n"
        "\n";
    text += optionLines(maskOptions);
    text +=
        "\n"
        "A rules line is TABLE.COLUMN, then a field, null or keep, then options:\n"
        "  key=NAME (a join key: the same value gives the same fake wherever NAME is\n"
        "  declared), person (the column keys the row's person), unique, filter=state,\n"
        "  filter=sex (the fake person shares the row's real state or sex).\n";
    std::vector<std::string_view> names;
    for (const mask::KindInfo& kind : mask::kinds()) names.push_back(kind.name);
    text.append(wrapped("Fields: ", names, ", ", 2)).append("\n");
    text +=
        "Exit status: 0 when all was written, 1 on a read or write error, 2 on a bad\n"
        "option, key, rules file or input value (no output file is written).\n";
    return text;
}

// The line is joined first and written by one call, so it stays whole if another thread writes to
// stderr as well.
void say(const std::string& line) {
    const std::string text = cat({"mimeon mask: ", line, "\n"});
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int usage(const std::string& message) {
    say(cat({message, ". Try 'mimeon mask --help'."}));
    return statusUsage;
}

// An unset member means the option was not given. Option values are never empty text, because
// parse() refuses that, but an empty operand does reach `input`.
struct Arguments {
    std::optional<std::string> keyFile, rules, output, format, table, newKey, suggest, input, threads;
    bool strict = false, help = false;
};

std::string parse(int argc, const char* const* argv, Arguments& a) {
    const auto apply = [&](std::size_t index, std::optional<std::string_view> value) -> std::string {
        const std::string_view n = maskOptions[index].name;
        if (n == "strict") a.strict = true;
        if (n == "help") a.help = true;
        // Only flags get past here without a value, since no value name in maskOptions is in
        // brackets.
        if (!value) return {};
        if (value->empty()) return cat({"option '--", n, "' needs a value"});
        std::optional<std::string>* slot = n == "key-file"  ? &a.keyFile
                                           : n == "rules"   ? &a.rules
                                           : n == "output"  ? &a.output
                                           : n == "format"  ? &a.format
                                           : n == "table"   ? &a.table
                                           : n == "new-key" ? &a.newKey
                                           : n == "suggest" ? &a.suggest
                                                            : &a.threads;
        // A repeated option with a value is a mistake rather than the last one winning; repeated
        // flags do no harm.
        if (*slot) return cat({"--", n, " given twice"});
        *slot = std::string(*value);
        return {};
    };
    const auto operand = [&](std::string_view input) -> std::string {
        if (a.input) return cat({"more than one input: ", *a.input, " and ", input});
        a.input = std::string(input);
        return {};
    };
    // argv[0], the command's name, is skipped. argc must be at least 1: with 0 the cast would turn
    // -1 into a huge length.
    return parseArguments(std::span(argv + 1, static_cast<std::size_t>(argc - 1)), maskOptions, apply, operand);
}

// Reads the whole file into memory; `what` only names the file's role in messages. The descriptor
// is closed before each throw after the open, as nothing else owns it.
std::string readSmallFile(const std::string& path, const char* what) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw mask::MaskError(cat({"cannot open ", what, " '", path, "': ", std::strerror(errno)}));
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close() may change errno before the message is built.
            const int error = errno;
            ::close(fd);
            throw mask::MaskError(cat({"cannot read ", what, " '", path, "': ", std::strerror(error)}));
        }
        if (n == 0) break;
        text.append(block, static_cast<std::size_t>(n));
        // Checked after each block, so at most 64 KiB beyond the limit is ever held. A file of
        // exactly 16 MiB passes.
        if (text.size() > (std::size_t{16} << 20)) {
            ::close(fd);
            throw mask::MaskError(cat({what, " '", path, "' is larger than 16 MiB"}));
        }
    }
    ::close(fd);
    return text;
}

// No path and "-" both mean standard input; callers recognise that case by comparing the result
// with STDIN_FILENO.
int openInput(const std::optional<std::string>& path) {
    if (!path || *path == "-") return STDIN_FILENO;
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw mask::MaskError(cat({"cannot open '", *path, "': ", std::strerror(errno)}));
    return fd;
}

// The output may not be the input: writing it would destroy what is being read.
void refuseSameFile(int inputFd, const std::optional<std::string>& output) {
    if (!output) return;
    struct stat in {};
    struct stat out {};
    // An output that does not exist yet fails stat() and so cannot be the input.
    if (::fstat(inputFd, &in) != 0 || ::stat(output->c_str(), &out) != 0) return;
    // Device and inode are compared, not paths, so `data.csv` and `./data.csv`, or a link to it,
    // count as the same file. Only regular files are refused: reading and writing one terminal is
    // allowed.
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino && S_ISREG(in.st_mode)) {
        throw mask::MaskError(cat({"the output '", *output, "' is the input; write the masked copy elsewhere"}));
    }
}

int suggest(const std::string& path) {
    const int fd = openInput(path);
    mask::FdInput raw(fd, path == "-" ? "standard input" : cat({"'", path, "'"}));
    mask::PeekedInput input(raw);
    const mask::Format format = mask::detectFormat(input.head(), path);
    const std::string rules = mask::suggestRules(format, input, mask::tableFromPath(path == "-" ? "stdin" : path));
    if (fd != STDIN_FILENO) ::close(fd);
    std::fwrite(rules.data(), 1, rules.size(), stdout);
    // stdout is buffered, so a failed write may show only at the flush.
    if (std::fflush(stdout) != 0) {
        say(cat({"cannot write to standard output: ", std::strerror(errno)}));
        return statusFailed;
    }
    // Goes to standard error, so it does not end up in a rules file made by redirecting standard
    // output.
    say("these rules are only a suggestion: read them and the columns they leave out before masking with them");
    return statusOk;
}

// Option mistakes that need no file are reported before any file is opened. The function shares
// its name with the namespace `mask`, but lookup before `::` ignores functions, so `mask::` still
// means the namespace.
int mask(const Arguments& a) {
    if (!a.keyFile) return usage("--key-file KEY is needed (mimeon mask --new-key KEY makes one)");
    if (!a.rules) return usage("--rules RULES is needed (mimeon mask --suggest INPUT writes a start)");
    std::optional<mask::Format> format;
    // The assignment inside the condition keeps a recognised format; an unknown name leaves it
    // empty and is refused. Without --format it stays empty until the input's head can be
    // examined.
    if (a.format && !(format = mask::formatFromName(*a.format)))
        return usage(cat({"--format: '", *a.format, "' is not csv, tsv, ndjson, pg_dump or sqlite"}));
    unsigned threads = process::usableCores();
    if (a.threads) {
        const auto n = gen::parseCount(*a.threads);
        if (!n || *n < 1 || *n > 1024) return usage(cat({"--threads: '", *a.threads, "' is not a number from 1 to 1024"}));
        threads = static_cast<unsigned>(*n);
    }
    const mask::Key key = mask::Key::fromFile(*a.keyFile);
    const mask::Rules rules = mask::parseRules(readSmallFile(*a.rules, "rules file"), *a.rules);
    const int fd = openInput(a.input);
    // Has to come before the sink or the SQLite copy is started, while the input is still
    // untouched.
    refuseSameFile(fd, a.output);
    const bool fromStdin = fd == STDIN_FILENO;
    mask::FdInput raw(fd, fromStdin ? "standard input" : cat({"'", *a.input, "'"}));
    mask::PeekedInput input(raw);
    if (!format) format = mask::detectFormat(input.head(), fromStdin ? "" : *a.input);
    mask::StreamOptions options;
    // --table wins; otherwise the name is "stdin" or is derived from the input's path.
    options.table = a.table ? *a.table : fromStdin ? "stdin" : mask::tableFromPath(*a.input);
    options.strict = a.strict;
    options.threads = threads;
    options.notice = [](const std::string& line) { say(line); };
    mask::MaskContext context(key, rules);
    // Tested only now because the format may have been guessed. This branch passes on paths, not
    // `input`, so both sides must be named files.
    if (*format == mask::Format::sqlite) {
        if (fromStdin || !a.output)
            return usage("an SQLite database is masked from a file into a file: give INPUT and -o OUTPUT");
        installStopPolicy();
        mask::maskSqlite(*a.input, *a.output, context, options);
        return statusOk;
    }
    // Opened before anything is read past the first block: a path that cannot be written costs nothing.
    std::unique_ptr<gen::Sink> output;
    if (a.output) {
        installStopPolicy();
        output = std::make_unique<gen::FileSink>(*a.output);
    } else {
        output = std::make_unique<gen::StdoutSink>();
    }
    try {
        mask::maskStream(*format, input, *output, context, options);
    } catch (...) {
        // Runs for every exception, including a requested stop, so the sink is told to give up its
        // output before runMask() chooses the status.
        output->abandon();
        throw;
    }
    return statusOk;
}

}  // namespace

int runMask(int argc, const char* const* argv) {
    Arguments a;
    if (const std::string problem = parse(argc, argv, a); !problem.empty()) return usage(problem);
    try {
        // Help wins over --new-key, and that over --suggest: `--help --new-key k` prints help and
        // makes no key. A parse error comes before all of them.
        if (a.help) {
            const std::string text = maskHelp();
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? statusOk : statusFailed;
        }
        if (a.newKey) {
            mask::writeNewKey(*a.newKey);
            return statusOk;
        }
        if (a.suggest) return suggest(*a.suggest);
        return mask(a);
    } catch (const gen::StopRequested& stop) {
        endByStop(stop);
    } catch (const gen::OutputClosed&) {
        return statusOk;
    } catch (const mask::MaskError& refused) {
        // An input that cannot be opened, or a rules file that cannot be read, also throws
        // MaskError and so ends with statusUsage.
        say(refused.what());
        return statusUsage;
    } catch (const std::exception& failed) {  // reading or writing failed (mask::ReadError, gen::WriteError)
        say(failed.what());
        return statusFailed;
    }
}

}  // namespace mimeon::cli
