#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/fields.h"

namespace mimeon::mask {

// What a masked cell becomes: one of the generator's fields, or a full name ("Bill Harris").
enum class Kind : std::uint8_t {
    firstName,
    lastName,
    fullName,
    email,
    username,
    phone,
    streetAddress,
    city,
    state,
    zip,
    county,
    birthDate,
    uuid,
    sex,
    age,
    timeZone,
    latitude,
    longitude,
};

struct KindInfo {
    Kind kind;
    std::string_view name;                 // as a rules file names it
    std::optional<generator::Field> field;  // the generator's field whose text it is, if one
    bool unique;                           // distinct real values always get distinct fakes
};
std::span<const KindInfo> kinds();
const KindInfo& kindInfo(Kind kind);
std::optional<Kind> kindFromName(std::string_view name);
std::string kindNameList();

// One line of a rules file: what one column becomes.
struct Rule {
    enum class Action : std::uint8_t { mask, null, keep };
    enum class Filter : std::uint8_t { none, state, sex };
    std::string table;   // "customers", "public.customers"
    std::string column;
    Action action = Action::keep;
    Kind kind = Kind::firstName;  // for mask
    std::string key;              // the declared join key (key=NAME); empty: none
    bool person = false;          // the column's real value keys the row's person
    bool unique = false;          // declared unique (the kind must be one that is)
    Filter filter = Filter::none; // the real value narrows the row's person to its state or sex
    int line = 0;
};

struct Rules {
    std::vector<Rule> rules;
    // The rules of one table, by the input's name for it: "public.customers" takes the rules of
    // "public.customers" and of "customers".
    std::vector<const Rule*> forTable(std::string_view inputTable) const;
    bool namesTable(std::string_view ruleTable, std::string_view inputTable) const;
};

// Parses a rules file; `source` names it in messages. Throws MaskError ("rules.txt:3: ...").
Rules parseRules(std::string_view text, std::string_view source);

// A table's name as the rules match it: the name without its schema.
std::string_view unqualified(std::string_view table);

}  // namespace mimeon::mask
