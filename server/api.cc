#include "server/api.h"

#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "generator/escaping.h"
#include "generator/fields.h"
#include "generator/generator.h"
#include "generator/message_text.h"
#include "generator/request.h"
#include "server/text.h"

namespace mimeon::server {

namespace {

using generator::cat;
using generator::quoted;

constexpr std::uint64_t maxResults = 5000;
constexpr std::string_view apiVersion = "1.0";

// A value of the response: a text, a number or an object of named values.
struct Value {
    std::string_view key;
    std::string text;
    enum class Kind : std::uint8_t { text, number, object } kind = Kind::text;
    std::vector<Value> members;
};

Value text(std::string_view key, std::string_view value) { return {key, std::string(value), Value::Kind::text, {}}; }
Value number(std::string_view key, std::uint64_t value) {
    return {key, std::to_string(value), Value::Kind::number, {}};
}
Value object(std::string_view key, std::vector<Value> members) {
    return {key, {}, Value::Kind::object, std::move(members)};
}

std::string fieldText(const generator::Record& record, generator::Field field) {
    std::string out;
    generator::appendFieldText(out, record, field);
    return out;
}

Value person(const generator::Generator& generator, std::uint64_t k, const std::array<bool, 12>& show) {
    const generator::Record r = generator.record(k);
    Value p = object({}, {});
    auto shown = [&](std::string_view name) {
        for (std::size_t i = 0; i < apiFields.size(); ++i) {
            if (apiFields[i].name == name) return show[i];
        }
        return false;
    };
    if (shown("name")) p.members.push_back(object("name", {text("first", r.firstName), text("last", r.lastName)}));
    if (shown("location")) {
        p.members.push_back(object("location", {
            object("street", {number("number", static_cast<std::uint64_t>(r.houseNumber)), text("name", r.street)}),
            text("city", r.city), text("state", r.state), text("country", "United States"), text("postcode", r.zip)}));
    }
    if (shown("email")) p.members.push_back(text("email", fieldText(r, generator::Field::email)));
    if (shown("login")) {
        p.members.push_back(object("login", {text("uuid", fieldText(r, generator::Field::uuid)),
                                             text("username", fieldText(r, generator::Field::username))}));
    }
    // The age at the data set's reference date, as --fields age gives it: the same for the same
    // seed on any day.
    if (shown("dob")) {
        p.members.push_back(object("dob", {text("date", fieldText(r, generator::Field::birthDate)),
                                           number("age", std::stoull(fieldText(r, generator::Field::age)))}));
    }
    if (shown("phone")) p.members.push_back(text("phone", fieldText(r, generator::Field::phone)));
    if (shown("id")) p.members.push_back(text("id", cat({hex16(generator.seed()), "-", std::to_string(k)})));
    if (shown("nat")) p.members.push_back(text("nat", "US"));
    return p;
}

// ---- The five renderings ----

void json(std::string& out, const Value& v, int indent, int depth) {
    if (v.kind == Value::Kind::text) {
        out += jsonString(v.text);
        return;
    }
    if (v.kind == Value::Kind::number) {
        out += v.text;
        return;
    }
    out += '{';
    for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (i) out += ',';
        if (indent) out.append("\n").append(static_cast<std::size_t>(indent * (depth + 1)), ' ');
        out += jsonString(v.members[i].key);
        out += indent ? ": " : ":";
        json(out, v.members[i], indent, depth + 1);
    }
    if (indent && !v.members.empty()) out.append("\n").append(static_cast<std::size_t>(indent * depth), ' ');
    out += '}';
}

std::string renderJson(const std::vector<Value>& people, const Value& info, int indent) {
    std::string out = indent ? "{\n  \"results\": [" : "{\"results\":[";
    for (std::size_t i = 0; i < people.size(); ++i) {
        if (i) out += ',';
        if (indent) out += "\n    ";
        json(out, people[i], indent, 2);
    }
    out += indent ? "\n  ],\n  \"info\": " : "],\"info\":";
    json(out, info, indent, 1);
    out += indent ? "\n}\n" : "}\n";
    return out;
}

// Character data of XML 1.0: the markup characters as references, a CR as one (a parser would
// read a raw one as a line end), and each code point XML cannot carry at all (a control other
// than tab and line feed, U+FFFE, U+FFFF) as U+FFFD.
std::string xmlEscaped(std::string_view text) {
    std::string out;
    forEachCodePoint(text, [&out](char32_t c) {
        switch (c) {
            case '&': out += "&amp;"; return;
            case '<': out += "&lt;"; return;
            case '>': out += "&gt;"; return;
            case '"': out += "&quot;"; return;
            case '\'': out += "&apos;"; return;
            case '\r': out += "&#13;"; return;
            default: break;
        }
        const bool allowed = c == '\t' || c == '\n' || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) || c >= 0x10000;
        appendUtf8(out, allowed ? c : char32_t{0xfffd});
    });
    return out;
}

