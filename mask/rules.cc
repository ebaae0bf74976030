/*
 * Turns rules text into a list of Rule values and answers which of them a table takes. parseRules
 * goes line by line: wordsOf cuts the line into words, the first is split into table and column,
 * the second picks the action, and the rest are options checked against that action. Each finished
 * rule is compared with the earlier ones. The first mistake throws, so a caller gets the whole
 * list or nothing.
 */
#include "mask/rules.h"

#include <algorithm>
#include <array>

#include "mask/error.h"

namespace mimeon::mask {

namespace {

using generator::Field;

// The rows stand in the order of the Kind enumerators, because kindInfo uses the enumerator's
// value as the index: Kind::email is 3 and finds the fourth row. A kind added or moved in the enum
// has to be added or moved here too.
constexpr KindInfo kindTable[] = {
    {Kind::firstName, "first_name", Field::firstName, false},
    {Kind::lastName, "last_name", Field::lastName, false},
    {Kind::fullName, "name", std::nullopt, false},
    {Kind::email, "email", Field::email, true},
    {Kind::username, "username", Field::username, true},
    {Kind::phone, "phone", Field::phone, false},
    {Kind::streetAddress, "street_address", Field::streetAddress, false},
    {Kind::city, "city", Field::city, false},
    {Kind::state, "state", Field::state, false},
    {Kind::zip, "zip", Field::zip, false},
    {Kind::county, "county", Field::county, false},
    {Kind::birthDate, "birth_date", Field::birthDate, false},
    {Kind::uuid, "uuid", Field::uuid, true},
    {Kind::sex, "sex", Field::sex, false},
    {Kind::age, "age", Field::age, false},
    {Kind::timeZone, "time_zone", Field::timeZone, false},
    {Kind::latitude, "latitude", Field::latitude, false},
    {Kind::longitude, "longitude", Field::longitude, false},
};

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

// The words of a line: runs of non-blanks, or "double quoted" with "" for a quote; a # outside
// quotes starts a comment.
std::vector<std::string> wordsOf(std::string_view line, const std::string& where) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A # is looked for only where a word would start; inside a word, as in a#b, it is part of
        // it.
        if (c == '#') break;
        std::string word;
        bool closed = true;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            if (line[i] == '"') {
                closed = false;
                // Between quotes, blanks and # are plain text, and "a""b" reads as a"b. The
                // closing quote ends the quoted stretch but not the word, so "order items".email
                // comes out as the one word order items.email.
                for (++i; i < line.size(); ++i) {
                    if (line[i] == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            word += '"';
                            ++i;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    word += line[i];
                }
                if (!closed) throw MaskError(where + "a quote is not closed");
                continue;
            }
            word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// "table.column" split at its last dot that is outside quotes; the words came unquoted already,
// so a dot inside a quoted name is written as a quoted word of its own: "my.table".column is
// not supported; names with dots need no rule of that kind in practice.
bool splitTarget(const std::string& target, std::string& table, std::string& column) {
    const std::size_t dot = target.rfind('.');
    // A dot at either end would leave an empty table or column, so .email and users. are refused;
    // public.customers.email gives public.customers and email.
    if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) return false;
    table = target.substr(0, dot);
    column = target.substr(dot + 1);
    return true;
}

bool validKeyName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // Spelled-out ranges keep the answer independent of the locale and refuse the bytes of
    // non-ASCII letters.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    });
}

}  // namespace

std::span<const KindInfo> kinds() { return kindTable; }
const KindInfo& kindInfo(Kind kind) { return kindTable[static_cast<std::size_t>(kind)]; }
std::optional<Kind> kindFromName(std::string_view name) {
    for (const KindInfo& k : kindTable) {
        if (k.name == name) return k.kind;
    }
    return std::nullopt;
}
std::string kindNameList() {
    std::string out;
    for (const KindInfo& k : kindTable) {
        if (!out.empty()) out += ", ";
        out += k.name;
    }
    return out;
}

std::string_view unqualified(std::string_view table) {
    const std::size_t dot = table.rfind('.');
    return dot == std::string_view::npos ? table : table.substr(dot + 1);
}

