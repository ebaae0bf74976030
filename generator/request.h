#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/fields.h"
#include "generator/filters.h"
#include "generator/unique_space.h"

namespace mimeon::generator {

enum class ColorWhen : std::uint8_t { unset, never, always, automatic };

// What a host asks of the generator: the same for the command line, the page, the Python
// module, the npm package and the server. Options a host does not set keep these defaults.
struct RunRequest {
    std::uint64_t count = 1;
    std::optional<std::uint64_t> seed;  // absent: the host draws one (the operating system's random source)
    std::uint64_t start = 0;            // the first record number
    std::uint64_t shardIndex = 1;       // 1 to shardCount
    std::uint64_t shardCount = 1;
    bool standalone = false;            // each shard a complete file of its format
    unsigned threads = 0;               // 0: the host's choice
    std::string format = "csv";
    std::vector<Field> fields;          // empty: defaultFields
    bool unique = false;
    bool stats = false;                 // only count the distinct records
    bool noHeader = false;
    bool crlf = false;
    ColorWhen color = ColorWhen::unset;
    std::optional<std::string> table;   // the sql and sqlite formats' table (default "people")
    bool replace = false;
    std::optional<std::string> output;  // a file; absent: the host's own stream
    std::vector<std::string> states;    // draw only places of these states (two-letter codes); empty: all
    std::optional<char> sex;            // 'F' or 'M': needs a data set that records sex
    std::optional<unsigned> minAge;     // draw only people of these ages at asOf
    std::optional<unsigned> maxAge;
    std::optional<CivilDate> asOf;      // the date ages count from; absent: the data set's reference date
    std::string data;                   // the data set: card (the card's tables), us (the national one) or a folder's; empty: dataSetName()'s default
    bool safePhones = false;            // --data us: phones 555-0100 to 555-0199 only

    const std::vector<Field>& chosenFields() const;
    // The data set drawn from: --data, or without it the national data set ("us"), except for
    // --format card, which shows the card's tables only, and in a build without the national
    // data set (`national` false), where it is the card's.
    std::string_view dataSetName(bool national = true) const {
        if (!data.empty()) return data;
        return national && format != "card" ? std::string_view("us") : std::string_view("card");
    }
    std::string_view tableName() const { return table ? std::string_view(*table) : std::string_view("people"); }
};

// One option of a request by the command line's long name, with the value as text: every host
// parses and refuses values alike, with the same one-line messages. Whether the options go
// together, and with the data set, is bind()'s to say (generator/bind.h).
struct RequestOption {
    std::string_view name;   // "count"
    char letter;             // 'n', or 0
    std::string_view value;  // the value's name for help ("N"); empty if it takes none; "[=WHEN]" if optional
    std::string_view help;
    std::string (*apply)(RunRequest& request, std::optional<std::string_view> value);
};
std::span<const RequestOption> requestOptions();
const RequestOption* findRequestOption(std::string_view name);

// Sets option `name` from its text; gives the one-line message of what is wrong, or an empty
// text. A flag (no value) takes std::nullopt.
std::string setRequestOption(RunRequest& request, std::string_view name, std::optional<std::string_view> value);

// How many distinct records the chosen fields allow under a request's data set and filters, as
// --stats prints it and --unique walks them (BoundRun::distinctRecords()): the number (at most 2^126 for a data set's
// people, 2^64 where a field tells every record apart) and its decimal text (the whole count).
struct DistinctRecords {
    Wide size;
    std::string text;
};
// The fields' names, separated by commas.
std::string fieldList(const std::vector<Field>& fields);

// Whole numbers as the options take them: decimal with an optional exponent ("1e6") or 0x hex.
std::optional<std::uint64_t> parseCount(std::string_view text);
std::optional<std::uint64_t> parseSeed(std::string_view text);

}  // namespace mimeon::generator
