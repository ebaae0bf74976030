#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/record.h"

namespace mimeon::cli {

enum class ColorWhen { never, always, automatic };

// Everything the command line can ask for.
struct Options {
    std::uint64_t count = 1;
    std::string format = "csv";
    std::vector<generator::Field> fields{generator::allFields.begin(), generator::allFields.end()};
    bool fieldsGiven = false;
    std::optional<std::uint64_t> seed;  // from the operating system's random source when absent
    std::uint64_t start = 0;
    std::uint64_t shardIndex = 1;  // 1 to shardCount
    std::uint64_t shardCount = 1;
    unsigned threads = 0;  // 0: one per core
    bool unique = false;
    bool stats = false;
    bool header = true;
    bool crlf = false;
    ColorWhen color = ColorWhen::automatic;
    bool quiet = false;
    std::string output;  // empty: standard output
    std::string table = "people";
    bool tableGiven = false;
    bool replace = false;
    bool help = false;
    bool version = false;
};

// One command-line option: its long name, an optional one-letter name, the name of its value
// for --help (empty if it takes none; in brackets if the value is optional), the help text, and
// what it does to the options. apply() gives an error message, or an empty text when all is well.
struct OptionSpec {
    std::string_view name;
    char letter;
    std::string_view value;
    std::string_view help;
    std::string (*apply)(Options& options, std::optional<std::string_view> value);
};

std::span<const OptionSpec> optionTable();

// The options of argv[1] onwards; on a mistake, a one-line message of what is wrong.
struct Parsed {
    Options options;
    std::string error;
};
Parsed parseOptions(std::span<const char* const> arguments);

// Number parsing shared by the option handlers (and fuzzed): a whole decimal number with an
// optional decimal exponent ("1000000", "1e6"), or hexadecimal with 0x. Nothing else, nothing
// above 2^64 - 1.
std::optional<std::uint64_t> parseCount(std::string_view text);

}  // namespace mimeon::cli
