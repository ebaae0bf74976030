// The server's query parsing on arbitrary query strings: the bytes up to the first NUL are split
// as libmicrohttpd splits a query (at '&', then at the first '=', '+' read as a space), each name
// and value unescaped by the server's own unescaping, and the parameters read both as /api/ and as
// /v1/people read them. It must never crash; every refusal is one printable line naming a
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
#include "server/people.h"
#include "server/query.h"

namespace {

using mimeon::server::Query;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// One name or value: '+' a space, then %HH decoded, with what the unescaping must keep.
std::string decoded(std::string_view raw) {
    std::string text(raw);
    for (char& c : text) {
        if (c == '+') c = ' ';
    }
    const std::string before = text;
    const std::size_t length = mimeon::server::unescape(text.data());
    // No NUL comes out of %00 or anything else: the text is as long as the length says.
    check(length <= before.size() && std::strlen(text.c_str()) == length);
    text.resize(length);
    if (before.find('%') == std::string::npos) check(text == before);
    // Each "%00" is left as it is ("%2500" makes one more): never fewer come out than went in.
    std::size_t nulsBefore = 0;
    std::size_t nulsAfter = 0;
    for (std::size_t at = before.find("%00"); at != std::string::npos; at = before.find("%00", at + 3)) ++nulsBefore;
    for (std::size_t at = text.find("%00"); at != std::string::npos; at = text.find("%00", at + 1)) ++nulsAfter;
    check(nulsAfter >= nulsBefore);
    return text;
}

Query split(std::string_view query) {
    Query out;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) out.push_back({decoded(part), std::nullopt});
        else out.push_back({decoded(part.substr(0, equals)), decoded(part.substr(equals + 1))});
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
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

void checkApi(const Query& query) {
    constexpr std::uint64_t drawn = 0x0123456789abcdefULL;
    const mimeon::server::ApiRequest r = mimeon::server::apiRequest(query, drawn);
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
    for (std::size_t i = 0; i < r.show.size(); ++i) check(!r.show[i] || mimeon::server::apiFields[i].hasData);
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
    const mimeon::server::PeopleRequest p = mimeon::server::peopleRequest(query);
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
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The query as the library holds it: a C string.
    bytes = bytes.substr(0, bytes.find('\0'));
    const Query query = split(bytes);
    for (const auto& param : query) {
        if (param.name == "seed" && param.value) checkSeed(*param.value);
    }
    checkApi(query);
    checkPeople(query);
    return 0;
}
