/*
 * Turns command lines into settings, and option tables into help text. parseArguments() matches
 * arguments against a table and hands each option's index and value to a callback, so it needs no
 * knowledge of what an option does. parseOptions() uses it to fill Options from a table that joins
 * the generator's options to the command line's own. Errors travel back as text, empty on success;
 * the first one ends parsing, and options applied before it stay applied.
 */
#include "cli/options.h"

#include <vector>

#include "cli/text.h"
#include "generator/message_text.h"

namespace mimeon::cli {

namespace {

using generator::quoted;

// The member is a template argument, so each instance is a plain function that fits the
// OptionSpec::apply pointer. The value can be ignored: these entries have no value name, and
// parseArguments() refuses a value for them.
template <bool Options::*flag>
std::string setFlag(Options& o, std::optional<std::string_view>) {
    o.*flag = true;
    return {};
}

// The command line's own options, listed after the run's.
constexpr OptionSpec ownOptions[] = {
    {"quiet", 'q', "", "no progress line on standard error", setFlag<&Options::quiet>},
    {"help", 'h', "", "show this help and exit", setFlag<&Options::help>},
    {"version", 'V', "", "show the version and exit", setFlag<&Options::version>},
};

// A null `apply` marks a run option and sends it to generator::setRequestOption(). Lookup keeps
// the last match, so an own option would hide a run option of the same name or letter.
std::vector<OptionSpec> allOptions() {
    std::vector<OptionSpec> all;
    for (const auto& o : generator::requestOptions()) all.push_back({o.name, o.letter, o.value, o.help, nullptr});
    for (const auto& o : ownOptions) all.push_back(o);
    return all;
}

// True only for a required value. One in brackets is accepted as --name=VALUE alone: the next
// argument is never taken for it, nor the rest of a bundle.
bool takesValue(const OptionNames& entry) { return !entry.value.empty() && entry.value.front() != '['; }

std::string apply(const OptionSpec& entry, Options& options, std::optional<std::string_view> value) {
    if (entry.apply) return entry.apply(options, value);
    return generator::setRequestOption(options.request, entry.name, value);
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned span stays valid. The
// entries hold string views, so the text they point to must live as long.
std::span<const OptionSpec> optionTable() {
    static const std::vector<OptionSpec> table = allOptions();
    return table;
}

// Keeps the table's order and length; parseOptions() relies on this to use an index into the names
// as one into the specs.
std::vector<OptionNames> namesOf(std::span<const OptionSpec> table) {
    std::vector<OptionNames> names;
    for (const OptionSpec& s : table) names.push_back({s.name, s.letter, s.value, s.help});
    return names;
}

std::string optionLines(std::span<const OptionNames> table) {
    std::string text;
    for (const OptionNames& entry : table) {
        // Both forms are six characters wide, so the long names line up.
        std::string left = entry.letter ? std::string("  -") + entry.letter + ", " : std::string("      ");
        left.append("--").append(entry.name);
        if (!entry.value.empty()) left.append(entry.value.front() == '[' ? "" : "=").append(entry.value);
        // "  -n, --count=N" has 15 characters and gets 9 spaces. A left part of 24 or more gets
        // two spaces instead, and its help starts further right.
        if (left.size() < 24) left.append(24 - left.size(), ' ');
        else left += "  ";
        text.append(left);
        for (std::string_view help = entry.help;;) {
            const std::size_t end = help.find('\n');
            text.append(help.substr(0, end)).append("\n");
            if (end == std::string_view::npos) break;
            text.append(24, ' ');
            help.remove_prefix(end + 1);
        }
    }
    return text;
}

Parsed parseOptions(std::span<const char* const> arguments) {
    Parsed parsed;
    const auto specs = optionTable();
    const std::vector<OptionNames> names = namesOf(specs);
    parsed.error = parseArguments(arguments, names, [&](std::size_t index, std::optional<std::string_view> value) {
        return apply(specs[index], parsed.options, value);
    });
    return parsed;
}

std::string parseArguments(std::span<const char* const> arguments, std::span<const OptionNames> specs, const ApplyOption& apply,
                           const TakeOperand& operand) {
    const auto index = [&](const OptionNames* entry) { return static_cast<std::size_t>(entry - specs.data()); };
    const auto take = [&](std::string_view argument) {
        return operand ? operand(argument) : cat({"unexpected argument ", quoted(argument)});
    };
    // `i` also moves inside the loop, when an option takes the next argument as its value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") {
            for (++i; i < arguments.size(); ++i) {
                if (std::string error = take(arguments[i]); !error.empty()) return error;
            }
            break;
        }
        if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            // Split at the first '=' only: --table=a=b gives the value "a=b". `--table=` gives an
            // empty value, not a missing one, and the callback decides whether to accept it.
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const OptionNames* entry = nullptr;
            for (const auto& s : specs) {
                if (s.name == name) entry = &s;
            }
            if (!entry) return cat({"unknown option ", quoted(cat({"--", name}))});
            std::optional<std::string_view> value;
            if (equals != std::string_view::npos) {
                if (entry->value.empty()) return cat({"option ", quoted(cat({"--", name})), " takes no value"});
                value = body.substr(equals + 1);
            } else if (takesValue(*entry)) {
                if (i + 1 >= arguments.size()) return cat({"option '--", entry->name, "' needs a value"});
                // Taken as it stands, even if it looks like an option: after `--output`, a "--" is
                // the value and does not end the options.
                value = arguments[++i];
            }
            if (std::string error = apply(index(entry), value); !error.empty()) return error;
        } else if (argument.size() >= 2 && argument[0] == '-') {
            // A bundle of one-letter options: each takes no value, but the last may, which is
            // then the rest of the bundle or the next argument.
            for (std::size_t at = 1; at < argument.size(); ++at) {
                const OptionNames* entry = nullptr;
                for (const auto& s : specs) {
                    if (s.letter != 0 && s.letter == argument[at]) entry = &s;
                }
                if (!entry) return cat({"unknown option ", quoted(cat({"-", argument.substr(at, 1)}))});
                std::optional<std::string_view> value;
                if (takesValue(*entry)) {
                    // In -qn2, q is applied first, then n gets "2". An '=' is not stripped here,
                    // so -n=2 gives "=2".
                    if (at + 1 < argument.size()) value = argument.substr(at + 1);
                    else if (i + 1 < arguments.size()) value = arguments[++i];
                    else return cat({"option '--", entry->name, "' needs a value"});
                    // The rest of the bundle was the value, so the loop must not read it as
                    // letters.
                    at = argument.size();
                }
                if (std::string error = apply(index(entry), value); !error.empty()) return error;
            }
        } else if (std::string error = take(argument); !error.empty()) {
            return error;
        }
    }
    return {};
}

}  // namespace mimeon::cli