// A double-quoted YAML scalar: every code point YAML does not print as itself (controls, DEL,
// the C1 controls but NEL, U+FFFE and U+FFFF) as an escape, which YAML reads back as that code
// point. Every other text is as in JSON, which YAML reads alike.
std::string yamlString(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    forEachCodePoint(text, [&out](char32_t c) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f && c != 0x85) || c == 0xfffe || c == 0xffff) {
            if (c < 0x100) {
                out.append("\\x").append(1, hex[c >> 4]).append(1, hex[c & 15]);
            } else {
                out.append("\\u");
                for (int shift = 12; shift >= 0; shift -= 4) out += hex[c >> shift & 15];
            }
        } else {
            appendUtf8(out, c);
        }
    });
    return out + "\"";
}

// YAML: every text double-quoted (yamlString), so that no text turns into a number, a date or a
// boolean: postcode "02134" stays a text.
void yamlMembers(std::string& out, const std::vector<Value>& members, std::size_t indent, bool dash) {
    if (members.empty()) {
        out.append(indent - (dash ? 2 : 0), ' ').append(dash ? "- {}\n" : "{}\n");
        return;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Value& m = members[i];
        if (i == 0 && dash) out.append(indent - 2, ' ').append("- ");
        else out.append(indent, ' ');
        out.append(m.key).append(":");
        if (m.kind == Value::Kind::object) {
            out += '\n';
            yamlMembers(out, m.members, indent + 2, false);
        } else {
            out.append(" ").append(m.kind == Value::Kind::text ? yamlString(m.text) : m.text).append("\n");
        }
    }
}

std::string renderYaml(const std::vector<Value>& people, const Value& info) {
    std::string out = "results:\n";
    for (const Value& p : people) yamlMembers(out, p.members, 4, true);
    out += "info:\n";
    yamlMembers(out, info.members, 2, false);
    return out;
}

void xml(std::string& out, const Value& v) {
    out.append("<").append(v.key).append(">");
    if (v.kind == Value::Kind::object) {
        for (const Value& m : v.members) xml(out, m);
    } else {
        out += xmlEscaped(v.text);
    }
    out.append("</").append(v.key).append(">");
}

// <user>, one <results> element per person, then <info>.
std::string renderXml(std::vector<Value>& people, Value& info) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user>";
    for (Value& p : people) {
        p.key = "results";
        xml(out, p);
    }
    info.key = "info";
    xml(out, info);
    out += "</user>\n";
    return out;
}

void flatten(const Value& v, const std::string& prefix, std::vector<std::pair<std::string, const Value*>>& cells) {
    for (const Value& m : v.members) {
        const std::string path = prefix.empty() ? std::string(m.key) : cat({prefix, ".", m.key});
        if (m.kind == Value::Kind::object) flatten(m, path, cells);
        else cells.emplace_back(path, &m);
    }
}

