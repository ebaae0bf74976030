#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "generator/bind.h"
#include "server/data_sets.h"
#include "server/query.h"
#include "server/reply.h"

namespace mimeon::server {

// GET /api/, in the shape of the Random User Generator API's responses, with the people Mimeon
// has and nothing else (README, "The people API", maps each parameter and field):
//   results  1 to 5000 people (default 1)
//   page     from 1: people (page - 1) * results onwards of the seed's sequence (default 1)
//   seed     any text (seedFromText); none or empty: a seed drawn from `drawSeed`, which is
//            called only then
//   inc, exc the fields shown or left out, by name; never which people are drawn
//   format   json (default), pretty, csv, yaml or xml
//   nat      us (the only nationality Mimeon has)
//   gender   male or female (none or empty: both, as the data set mixes them); the card's
//            tables record no sex, so data=card refuses it
//   data     a data set of `sets`, as /v1/people takes it (default us, the national one); card
//            gives the people and the bytes /api/ gave before it had the national data set
//   id       one person again, as its `id` field gave it: SEED-K, SEED in 16 hex digits (of the
//            same data=)
// Other parameters are ignored, as that API ignores them. A bad value gets 400.
Reply apiReply(const Query& query, const DataSets& sets, const std::function<std::uint64_t()>& drawSeed);

// The fields of that API's people, in its order; Mimeon shows those it has data for: the card's
// tables the fewest, a data set of people (national or a folder's) sex and a second number too.
struct ApiField {
    std::string_view name;
    bool card;    // the card's tables have data for it
    bool people;  // a data set of people has
};
inline constexpr std::array<ApiField, 12> apiFields{{
    {"gender", false, true},      {"name", true, true},  {"location", true, true}, {"email", true, true},
    {"login", true, true},        {"registered", false, false}, {"dob", true, true},  {"phone", true, true},
    {"cell", false, true},        {"id", true, true},    {"picture", false, false}, {"nat", true, true},
}};

// What a query to /api/ asks for, read, checked and bound; apiReply draws and writes it.
struct ApiRequest {
    std::uint64_t seed = 0;
    std::string shownSeed;            // info.seed: the seed text as given, or the drawn seed's seedText
    std::uint64_t first = 0;          // the first person's record number
    std::uint64_t results = 1;        // 1 to 5000
    std::uint64_t page = 1;           // from 1; first is (page - 1) * results
    std::string format = "json";      // json, pretty, csv, yaml or xml
    std::string data = "us";          // the data set's name, one of the server's
    std::optional<char> sex;          // 'F' or 'M': gender=female or male
    std::array<bool, 12> show{};      // by apiFields
    // The people's run (generator/bind.h): its generator draws them; null when there is an error.
    std::shared_ptr<const generator::BoundRun> bound;
    std::string parameter;            // the parameter that is wrong, if any
    std::string error;                // the one-line message, or empty
};
ApiRequest apiRequest(const Query& query, const DataSets& sets, const std::function<std::uint64_t()>& drawSeed);
Reply apiReply(const ApiRequest& request);  // a 400 if request.error is set

// The time zone a person's place is in, as that API gives it: the offset from UTC on the data
// set's reference date, 2025-01-01 ("-5:00"), and a description ("Eastern Standard Time
// (America/Detroit)"). For each IANA name the national data set holds; std::nullopt for any other.
struct ApiTimeZone {
    std::string offset;
    std::string description;
};
std::optional<ApiTimeZone> apiTimeZone(std::string_view zone);

// The 64-bit seed of a seed text: a number as --seed takes it (42, 0x2a) is that number, so that
// ?seed=42 draws the people of `mimeon --seed 42`; any other text is its 64-bit FNV-1a hash
// (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over its bytes as given.
std::uint64_t seedFromText(std::string_view text);

// The text a drawn seed is shown as in info.seed: "0x" and 16 hex digits, which seedFromText
// takes back as the same seed.
std::string seedText(std::uint64_t seed);

}  // namespace mimeon::server
