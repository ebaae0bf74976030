#include "cli/options.h"

#include <array>
#include <limits>

#include "cli/text.h"
#include "generator/message_text.h"
#include "generator/format.h"
#include "generator/sql_text.h"

namespace mimeon::cli {

namespace {

using generator::Field;
using generator::quoted;

std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> parseHex(std::string_view text) {
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::string setCount(Options& o, std::optional<std::string_view> v) {
    const auto n = parseCount(*v);
    if (!n) return cat({"--count: ", quoted(*v), " is not a whole number from 0 to 18446744073709551615 (1e6 is allowed)"});
    o.count = *n;
    return {};
}

std::string setFormat(Options& o, std::optional<std::string_view> v) {
    if (!generator::findFormat(*v)) {
        std::string known;
        for (const auto& f : generator::formats()) known.append(known.empty() ? "" : ", ").append(f.name);
        return cat({"--format: unknown format ", quoted(*v), " (one of ", known, ")"});
    }
    o.format = std::string(*v);
    return {};
}

std::string setTable(Options& o, std::optional<std::string_view> v) {
    if (const std::string problem = generator::tableNameProblem(*v); !problem.empty()) {
        return cat({"--table: ", quoted(*v), " cannot be used: ", problem});
    }
    o.table = std::string(*v);
    o.tableGiven = true;
    return {};
}

std::string setOutput(Options& o, std::optional<std::string_view> v) {
    if (v->empty()) return "--output: the file name is empty";
    o.output = *v == "-" ? std::string() : std::string(*v);  // "-": standard output, as without the option
    return {};
}

std::string setFields(Options& o, std::optional<std::string_view> v) {
    std::vector<Field> fields;
    std::string_view rest = *v;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        const auto field = generator::fieldFromName(name);
        if (!field) {
            std::string known;
            for (auto n : generator::fieldNames) known.append(known.empty() ? "" : ",").append(n);
            return cat({"--fields: unknown field ", quoted(name), " (the fields are ", known, ")"});
        }
        for (Field f : fields) {
            if (f == *field) return cat({"--fields: ", quoted(name), " is named twice"});
        }
        fields.push_back(*field);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    o.fields = std::move(fields);
    o.fieldsGiven = true;
    return {};
}

std::string setSeed(Options& o, std::optional<std::string_view> v) {
    std::optional<std::uint64_t> seed;
    if (v->starts_with("0x") || v->starts_with("0X")) seed = parseHex(v->substr(2));
    else seed = parseDecimal(*v);
    if (!seed) return cat({"--seed: ", quoted(*v), " is not a whole number from 0 to 18446744073709551615"});
    o.seed = seed;
    return {};
}

std::string setStart(Options& o, std::optional<std::string_view> v) {
    const auto n = parseCount(*v);
    if (!n) return cat({"--start: ", quoted(*v), " is not a whole number from 0 to 18446744073709551615"});
    o.start = *n;
    return {};
}

std::string setShard(Options& o, std::optional<std::string_view> v) {
    const std::size_t slash = v->find('/');
    const auto index = slash == std::string_view::npos ? std::nullopt : parseDecimal(v->substr(0, slash));
    const auto count = slash == std::string_view::npos ? std::nullopt : parseDecimal(v->substr(slash + 1));
    if (!index || !count || *count == 0 || *index == 0 || *index > *count) {
        return cat({"--shard: ", quoted(*v), " is not I/N with 1 <= I <= N"});
    }
    o.shardIndex = *index;
    o.shardCount = *count;
    return {};
}

std::string setThreads(Options& o, std::optional<std::string_view> v) {
    const auto n = parseDecimal(*v);
    if (!n || *n == 0 || *n > 1024) return cat({"--threads: ", quoted(*v), " is not a whole number from 1 to 1024"});
    o.threads = static_cast<unsigned>(*n);
    return {};
}

std::string setColor(Options& o, std::optional<std::string_view> v) {
    if (!v || *v == "always" || *v == "yes" || *v == "force") o.color = ColorWhen::always;
    else if (*v == "never" || *v == "no" || *v == "none") o.color = ColorWhen::never;
    else if (*v == "auto" || *v == "tty" || *v == "if-tty") o.color = ColorWhen::automatic;
    else return cat({"--color: ", quoted(*v), " is not always, never or auto"});
    return {};
}

// The options, in the order --help lists them; adding an option is adding one entry.
const OptionSpec table[] = {
    {"count", 'n', "N", "write N records (default 1; 1e6 is allowed)", setCount},
    {"format", 'f', "FORMAT", "csv (default), tsv, ndjson, json, card, sql or sqlite", setFormat},
    {"fields", 0, "LIST", "the columns to write, in this order, separated by commas", setFields},
    {"seed", 's', "S", "draw from seed S (0 to 2^64-1; default: a random seed)", setSeed},
    {"start", 0, "K", "begin at record K of the seed's sequence (default 0)", setStart},
    {"shard", 0, "I/N", "write only the I-th of N equal slices of the records", setShard},
    {"threads", 'j', "T", "draw on T threads (default: one per usable core); the output is the same", setThreads},
    {"unique", 'u', "", "no two records alike in every field written", [](Options& o, auto) { o.unique = true; return std::string(); }},
    {"stats", 0, "", "print how many distinct records the fields allow, and exit", [](Options& o, auto) { o.stats = true; return std::string(); }},
    {"no-header", 0, "", "leave out the header row of csv and tsv", [](Options& o, auto) { o.header = false; return std::string(); }},
    {"crlf", 0, "", "end csv and tsv lines with CR LF instead of LF", [](Options& o, auto) { o.crlf = true; return std::string(); }},
    {"color", 0, "[=WHEN]", "colour the card: always (the default for --color), never or auto", setColor},
    {"output", 'o', "FILE", "write to FILE, replaced whole at the end (a failed run leaves it as it was); - is standard output", setOutput},
    {"table", 0, "NAME", "the table of --format sql and sqlite (default people)", setTable},
    {"replace", 0, "", "--format sqlite: start the database file afresh instead of appending", [](Options& o, auto) { o.replace = true; return std::string(); }},
    {"quiet", 'q', "", "no progress line on standard error", [](Options& o, auto) { o.quiet = true; return std::string(); }},
    {"help", 'h', "", "show this help and exit", [](Options& o, auto) { o.help = true; return std::string(); }},
    {"version", 'V', "", "show the version and exit", [](Options& o, auto) { o.version = true; return std::string(); }},
};

bool takesValue(const OptionSpec& entry) { return !entry.value.empty() && entry.value.front() != '['; }

}  // namespace

std::optional<std::uint64_t> parseCount(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) return parseHex(text.substr(2));
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos) return parseDecimal(text);
    const auto mantissa = parseDecimal(text.substr(0, e));
    const auto exponent = parseDecimal(text.substr(e + 1));
    if (!mantissa || !exponent || *exponent > 19) return std::nullopt;
    std::uint64_t value = *mantissa;
    for (std::uint64_t i = 0; i < *exponent; ++i) {
        if (value > std::numeric_limits<std::uint64_t>::max() / 10) return std::nullopt;
        value *= 10;
    }
    return value;
}