// A header row of the fields' paths (name.first, location.street.number) and a row a person.
std::string renderCsv(const std::vector<Value>& people) {
    const generator::CsvEscaping csv;
    std::string out;
    for (std::size_t row = 0; row < people.size(); ++row) {
        std::vector<std::pair<std::string, const Value*>> cells;
        flatten(people[row], "", cells);
        if (row == 0) {
            for (std::size_t i = 0; i < cells.size(); ++i) out.append(i ? "," : "").append(csv.whole(cells[i].first));
            out += '\n';
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out.append(i ? "," : "").append(csv.whole(wellFormedUtf8(cells[i].second->text)));
        }
        out += '\n';
    }
    return out;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "SEED-K" of an id field.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseId(std::string_view text) {
    if (text.size() < 18 || text[16] != '-') return std::nullopt;
    std::uint64_t seed = 0;
    for (char c : text.substr(0, 16)) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        seed = seed << 4 | static_cast<std::uint64_t>(digit);
    }
    const auto k = parseDecimal(text.substr(17));
    // The last record of all is on no page of one person: no id names it.
    if (!k || *k == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return std::pair{seed, *k};
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The names of a comma-separated list, empty ones skipped.
std::vector<std::string_view> names(std::string_view list) {
    std::vector<std::string_view> out;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (!name.empty()) out.push_back(name);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

const ApiField* findApiField(std::string_view name, std::size_t& index) {
    for (index = 0; index < apiFields.size(); ++index) {
        if (apiFields[index].name == name) return &apiFields[index];
    }
    return nullptr;
}

std::string apiFieldList() {
    std::string list;
    for (const ApiField& f : apiFields) list.append(list.empty() ? "" : ",").append(f.name);
    return list;
}

}  // namespace

std::uint64_t seedFromText(std::string_view text) {
    if (const auto seed = generator::parseSeed(text)) return *seed;
    return fnv1a64(text);
}

std::string seedText(std::uint64_t seed) { return cat({"0x", hex16(seed)}); }

ApiRequest apiRequest(const Query& query, std::uint64_t drawnSeed) {
    ApiRequest r;
    const auto refuse = [&r](std::string_view parameter, std::string message) {
        r.parameter = std::string(parameter);
        r.error = std::move(message);
        return r;
    };
    std::optional<std::string> seed;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> id;
    std::optional<std::string_view> inc;
    std::optional<std::string_view> exc;
    bool pageGiven = false;
    bool resultsGiven = false;
    for (const Param& param : query) {
        const std::string_view value = param.value ? std::string_view(*param.value) : std::string_view();
        if (param.name == "results") {
            const auto n = generator::parseCount(value);
            if (!n || *n == 0 || *n > maxResults) {
                return refuse("results", cat({"results: ", quoted(value), " is not a whole number from 1 to 5000"}));
            }
            r.results = *n;
            resultsGiven = true;
        } else if (param.name == "page") {
            const auto n = generator::parseCount(value);
            if (!n || *n == 0) {
                return refuse("page", cat({"page: ", quoted(value), " is not a whole number from 1 to 18446744073709551615"}));
            }
            r.page = *n;
            pageGiven = true;
        } else if (param.name == "seed") {
            if (value.empty()) seed.reset();
            else seed = std::string(value);
        } else if (param.name == "format") {
            r.format = lower(value);
            if (r.format != "json" && r.format != "pretty" && r.format != "csv" && r.format != "yaml" && r.format != "xml") {
                return refuse("format", cat({"format: unknown format ", quoted(value), " (one of json, pretty, csv, yaml, xml)"}));
            }
        } else if (param.name == "inc") {
            inc = value;
        } else if (param.name == "exc") {
            exc = value;
        } else if (param.name == "nat") {
            for (std::string_view nat : names(value)) {
                if (lower(nat) != "us") {
                    return refuse("nat", cat({"nat: ", quoted(nat), " is not a nationality Mimeon has people of (us only)"}));
                }
            }
        } else if (param.name == "gender") {
            return refuse("gender", "gender: the people API draws from the card's tables, which do not record sex");
        } else if (param.name == "id") {
            id = parseId(value);
            if (!id) return refuse("id", cat({"id: ", quoted(value), " is not an id this server gave (16 hex digits, '-', a record number)"}));
        }
    }

    for (std::size_t i = 0; i < apiFields.size(); ++i) r.show[i] = apiFields[i].hasData && !inc;
    if (inc) {
        for (std::string_view name : names(*inc)) {
            std::size_t i = 0;
            const ApiField* field = findApiField(lower(name), i);
            if (!field) return refuse("inc", cat({"inc: unknown field ", quoted(name), " (the fields are ", apiFieldList(), ")"}));
            if (!field->hasData) return refuse("inc", cat({"inc: Mimeon has no data for ", quoted(name), " and invents none"}));
            r.show[i] = true;
        }
    }
    if (exc) {
        for (std::string_view name : names(*exc)) {
            std::size_t i = 0;
            if (!findApiField(lower(name), i)) {
                return refuse("exc", cat({"exc: unknown field ", quoted(name), " (the fields are ", apiFieldList(), ")"}));
            }
            r.show[i] = false;
        }
    }

    r.seed = drawnSeed;
    if (id) {
        if (seed || pageGiven || resultsGiven) return refuse("id", "id: one person by its id goes without seed, page and results");
        r.seed = id->first;
        r.shownSeed = seedText(r.seed);
        r.first = id->second;
        r.results = 1;
        r.page = r.first + 1;  // the same person as ?seed=SEED&results=1&page=K+1
        return r;
    }
    if (seed) r.seed = seedFromText(*seed);
    r.shownSeed = seed ? *seed : seedText(r.seed);
    const std::uint64_t maxRecord = std::numeric_limits<std::uint64_t>::max();
    // People (page - 1) * results to page * results - 1, all below 2^64 - 1, so that each
    // person's id is fetched again as page K + 1 of one person.
    if (r.page - 1 > (maxRecord - r.results) / r.results) {
        return refuse("page", cat({"page: ", std::to_string(r.page), " with results ", std::to_string(r.results),
                                   " asks for people past the last, number 18446744073709551614"}));
    }
    r.first = (r.page - 1) * r.results;
    return r;
}

Reply apiReply(const Query& query, std::uint64_t drawnSeed) { return apiReply(apiRequest(query, drawnSeed)); }

Reply apiReply(const ApiRequest& request) {
    if (!request.error.empty()) return badParameter(request.parameter, request.error);
    const generator::Generator generator(request.seed);
    std::vector<Value> people;
    people.reserve(request.results);
    for (std::uint64_t i = 0; i < request.results; ++i) people.push_back(person(generator, request.first + i, request.show));
    Value info = object({}, {text("seed", request.shownSeed), number("results", request.results), number("page", request.page),
                             text("version", apiVersion)});

    Reply reply;
    const std::string_view format = request.format;
    if (format == "json" || format == "pretty") {
        reply.mediaType = "application/json";
        reply.body = renderJson(people, info, format == "pretty" ? 2 : 0);
    } else if (format == "yaml") {
        reply.mediaType = "application/yaml";
        reply.body = renderYaml(people, info);
    } else if (format == "xml") {
        reply.mediaType = "application/xml";
        reply.body = renderXml(people, info);
    } else {
        reply.mediaType = "text/csv";
        reply.body = renderCsv(people);
    }
    reply.mediaType += "; charset=utf-8";
    return reply;
}

}  // namespace mimeon::server
