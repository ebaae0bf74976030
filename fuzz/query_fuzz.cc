// The server's query parsing on arbitrary query strings: the bytes taken as a request's target's
// query by the server's strict parser (split at '&', then at the first '=', '+' read as a space,
// %HH decoded, %00 kept as it is), and the parameters read both as /api/ and as /v1/people read
// them. It must never crash; every refusal is one printable line naming a
// parameter the query has; what is accepted is in range; seed texts map as documented.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "generator/fields.h"
#include "generator/format.h"
#include "generator/request.h"
#include "server/api.h"
#include "server/data_sets.h"
#include "server/people.h"
#include "server/query.h"
#include "server/reply.h"

namespace {

using mimeon::server::Query;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

bool printableLine(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    }
    return true;
}

bool has(const Query& query, std::string_view name) {
    for (const auto& param : query) {
        if (param.name == name) return true;
    }
    return false;
}

const std::string* last(const Query& query, std::string_view name) {
    const std::string* value = nullptr;
    for (const auto& param : query) {
        if (param.name == name) value = param.value ? &*param.value : nullptr;
    }
    return value;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return hash;
}

// A 400's body is one line of JSON that names the parameter.
void checkRefusal(const mimeon::server::Reply& reply) {
    check(reply.status == 400 && reply.mediaType == "application/json");
    check(reply.body.starts_with("{\"error\":\"") && reply.body.ends_with("}\n"));
    check(reply.body.find('\n') == reply.body.size() - 1);
    check(reply.body.find(",\"parameter\":") != std::string::npos);
}

void checkSeed(std::string_view text) {
    const std::uint64_t seed = mimeon::server::seedFromText(text);
    if (const auto number = mimeon::generator::parseSeed(text)) check(seed == *number);
    else check(seed == fnv1a(text));
    // A seed shown as info.seed names the same seed again.
    check(mimeon::server::seedFromText(mimeon::server::seedText(seed)) == seed);
}

// The server's data sets without folders: card and us.
const mimeon::server::DataSets& builtInSets() {
    static const mimeon::server::DataSets sets({});
    return sets;
}

void checkApi(const Query& query) {
    constexpr std::uint64_t drawn = 0x0123456789abcdefULL;
    const mimeon::server::ApiRequest r = mimeon::server::apiRequest(query, builtInSets(), [] { return drawn; });
    if (!r.error.empty()) {
        check(printableLine(r.error) && has(query, r.parameter) && r.error.starts_with(r.parameter + ": "));
        checkRefusal(mimeon::server::apiReply(r));
        return;
    }
    check(r.parameter.empty());
    check(r.results >= 1 && r.results <= 5000 && r.page >= 1);
    // Every person's record number is below 2^64 - 1, so its id is page K + 1 of one person.
    check(r.first <= std::numeric_limits<std::uint64_t>::max() - r.results);
    check(r.format == "json" || r.format == "pretty" || r.format == "csv" || r.format == "yaml" || r.format == "xml");
    check((r.data == "card" || r.data == "us") && r.bound != nullptr && (r.data == "card") == !r.bound->drawsPeople());
    // The card's tables record no sex; the fields shown are those the data set has data for.
    check(!(r.sex && r.data == "card"));
    for (std::size_t i = 0; i < r.show.size(); ++i) {
        const auto& field = mimeon::server::apiFields[i];
        check(!r.show[i] || (r.data == "card" ? field.card : field.people));
    }
    if (has(query, "id")) {
        // One person again: the seed of the id's 16 hex digits, page K + 1 of one.
        const std::string& id = *last(query, "id");
        check(r.results == 1 && r.page == r.first + 1 && r.seed == std::stoull(id.substr(0, 16), nullptr, 16));
        check(r.shownSeed == mimeon::server::seedText(r.seed));
    } else {
        check(r.first == (r.page - 1) * r.results);
        const std::string* seed = last(query, "seed");
        if (seed && !seed->empty()) check(r.seed == mimeon::server::seedFromText(*seed) && r.shownSeed == *seed);
        else check(r.seed == drawn && r.shownSeed == mimeon::server::seedText(drawn));
    }
    // A few people written out: info says what was asked.
    if (r.results <= 4) {
        const mimeon::server::Reply reply = mimeon::server::apiReply(r);
        check(reply.status == 200 && !reply.body.empty() && reply.body.back() == '\n');
        if (r.format == "json") {
            check(reply.body.ends_with("\"results\":" + std::to_string(r.results) + ",\"page\":" + std::to_string(r.page) +
                                       ",\"version\":\"1.0\"}}\n"));
        }
    }
}

void checkPeople(const Query& query) {
    const mimeon::server::PeopleRequest p = mimeon::server::peopleRequest(query, builtInSets());
    if (!p.error.empty()) {
        check(printableLine(p.error) && has(query, p.parameter));
        checkRefusal(mimeon::server::badParameter(p.parameter, p.error));
        return;
    }
    check(p.parameter.empty());
    const mimeon::generator::RunRequest& o = p.request;
    // What the server decides itself was left to it.
    check(o.threads == 0 && !o.output && !o.replace && o.color == mimeon::generator::ColorWhen::unset);
    const auto* format = mimeon::generator::findFormat(o.format);
    check(format && !format->needsFile);
    check(o.shardIndex >= 1 && o.shardIndex <= o.shardCount);
    check(!o.chosenFields().empty() && o.chosenFields().size() <= mimeon::generator::fieldTable().size());
    check(o.count == 0 || o.start <= std::numeric_limits<std::uint64_t>::max() - (o.count - 1));
    check(p.bound != nullptr);
    if (const std::string* seed = last(query, "seed"); seed && o.seed) check(o.seed == mimeon::generator::parseSeed(*seed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string target = "/?" + std::string(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto parsed = mimeon::server::parseTarget(target, why);
    if (!parsed) {
        check(printableLine(why));
        return 0;
    }
    // No NUL ever comes out of the decoding: %00 stays as it is.
    for (const auto& param : parsed->query) {
        check(param.name.find('\0') == std::string::npos && (!param.value || param.value->find('\0') == std::string::npos));
        if (param.name == "seed" && param.value) checkSeed(*param.value);
    }
    checkApi(parsed->query);
    checkPeople(parsed->query);
    return 0;
}
