#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/query.h"
#include "server/reply.h"

namespace mimeon::server {

// GET /api/, in the shape of the Random User Generator API's responses, with the people Mimeon
// has and nothing else (README, "The people API", maps each parameter and field):
//   results  1 to 5000 people (default 1)
//   page     from 1: people (page - 1) * results onwards of the seed's sequence (default 1)
//   seed     any text (seedFromText); none or empty: a seed drawn from `drawnSeed`
//   inc, exc the fields shown or left out, by name; never which people are drawn
//   format   json (default), pretty, csv, yaml or xml
//   nat      us (the only nationality Mimeon has)
//   gender   refused: no data set of Mimeon's records sex yet
//   id       one person again, as its `id` field gave it: SEED-K, SEED in 16 hex digits
// Other parameters are ignored, as that API ignores them. A bad value gets 400.
Reply apiReply(const Query& query, std::uint64_t drawnSeed);

// The fields of that API's people, in its order; Mimeon shows those it has data for.
struct ApiField {
    std::string_view name;
    bool hasData;
};
inline constexpr std::array<ApiField, 12> apiFields{{
    {"gender", false}, {"name", true}, {"location", true}, {"email", true}, {"login", true}, {"registered", false},
    {"dob", true},     {"phone", true}, {"cell", false},   {"id", true},     {"picture", false}, {"nat", true},
}};

// What a query to /api/ asks for, read and checked; apiReply draws and writes it.
struct ApiRequest {
    std::uint64_t seed = 0;
    std::string shownSeed;            // info.seed: the seed text as given, or the drawn seed's seedText
    std::uint64_t first = 0;          // the first person's record number
    std::uint64_t results = 1;        // 1 to 5000
    std::uint64_t page = 1;           // from 1; first is (page - 1) * results
    std::string format = "json";      // json, pretty, csv, yaml or xml
    std::array<bool, 12> show{};      // by apiFields
    std::string parameter;            // the parameter that is wrong, if any
    std::string error;                // the one-line message, or empty
};
ApiRequest apiRequest(const Query& query, std::uint64_t drawnSeed);
Reply apiReply(const ApiRequest& request);  // a 400 if request.error is set

// The 64-bit seed of a seed text: a number as --seed takes it (42, 0x2a) is that number, so that
// ?seed=42 draws the people of `mimeon --seed 42`; any other text is its 64-bit FNV-1a hash
// (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over its bytes as given.
std::uint64_t seedFromText(std::string_view text);

// The text a drawn seed is shown as in info.seed: "0x" and 16 hex digits, which seedFromText
// takes back as the same seed.
std::string seedText(std::uint64_t seed);

}  // namespace mimeon::server
