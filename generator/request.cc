/*
 * Turns option texts into a RunRequest and words the one-line refusals. A host passes a long name
 * and an optional value to setRequestOption, which finds the option's row in a constant table,
 * checks whether a value must or must not be present, and calls the row's setter through its
 * function pointer. Each setter parses into locals and stores only once the text is accepted, so a
 * refused value leaves the request as it was; an empty string returned means success. Setting an
 * option again replaces its earlier value. Options are judged one at a time here, without regard
 * to each other.
 */
#include "generator/request.h"

#include <algorithm>
#include <limits>

#include "generator/format.h"
#include "generator/message_text.h"
#include "generator/sql_text.h"

namespace mimeon::generator {

namespace {

constexpr std::uint64_t maxRecord = std::numeric_limits<std::uint64_t>::max();

// Takes ASCII digits only: no sign, space or separator. More than 20 characters are refused even
// if the extra ones are leading zeros, 20 being the length of the largest 64-bit number.
std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, a digit 5 passes and gives the maximum, 18446744073709551615; a
        // digit 6 lowers the bound to 1844674407370955160 and is refused.
        if (value > (maxRecord - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Expects the text after the 0x prefix, so a bare "0x" arrives empty and is refused. Sixteen
// digits of 4 bits fill 64 bits exactly, which is why the length limit stands in for an overflow
// test in the loop.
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

// Dereferences the value without a test, as do the other setters whose value is required:
// setRequestOption has already refused a missing one. Code that calls a row's apply directly must
// keep the same rule.
std::string setCount(RunRequest& r, std::optional<std::string_view> v) {
    const auto n = parseCount(*v);
    if (!n) return cat({"--count: ", quoted(*v), " is not a whole number from 0 to 18446744073709551615 (1e6 is allowed)"});
    r.count = *n;
    return {};
}

std::string setFormat(RunRequest& r, std::optional<std::string_view> v) {
    if (!findFormat(*v)) return cat({"--format: unknown format ", quoted(*v), " (one of ", formatNameList(), ")"});
    r.format = std::string(*v);
    return {};
}

std::string setTable(RunRequest& r, std::optional<std::string_view> v) {
    if (const std::string problem = tableNameProblem(*v); !problem.empty()) {
        return cat({"--table: ", quoted(*v), " cannot be used: ", problem});
    }
    r.table = std::string(*v);
    return {};
}

// The file name is only stored; nothing is opened here. Resetting on "-" also undoes a file named
// by an earlier --output.
std::string setOutput(RunRequest& r, std::optional<std::string_view> v) {
    if (v->empty()) return "--output: the file name is empty";
    // "-": standard output, as without the option.
    if (*v == "-") r.output.reset();
    else r.output = std::string(*v);
    return {};
}

// Keeps the order given, as that is the order of the columns. The names gather in a local list
// that replaces the request's only after the last one passes.
std::string setFields(RunRequest& r, std::optional<std::string_view> v) {
    std::vector<Field> fields;
    std::string_view rest = *v;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Without a comma left, find gives npos and substr takes the whole rest. A trailing comma
        // leaves an empty last name, which is looked up like the others.
        const std::string_view name = rest.substr(0, comma);
        const auto field = fieldFromName(name);
        if (!field) return cat({"--fields: unknown field ", quoted(name), " (the fields are ", fieldNameList(), ")"});
        for (Field f : fields) {
            if (f == *field) return cat({"--fields: ", quoted(name), " is named twice"});
        }
        fields.push_back(*field);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    r.fields = std::move(fields);
    return {};
}

// The seed stays an optional, so seed 0 is a chosen seed and differs from none given.
std::string setSeed(RunRequest& r, std::optional<std::string_view> v) {
    const auto seed = parseSeed(*v);
    if (!seed) return cat({"--seed: ", quoted(*v), " is not a whole number from 0 to 18446744073709551615"});
    r.seed = seed;
    return {};
}

std::string setStart(RunRequest& r, std::optional<std::string_view> v) {
    const auto n = parseCount(*v);
    if (!n) return cat({"--start: ", quoted(*v), " is not a whole number from 0 to 18446744073709551615"});
    r.start = *n;
    return {};
}

// Slices count from 1: "2/4" is accepted, "0/4" and "5/4" are not. Without a slash both halves are
// nullopt and fall into the one refusal; in "1/2/3" the second half is "2/3", which parseDecimal
// refuses at the slash.
std::string setShard(RunRequest& r, std::optional<std::string_view> v) {
    const std::size_t slash = v->find('/');
    const auto index = slash == std::string_view::npos ? std::nullopt : parseDecimal(v->substr(0, slash));
    const auto count = slash == std::string_view::npos ? std::nullopt : parseDecimal(v->substr(slash + 1));
    if (!index || !count || *count == 0 || *index == 0 || *index > *count) {
        return cat({"--shard: ", quoted(*v), " is not I/N with 1 <= I <= N"});
    }
    r.shardIndex = *index;
    r.shardCount = *count;
    return {};
}

std::string setThreads(RunRequest& r, std::optional<std::string_view> v) {
    const auto n = parseDecimal(*v);
    // Zero is refused because in the request it means that the host chooses. The upper limit also
    // keeps the narrowing cast below from losing bits.
    if (!n || *n == 0 || *n > 1024) return cat({"--threads: ", quoted(*v), " is not a whole number from 1 to 1024"});
    r.threads = static_cast<unsigned>(*n);
    return {};
}

std::string setColor(RunRequest& r, std::optional<std::string_view> v) {
    // A missing value means always. This test has to come first, as the others dereference the
    // value.
    if (!v || *v == "always" || *v == "yes" || *v == "force") r.color = ColorWhen::always;
    else if (*v == "never" || *v == "no" || *v == "none") r.color = ColorWhen::never;
    else if (*v == "auto" || *v == "tty" || *v == "if-tty") r.color = ColorWhen::automatic;
    else return cat({"--color: ", quoted(*v), " is not always, never or auto"});
    return {};
}

std::string setStates(RunRequest& r, std::optional<std::string_view> v) {
    std::vector<std::string> states;
    std::string_view rest = *v;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view given = rest.substr(0, comma);
        std::string code(given);
        for (char& c : code) {
            // Only ASCII letters are raised, independent of the locale. The duplicate test below
            // compares the raised codes, so "ca,CA" is refused, while messages quote the text as
            // given.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (!isStateCode(code)) return cat({"--state: ", quoted(given), " is not the two-letter code of a state or DC"});
        for (const std::string& s : states) {
            if (s == code) return cat({"--state: ", quoted(given), " is named twice"});
        }
        states.push_back(std::move(code));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    r.states = std::move(states);
    return {};
}

std::string setSex(RunRequest& r, std::optional<std::string_view> v) {
    // f and m are taken as F and M, as --state takes ca for CA.
    if (v->size() != 1 || (*v != "F" && *v != "M" && *v != "f" && *v != "m")) {
        return cat({"--sex: ", quoted(*v), " is not F or M"});
    }
    r.sex = v->front() == 'f' ? 'F' : v->front() == 'm' ? 'M' : v->front();
    return {};
}

constexpr unsigned maxAge = 150;

// The member to set is a template argument, so each bound gets a plain function whose pointer fits
// the table. The two bounds are not compared with each other here.
template <std::optional<unsigned> RunRequest::*bound>
std::string setAge(RunRequest& r, std::optional<std::string_view> v) {
    const auto n = parseDecimal(*v);
    if (!n || *n > maxAge) {
        return cat({bound == &RunRequest::minAge ? "--min-age: " : "--max-age: ", quoted(*v), " is not a whole number from 0 to ",
                    std::to_string(maxAge)});
    }
    r.*bound = static_cast<unsigned>(*n);
    return {};
}

std::string setAsOf(RunRequest& r, std::optional<std::string_view> v) {
    if (*v == "today") {
        // "today" becomes a fixed date at once, so a run that passes midnight keeps counting ages
        // from the same day.
        r.asOf = todayUtc();
        return {};
    }
    const auto date = parseDate(*v);
    if (!date) return cat({"--as-of: ", quoted(*v), " is not a date YYYY-MM-DD (or today)"});
    r.asOf = date;
    return {};
}

std::string setData(RunRequest& r, std::optional<std::string_view> v) {
    if (v->empty()) return "--data: the data set's name is empty (card, us or a folder)";
    r.data = std::string(*v);
    return {};
}

// The value is ignored: a flag's row has an empty value name, for which setRequestOption refuses
// any value.
template <bool RunRequest::*flag>
std::string setFlag(RunRequest& r, std::optional<std::string_view>) {
    r.*flag = true;
    return {};
}

// The options, in the order --help lists them; adding an option is adding one entry (and its
// checks in bind()). The help texts fit 80 columns after a 24-column option column.
constexpr RequestOption table[] = {
    {"count", 'n', "N", "write N records (default 1; 1e6 is allowed)", setCount},
    {"format", 'f', "FORMAT", "the output's format (default csv; see Formats below)", setFormat},
    {"fields", 0, "LIST", "the columns to write, in this order, separated by commas", setFields},
    {"state", 0, "LIST", "draw only places in these states (CA,NY,...)", setStates},
    {"sex", 0, "F|M", "draw only women or men (needs a data set with sex)", setSex},
    {"min-age", 0, "N", "draw only people N years old or older at --as-of", setAge<&RunRequest::minAge>},
    {"max-age", 0, "N", "draw only people N years old or younger at --as-of", setAge<&RunRequest::maxAge>},
    {"as-of", 0, "DATE", "count ages at DATE, YYYY-MM-DD or today (UTC)", setAsOf},
    {"seed", 's', "S", "draw from seed S (0 to 2^64-1; default: a random seed)", setSeed},
    {"start", 0, "K", "begin at record K of the seed's sequence (default 0)", setStart},
    {"shard", 0, "I/N", "write only the I-th of N equal slices of the records", setShard},
    {"standalone", 0, "", "with --shard: each shard a complete file of its format", setFlag<&RunRequest::standalone>},
    {"threads", 'j', "T", "draw on T threads (default: one per core); same output", setThreads},
    {"unique", 'u', "", "no two records alike in every field written", setFlag<&RunRequest::unique>},
    {"stats", 0, "", "print how many distinct records the fields allow; exit", setFlag<&RunRequest::stats>},
    {"no-header", 0, "", "leave out the header row of csv and tsv", setFlag<&RunRequest::noHeader>},
    {"crlf", 0, "", "end csv and tsv lines with CR LF instead of LF", setFlag<&RunRequest::crlf>},
    {"color", 0, "[=WHEN]", "colour the card: always (the default), never or auto", setColor},
    {"output", 'o', "FILE", "write to FILE, replaced whole at the end; - is stdout", setOutput},
    {"table", 0, "NAME", "the table of --format sql and sqlite (default people)", setTable},
    {"replace", 0, "", "--format sqlite: start the file afresh, not appending", setFlag<&RunRequest::replace>},
    {"data", 0, "SET", "draw from: us (the default), card (1.0's), or a folder", setData},
    {"safe-phones", 0, "", "--data us: phones 555-0100 to 555-0199, for fiction", setFlag<&RunRequest::safePhones>},
};

}  // namespace

std::string fieldList(const std::vector<Field>& fields) {
    std::string list;
    for (Field f : fields) list.append(list.empty() ? "" : ",").append(fieldName(f));
    return list;
}

// The reference is either to the request's own list, and then holds only while the request lives
// and its fields stay unchanged, or to one static list shared by all requests.
const std::vector<Field>& RunRequest::chosenFields() const {
    static const std::vector<Field> defaults(defaultFields.begin(), defaultFields.end());
    return fields.empty() ? defaults : fields;
}

std::span<const RequestOption> requestOptions() { return table; }

// Matches the whole long name, without dashes; letters and abbreviations are not looked up. The
// pointer is into the constant table, so it stays valid; null means no such option.
const RequestOption* findRequestOption(std::string_view name) {
    for (const RequestOption& option : table) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

std::string setRequestOption(RunRequest& request, std::string_view name, std::optional<std::string_view> value) {
    const RequestOption* option = findRequestOption(name);
    if (!option) return cat({"unknown option ", quoted(cat({"--", name}))});
    // The row's value name decides the rule: empty takes no value, a leading bracket as in
    // "[=WHEN]" makes it optional, anything else requires one.
    const bool optional = !option->value.empty() && option->value.front() == '[';
    if (option->value.empty() && value) return cat({"option ", quoted(cat({"--", name})), " takes no value"});
    if (!option->value.empty() && !optional && !value) return cat({"option '--", name, "' needs a value"});
    return option->apply(request, value);
}

std::optional<std::uint64_t> parseCount(std::string_view text) {
    // Hex goes first because e is also a hex digit: "0x1e6" is 486, whereas "1e6" is a million.
    if (text.starts_with("0x") || text.starts_with("0X")) return parseHex(text.substr(2));
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos) return parseDecimal(text);
    const auto mantissa = parseDecimal(text.substr(0, e));
    const auto exponent = parseDecimal(text.substr(e + 1));
    // Ten to the 19th still fits in 64 bits and ten to the 20th does not. The limit also bounds
    // the loop below, and refuses "0e20" although its value would be 0.
    if (!mantissa || !exponent || *exponent > 19) return std::nullopt;
    std::uint64_t value = *mantissa;
    for (std::uint64_t i = 0; i < *exponent; ++i) {
        // For "2e19" the value reaches 2e18 after 18 rounds, above a tenth of the maximum (about
        // 1.84e18), and is refused; "1e19" passes.
        if (value > maxRecord / 10) return std::nullopt;
        value *= 10;
    }
    return value;
}

// Unlike parseCount it takes no exponent, so "1e6" is refused as a seed.
std::optional<std::uint64_t> parseSeed(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) return parseHex(text.substr(2));
    return parseDecimal(text);
}

}  // namespace mimeon::generator