// A rule with a dot matches only that same full name; one without matches the table under any
// schema. So customers takes in public.customers and sales.customers, while public.customers does
// not match an input table called just customers.
bool Rules::namesTable(std::string_view ruleTable, std::string_view inputTable) const {
    return ruleTable == inputTable || (ruleTable.find('.') == std::string_view::npos && ruleTable == unqualified(inputTable));
}

// The pointers lead into `rules`, in file order, and hold only until that vector is changed or
// destroyed.
std::vector<const Rule*> Rules::forTable(std::string_view inputTable) const {
    std::vector<const Rule*> out;
    for (const Rule& r : rules) {
        if (namesTable(r.table, inputTable)) out.push_back(&r);
    }
    return out;
}

Rules parseRules(std::string_view text, std::string_view source) {
    Rules rules;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last line may lack a newline: `end` is then the text's size and `at` goes one past
        // it, which ends the loop. Blank and comment lines still count towards the line number.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        const std::string where = cat({source, ":", std::to_string(lineNumber), ": "});
        if (line.find('\0') != std::string_view::npos) throw MaskError(where + "a NUL byte");
        const std::vector<std::string> words = wordsOf(line, where);
        if (words.empty()) continue;
        if (words.size() < 2) throw MaskError(where + "a rule is TABLE.COLUMN then what it becomes (a field, null or keep)");
        Rule rule;
        rule.line = lineNumber;
        if (!splitTarget(words[0], rule.table, rule.column)) {
            throw MaskError(where + "'" + words[0] + "' is not TABLE.COLUMN");
        }
        const std::string& action = words[1];
        if (action == "keep") {
            rule.action = Rule::Action::keep;
        } else if (action == "null") {
            rule.action = Rule::Action::null;
        } else if (const auto kind = kindFromName(action)) {
            rule.action = Rule::Action::mask;
            rule.kind = *kind;
        } else {
            throw MaskError(where + "'" + action + "' is not a field, null or keep (fields: " + kindNameList() + ")");
        }
        // Options may come in any order. The checks below depend on the action and kind being
        // settled already, from the second word. A repeated key= replaces the earlier one.
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string& option = words[i];
            if (option == "person") {
                rule.person = true;
            } else if (option == "unique") {
                if (rule.action != Rule::Action::mask || !kindInfo(rule.kind).unique) {
                    throw MaskError(where + "unique is for email, username and uuid, which are one-to-one");
                }
                rule.unique = true;
            } else if (option.starts_with("key=")) {
                rule.key = option.substr(4);
                // A bare key= is refused here too, since an empty key means that the rule has
                // none.
                if (!validKeyName(rule.key)) throw MaskError(where + "a key name is 1 to 64 letters, digits and _-.");
                if (rule.action == Rule::Action::null) throw MaskError(where + "a column made null has no key");
            } else if (option == "filter=state" || option == "filter=sex") {
                if (rule.action != Rule::Action::keep) throw MaskError(where + "filter= is for a column kept as it is");
                rule.filter = option == "filter=state" ? Rule::Filter::state : Rule::Filter::sex;
            } else {
                throw MaskError(where + "'" + option + "' is not an option (key=NAME, person, unique, filter=state, filter=sex)");
            }
        }
        if (rule.person && rule.action == Rule::Action::null) throw MaskError(where + "a column made null cannot key the person");
        // `rule` is not in the list yet, so it meets only earlier ones, with tables compared as
        // spelled. A table may have a state filter and a sex filter on two columns, but not two of
        // the same, and at most one person column.
        for (const Rule& other : rules.rules) {
            if (other.table == rule.table && other.column == rule.column) {
                throw MaskError(cat({where, words[0], " already has a rule (line ", std::to_string(other.line), ")"}));
            }
            if (other.table == rule.table && rule.person && other.person) {
                throw MaskError(cat({where, "table ", rule.table, " already has its person column (line ", std::to_string(other.line), ")"}));
            }
            if (other.table == rule.table && rule.filter != Rule::Filter::none && other.filter == rule.filter) {
                throw MaskError(cat({where, "table ", rule.table, " already has that filter (line ", std::to_string(other.line), ")"}));
            }
        }
        rules.rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace mimeon::mask
