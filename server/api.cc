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

// The refusal message in apiRequest spells this number out, so change both together.
constexpr std::uint64_t maxResults = 5000;
constexpr std::string_view apiVersion = "1.0";

// A value of the response: a text, a number or an object of named values.
struct Value {
    // A view, not a copy: the keys used here are literals. A key built at run time would dangle
    // once its string is gone.
    std::string_view key;
    // For a number this holds its decimal digits, ready to print; for an object it stays empty.
    std::string text;
    enum class Kind : std::uint8_t { text, number, object } kind = Kind::text;
    // Their order is the order of the output, in all formats.
    std::vector<Value> members;
};

Value text(std::string_view key, std::string_view value) { return {key, std::string(value), Value::Kind::text, {}}; }
Value number(std::string_view key, std::uint64_t value) {
    return {key, std::to_string(value), Value::Kind::number, {}};
}
// An object of the members given, each moved in.
template <typename... Members>
Value object(std::string_view key, Members&&... members) {
    Value v{key, {}, Value::Kind::object, {}};
    v.members.reserve(sizeof...(members));
    (v.members.push_back(std::forward<Members>(members)), ...);
    return v;
}

// appendFieldText adds to the string it is given, so each field starts from an empty one.
std::string fieldText(const generator::Record& record, generator::Field field) {
    std::string out;
    generator::appendFieldText(out, record, field);
    return out;
}

// The standard time of each time zone the national data set's places are in, on its reference
// date: on January 1 no zone of the country keeps daylight saving time (it begins on the second
// Sunday of March, 15 U.S.C. 260a), so each keeps the standard time of its zone, which the law
// fixes as hours behind UTC (15 U.S.C. 261: Atlantic 4, eastern 5, central 6, mountain 7, Pacific
// 8, Alaska 9, Hawaii-Aleutian 10, Samoa 11; Chamorro 10 ahead). Which zone a place's IANA name
// keeps follows the counties' zones (49 CFR 71): Indiana's Knox and Tell_City, Michigan's
// Menominee and North Dakota's three keep central time, Boise mountain time, Metlakatla Alaska
// time (since 2019), Adak Hawaii-Aleutian time.
struct ZoneTime {
    std::string_view zone;      // IANA
    int hoursFromUtc;
    std::string_view standard;  // the standard time's name
};
constexpr std::string_view eastern = "Eastern Standard Time", central = "Central Standard Time",
                           mountain = "Mountain Standard Time", pacific = "Pacific Standard Time",
                           alaska = "Alaska Standard Time", hawaii = "Hawaii-Aleutian Standard Time";
constexpr std::array<ZoneTime, 29> zoneTimes{{
    {"America/New_York", -5, eastern},
    {"America/Detroit", -5, eastern},
    {"America/Indiana/Indianapolis", -5, eastern},
    {"America/Indiana/Marengo", -5, eastern},
    {"America/Indiana/Petersburg", -5, eastern},
    {"America/Indiana/Vevay", -5, eastern},
    {"America/Indiana/Vincennes", -5, eastern},
    {"America/Indiana/Winamac", -5, eastern},
    {"America/Kentucky/Louisville", -5, eastern},
    {"America/Kentucky/Monticello", -5, eastern},
    {"America/Chicago", -6, central},
    {"America/Indiana/Knox", -6, central},
    {"America/Indiana/Tell_City", -6, central},
    {"America/Menominee", -6, central},
    {"America/North_Dakota/Beulah", -6, central},
    {"America/North_Dakota/Center", -6, central},
    {"America/North_Dakota/New_Salem", -6, central},
    {"America/Denver", -7, mountain},
    {"America/Boise", -7, mountain},
    {"America/Phoenix", -7, mountain},
    {"America/Los_Angeles", -8, pacific},
    {"America/Anchorage", -9, alaska},
    {"America/Juneau", -9, alaska},
    {"America/Metlakatla", -9, alaska},
    {"America/Nome", -9, alaska},
    {"America/Sitka", -9, alaska},
    {"America/Yakutat", -9, alaska},
    {"America/Adak", -10, hawaii},
    {"Pacific/Honolulu", -10, hawaii},
}};

// A person's second number, "cell": from two keyed streams of its own beside the record's (so
// that no other field moves), in an area code of the place's drawn uniformly, an exchange of
// that area code's and a line from 0000 to 9999, as the phone is drawn.
constexpr std::uint64_t cellStreamTags[2] = {0x63656C6C00000001ULL, 0x63656C6C00000002ULL};  // "cell"

