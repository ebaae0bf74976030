#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/request.h"

namespace mimeon::cli {

// Everything the command line can ask for: a run of the generator, and what only the command
// line itself does.
struct Options {
    generator::RunRequest request;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// One command-line option: its long name, an optional one-letter name, the name of its value
// for --help (empty if it takes none; in brackets if the value is optional) and the help text.
// The run's options are the generator's own (generator::requestOptions()), set through it; the
// others set the command line's.
struct OptionSpec {
    std::string_view name;
    char letter;
    std::string_view value;
    std::string_view help;
    std::string (*apply)(Options& options, std::optional<std::string_view> value);  // null for a run option
};

std::span<const OptionSpec> optionTable();

// The options of argv[1] onwards; on a mistake, a one-line message of what is wrong. Short
// options may be bundled as GNU tools take them: -qn2 is -q -n 2.
struct Parsed {
    Options options;
    std::string error;
};
Parsed parseOptions(std::span<const char* const> arguments);

using generator::parseCount;

// What a parser knows of an option of any command's table: its long name, an optional letter,
// the name of its value (empty for a flag; in brackets if optional) and its help text.
struct OptionNames {
    std::string_view name;
    char letter;
    std::string_view value;
    std::string_view help;
};
std::vector<OptionNames> namesOf(std::span<const OptionSpec> table);

// Parses `arguments` as GNU tools do by the options of `table` (--name=VALUE, --name VALUE,
// bundled letters -qn2), calling `apply` with each option's index in the table and its value, and
// `operand` with each argument that is no option ("-" is one; after "--" every argument is one),
// wherever it stands; the one-line message of the first mistake, its own or a callback's, or an
// empty text. Without `operand`, an operand is a mistake. Every command (mimeon, mimeon serve,
// mimeon mask, mimeon fill) parses with it, so that values are taken alike.
using ApplyOption = std::function<std::string(std::size_t index, std::optional<std::string_view> value)>;
using TakeOperand = std::function<std::string(std::string_view operand)>;
std::string parseArguments(std::span<const char* const> arguments, std::span<const OptionNames> table, const ApplyOption& apply,
                           const TakeOperand& operand = {});

// The options' lines of a --help: "  -n, --count=N          write N records ...", the help from
// column 25; a help of several lines ("\n" between them) has the later ones in that column too.
std::string optionLines(std::span<const OptionNames> table);

}  // namespace mimeon::cli