std::span<const OptionSpec> optionTable() { return table; }

Parsed parseOptions(std::span<const char* const> arguments) {
    Parsed parsed;
    const auto specs = optionTable();
    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") {
            if (i + 1 < arguments.size()) return fail(cat({"unexpected argument ", quoted(arguments[i + 1])}));
            break;
        }
        const OptionSpec* entry = nullptr;
        std::optional<std::string_view> value;
        if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            for (const auto& s : specs) {
                if (s.name == name) entry = &s;
            }
            if (!entry) return fail(cat({"unknown option ", quoted(cat({"--", name}))}));
            if (equals != std::string_view::npos) {
                if (entry->value.empty()) return fail(cat({"option ", quoted(cat({"--", name})), " takes no value"}));
                value = body.substr(equals + 1);
            }
        } else if (argument.size() >= 2 && argument[0] == '-') {
            for (const auto& s : specs) {
                if (s.letter != 0 && s.letter == argument[1]) entry = &s;
            }
            if (!entry) return fail(cat({"unknown option ", quoted(argument.substr(0, 2))}));
            if (argument.size() > 2) {
                if (!takesValue(*entry)) return fail(cat({"option ", quoted(argument.substr(0, 2)), " takes no value"}));
                value = argument.substr(2);
            }
        } else {
            return fail(cat({"unexpected argument ", quoted(argument)}));
        }
        if (takesValue(*entry) && !value) {
            if (i + 1 >= arguments.size()) return fail(cat({"option '--", entry->name, "' needs a value"}));
            value = arguments[++i];
        }
        if (std::string error = entry->apply(parsed.options, value); !error.empty()) return fail(std::move(error));
    }
    return parsed;
}

}  // namespace mimeon::cli