std::uint64_t among(std::uint64_t word32, std::size_t count) { return (word32 * count) >> 32; }

generator::Record cellOf(const generator::Generator& generator, const dataset::Person& person, const generator::Record& record,
                         std::uint64_t k) {
    const std::uint64_t key = generator::recordKey(generator.seed());
    const std::uint64_t first = generator::streamWord(generator::splitMix64(key ^ cellStreamTags[0]), k);
    const std::uint64_t second = generator::streamWord(generator::splitMix64(key ^ cellStreamTags[1]), k);
    const auto codes = person.place.areaCodes();
    const std::uint16_t code = codes[among(first >> 32, codes.size())];
    const auto exchanges = generator.nationalData().exchanges(code);
    generator::Record cell = record;
    cell.areaCode = generator::areaCodeText(code);
    cell.phonePrefix = static_cast<std::int16_t>(exchanges[among(first & 0xFFFFFFFFU, exchanges.size())]);
    cell.phoneLine = static_cast<std::int16_t>(among(second >> 32, 10000));
    return cell;
}

struct Shown {
    const std::array<bool, 12>& show;
    bool operator()(std::string_view name) const {
        for (std::size_t i = 0; i < apiFields.size(); ++i) {
            if (apiFields[i].name == name) return show[i];
        }
        return false;
    }
};

// The fields the card's tables and a data set's people have alike.
void commonFields(Value& p, const generator::Record& r, Shown shown) {
    if (shown("email")) p.members.push_back(text("email", fieldText(r, generator::Field::email)));
    if (shown("login")) {
        p.members.push_back(object("login", text("uuid", fieldText(r, generator::Field::uuid)),
                                   text("username", fieldText(r, generator::Field::username))));
    }
    // The age at the data set's reference date, as --fields age gives it: the same for the same
    // seed on any day.
    if (shown("dob")) {
        p.members.push_back(object("dob", text("date", fieldText(r, generator::Field::birthDate)),
                                   number("age", std::stoull(fieldText(r, generator::Field::age)))));
    }
    if (shown("phone")) p.members.push_back(text("phone", fieldText(r, generator::Field::phone)));
}

// The last two, which every person has: its id and nationality.
void idFields(Value& p, const generator::Generator& generator, std::uint64_t k, Shown shown) {
    if (shown("id")) p.members.push_back(text("id", cat({hex16(generator.seed()), "-", std::to_string(k)})));
    if (shown("nat")) p.members.push_back(text("nat", "US"));
}

Value cardPerson(const generator::Generator& generator, std::uint64_t k, Shown shown) {
    const generator::Record r = generator.record(k);
    Value p = object({});
    p.members.reserve(apiFields.size());
    if (shown("name")) p.members.push_back(object("name", text("first", r.firstName), text("last", r.lastName)));
    if (shown("location")) {
        p.members.push_back(object(
            "location", object("street", number("number", static_cast<std::uint64_t>(r.houseNumber)), text("name", r.street)),
            text("city", r.city), text("state", r.state), text("country", "United States"), text("postcode", r.zip)));
    }
    commonFields(p, r, shown);
    idFields(p, generator, k, shown);
    return p;
}

// A person of a data set's: `places` whether its places have coordinates and time zones (the
// national data set's; a folder's have none).
Value peoplePerson(const generator::Generator& generator, std::uint64_t k, Shown shown, bool places) {
    const dataset::Person person = generator.nationalPeople()->person(k);
    const generator::Record r = generator.nationalRecord(person, k);
    const bool female = r.sex == 'F';
    Value p = object({});
    p.members.reserve(apiFields.size());
    if (shown("gender")) p.members.push_back(text("gender", female ? "female" : "male"));
    if (shown("name")) {
        p.members.push_back(
            object("name", text("title", female ? "Ms" : "Mr"), text("first", r.firstName), text("last", r.lastName)));
    }
    if (shown("location")) {
        const std::string street = r.streetType.empty() ? std::string(r.street) : cat({r.street, " ", r.streetType});
        Value location = object(
            "location", object("street", number("number", static_cast<std::uint64_t>(r.houseNumber)), text("name", street)),
            text("city", r.city), text("state", r.state), text("country", "United States"), text("postcode", r.zip));
        if (places) {
            location.members.push_back(object("coordinates", text("latitude", fieldText(r, generator::Field::latitude)),
                                              text("longitude", fieldText(r, generator::Field::longitude))));
            if (const auto zone = apiTimeZone(r.timeZone)) {
                location.members.push_back(
                    object("timezone", text("offset", zone->offset), text("description", zone->description)));
            }
        }
        p.members.push_back(std::move(location));
    }
    commonFields(p, r, shown);
    if (shown("cell")) p.members.push_back(text("cell", fieldText(cellOf(generator, person, r, k), generator::Field::phone)));
    idFields(p, generator, k, shown);
    return p;
}

