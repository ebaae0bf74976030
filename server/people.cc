#include "server/people.h"

#include <array>
#include <string_view>

#include "generator/format.h"
#include "generator/message_text.h"

namespace mimeon::server {

namespace {

using generator::cat;

// What the server decides itself: where the bytes go, how many threads draw them, colour for a
// terminal. --replace goes only with a file the server would write.
constexpr std::array<std::string_view, 4> serverOnly{"output", "threads", "color", "replace"};

}  // namespace

PeopleRequest peopleRequest(const Query& query, const std::function<std::uint64_t()>& drawSeed,
                            const generator::DataSources& sources) {
    PeopleRequest result;
    for (const Param& param : query) {
        for (std::string_view name : serverOnly) {
            if (param.name == name) {
                result.parameter = param.name;
                result.error = cat({"--", name, " is the server's own choice, not a parameter"});
                return result;
            }
        }
        const generator::RequestOption* option = generator::findRequestOption(param.name);
        // A flag's empty value is the same as none: a form's checkbox sends "name=".
        std::optional<std::string_view> value;
        if (param.value && !(option && option->value.empty() && param.value->empty())) value = *param.value;
        std::string problem = generator::setRequestOption(result.request, param.name, value);
        if (!problem.empty()) {
            result.parameter = param.name;
            result.error = std::move(problem);
            return result;
        }
    }
    if (const auto* format = generator::findFormat(result.request.format); format && format->needsFile) {
        result.parameter = "format";
        result.error = cat({"--format ", result.request.format, " writes a file of its own, which the server does not"});
        return result;
    }
    if (!result.request.seed && !result.request.stats && drawSeed) result.request.seed = drawSeed();
    generator::Bound bound = generator::bind(result.request, sources);
    result.parameter = bound.problem.option;
    result.error = std::move(bound.problem.message);
    result.bound = std::move(bound.run);
    return result;
}

}  // namespace mimeon::server
