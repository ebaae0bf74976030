#include "server/people.h"

#include <array>
#include <string_view>

#include "generator/format.h"
#include "generator/message_text.h"

namespace mimeon::server {

namespace {

using generator::cat;

struct ScopedOption {
    std::string_view name;
    Scope scope;
};
// Every option of a run, by the command line's long name. data is a client's only as the name of
// a data set the operator made available (DataSets), never as a folder.
constexpr std::array<ScopedOption, 23> scopes{{
    {"count", Scope::client},       {"format", Scope::client},     {"fields", Scope::client},
    {"state", Scope::client},       {"sex", Scope::client},        {"min-age", Scope::client},
    {"max-age", Scope::client},     {"as-of", Scope::client},      {"seed", Scope::client},
    {"start", Scope::client},       {"shard", Scope::client},      {"standalone", Scope::client},
    {"threads", Scope::operatorOnly}, {"unique", Scope::client},   {"stats", Scope::client},
    {"no-header", Scope::client},   {"crlf", Scope::client},       {"color", Scope::operatorOnly},
    {"output", Scope::operatorOnly}, {"table", Scope::client},     {"replace", Scope::operatorOnly},
    {"data", Scope::client},        {"safe-phones", Scope::client},
}};

}  // namespace

Scope scopeOf(std::string_view name) {
    for (const ScopedOption& s : scopes) {
        if (s.name == name) return s.scope;
    }
    return Scope::operatorOnly;
}

PeopleRequest peopleRequest(const Query& query, const DataSets& sets, const std::function<std::uint64_t()>& drawSeed) {
    PeopleRequest result;
    const auto refuse = [&result](std::string_view parameter, std::string message) {
        result.parameter = std::string(parameter);
        result.error = std::move(message);
        return result;
    };
    for (const Param& param : query) {
        const generator::RequestOption* option = generator::findRequestOption(param.name);
        if (option && scopeOf(param.name) == Scope::operatorOnly) {
            return refuse(param.name, cat({"--", param.name, " is the server's own choice, not a parameter"}));
        }
        // Only the names the operator made available: one message for every other value, so
        // that no answer tells whether a file or folder of that name exists.
        if (param.name == "data" && !(param.value && sets.has(*param.value))) return refuse("data", sets.unknown());
        // A flag's empty value is the same as none: a form's checkbox sends "name=".
        std::optional<std::string_view> value;
        if (param.value && !(option && option->value.empty() && param.value->empty())) value = *param.value;
        if (std::string problem = generator::setRequestOption(result.request, param.name, value); !problem.empty()) {
            return refuse(param.name, std::move(problem));
        }
    }
    if (const auto* format = generator::findFormat(result.request.format); format && format->needsFile) {
        return refuse("format", cat({"--format ", result.request.format, " writes a file of its own, which the server does not"}));
    }
    if (!result.request.seed && !result.request.stats && drawSeed) result.request.seed = drawSeed();
    generator::Bound bound = generator::bind(result.request, sets);
    result.parameter = bound.problem.option;
    result.error = std::move(bound.problem.message);
    result.bound = std::move(bound.run);
    return result;
}

}  // namespace mimeon::server