// ---- The five renderings ----

void json(std::string& out, const Value& v, int indent, int depth) {
    if (v.kind == Value::Kind::text) {
        appendJsonString(out, v.text);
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
        appendJsonString(out, v.members[i].key);
        out += indent ? ": " : ":";
        json(out, v.members[i], indent, depth + 1);
    }
    if (indent && !v.members.empty()) out.append("\n").append(static_cast<std::size_t>(indent * depth), ' ');
    out += '}';
}

std::string renderJson(const std::vector<Value>& people, const Value& info, int indent) {
    std::string out;
    out.reserve(256 + 1024 * people.size());
    out += indent ? "{\n  \"results\": [" : "{\"results\":[";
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
    // Keys become element names unescaped, so a new key must be a valid XML name.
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
        // People are built without a key, which the other renderers don't print, but here it is
        // the tag. This is why the function takes them as non-const.
        p.key = "results";
        xml(out, p);
    }
    info.key = "info";
    xml(out, info);
    out += "</user>\n";
    return out;
}

// Collects the leaves depth first, each under its dotted path: "first" inside "name" becomes
// "name.first". The cells point into v's tree, which must stay alive and unchanged while they are
// used.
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

// Takes the whole text or nothing: "12x" stops before the end, a sign or space doesn't parse, and
// a value beyond 64 bits gives an error. Leading zeros pass, so "007" is 7.
std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "SEED-K" of an id field.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseId(std::string_view text) {
    // 18 is the shortest id: 16 hex digits, the dash and one digit of the record number.
    if (text.size() < 18 || text[16] != '-') return std::nullopt;
    std::uint64_t seed = 0;
    for (char c : text.substr(0, 16)) {
        // Upper-case hex digits are refused.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        // Sixteen digits of 4 bits fill the 64 exactly, so nothing is shifted out. A seed part
        // ending in "2a" after zeros gives 2 * 16 + 10 = 42.
        seed = seed << 4 | static_cast<std::uint64_t>(digit);
    }
    const auto k = parseDecimal(text.substr(17));
    // The last record of all is on no page of one person: no id names it.
    if (!k || *k == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return std::pair{seed, *k};
}

// Changes ASCII letters alone, independent of the locale; other bytes stay as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The names of a comma-separated list, empty ones skipped.
std::vector<std::string_view> names(std::string_view list) {
    // The names are views into the list's text, which must outlive them. "a,,b," gives a and b.
    std::vector<std::string_view> out;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (!name.empty()) out.push_back(name);
        // Needed to end the loop: npos + 1 is 0, which would remove nothing from the list.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

// On success index is the field's place in apiFields and so in ApiRequest::show. On a miss it is
// left at the table's size, which must not be used to index show.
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

// The request's people bound as /v1/people binds its runs (generator/bind.h), against the
// server's data sets: the data set, the sex, the records. The problems a request of /api/ can
// meet are those of the data set and the sex (a folder's data set of one sex only), told by the
// parameter's name.
ApiRequest& bindPeople(ApiRequest& r, const DataSets& sets) {
    generator::RunRequest run;
    run.data = r.data;
    run.seed = r.seed;
    run.sex = r.sex;
    run.start = r.first;
    run.count = r.results;
    generator::Bound bound = generator::bind(run, sets);
    if (bound.run) {
        r.bound = std::move(bound.run);
        return r;
    }
    const bool sex = bound.problem.option == "sex";
    std::string_view message = bound.problem.message;
    const std::string prefix = cat({"--", bound.problem.option});
    if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
    r.parameter = sex ? "gender" : bound.problem.option;
    r.error = cat({r.parameter, message.starts_with(":") ? "" : ":", message});
    return r;
}

}  // namespace

std::uint64_t seedFromText(std::string_view text) {
    // Numbers are tried first, so a text that parses as one is not hashed. No text is refused.
    if (const auto seed = generator::parseSeed(text)) return *seed;
    return fnv1a64(text);
}

std::string seedText(std::uint64_t seed) { return cat({"0x", hex16(seed)}); }

ApiRequest apiRequest(const Query& query, const DataSets& sets, const std::function<std::uint64_t()>& drawSeed) {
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
            const std::string gender = lower(value);
            if (gender == "female") r.sex = 'F';
            else if (gender == "male") r.sex = 'M';
            else if (gender.empty()) r.sex.reset();
            else return refuse("gender", cat({"gender: ", quoted(value), " is not male or female"}));
        } else if (param.name == "data") {
            // Only the names the operator made available, as /v1/people takes them: one message
            // for every other value.
            if (!param.value || !sets.has(value)) return refuse("data", sets.unknown().substr(2));
            r.data = std::string(value);
        } else if (param.name == "id") {
            id = parseId(value);
            if (!id) return refuse("id", cat({"id: ", quoted(value), " is not an id this server gave (16 hex digits, '-', a record number)"}));
        }
    }

    const bool card = r.data == "card";
    if (card && r.sex) {
        return refuse("gender", "gender: the card's tables (data=card) do not record sex; the national data set (data=us, the default) does");
    }
    const auto hasData = [card](const ApiField& field) { return card ? field.card : field.people; };
    for (std::size_t i = 0; i < apiFields.size(); ++i) r.show[i] = hasData(apiFields[i]) && !inc;
    if (inc) {
        for (std::string_view name : names(*inc)) {
            std::size_t i = 0;
            const ApiField* field = findApiField(lower(name), i);
            if (!field) return refuse("inc", cat({"inc: unknown field ", quoted(name), " (the fields are ", apiFieldList(), ")"}));
            if (!hasData(*field)) {
                if (field->people) {
                    return refuse("inc", cat({"inc: the card's tables (data=card) have no data for ", quoted(name),
                                              "; the national data set (data=us, the default) has"}));
                }
                return refuse("inc", cat({"inc: Mimeon has no data for ", quoted(name), " and invents none"}));
            }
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

    if (id) {
        if (seed || pageGiven || resultsGiven) return refuse("id", "id: one person by its id goes without seed, page and results");
        r.seed = id->first;
        r.shownSeed = seedText(r.seed);
        r.first = id->second;
        r.results = 1;
        r.page = r.first + 1;  // the same person as ?seed=SEED&results=1&page=K+1
        return bindPeople(r, sets);
    }
    r.seed = seed ? seedFromText(*seed) : drawSeed();
    r.shownSeed = seed ? *seed : seedText(r.seed);
    const std::uint64_t maxRecord = std::numeric_limits<std::uint64_t>::max();
    // People (page - 1) * results to page * results - 1, all below 2^64 - 1, so that each
    // person's id is fetched again as page K + 1 of one person.
    if (r.page - 1 > (maxRecord - r.results) / r.results) {
        return refuse("page", cat({"page: ", std::to_string(r.page), " with results ", std::to_string(r.results),
                                   " asks for people past the last, number 18446744073709551614"}));
    }
    r.first = (r.page - 1) * r.results;
    return bindPeople(r, sets);
}

Reply apiReply(const Query& query, const DataSets& sets, const std::function<std::uint64_t()>& drawSeed) {
    return apiReply(apiRequest(query, sets, drawSeed));
}

std::optional<ApiTimeZone> apiTimeZone(std::string_view zone) {
    for (const ZoneTime& z : zoneTimes) {
        if (z.zone != zone) continue;
        const int hours = z.hoursFromUtc;
        const std::string offset = hours == 0 ? "0:00" : cat({hours < 0 ? "-" : "+", std::to_string(hours < 0 ? -hours : hours), ":00"});
        return ApiTimeZone{offset, cat({z.standard, " (", z.zone, ")"})};
    }
    return std::nullopt;
}

Reply apiReply(const ApiRequest& request) {
    if (!request.error.empty()) return badParameter(request.parameter, request.error);
    const generator::BoundRun& run = *request.bound;
    const generator::Generator& generator = *run.generator();
    const Shown shown{request.show};
    const bool places = run.dataSet().kind == generator::DataSet::Kind::national;
    std::vector<Value> people;
    people.reserve(request.results);
    for (std::uint64_t k = request.first; k < request.first + request.results; ++k) {
        people.push_back(run.drawsPeople() ? peoplePerson(generator, k, shown, places) : cardPerson(generator, k, shown));
    }
    Value info = object({}, text("seed", request.shownSeed), number("results", request.results), number("page", request.page),
                        text("version", apiVersion));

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
