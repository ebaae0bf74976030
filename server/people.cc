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

PeopleRequest peopleRequest(const Query& query) {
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
    if (std::string problem = generator::validate(result.request); !problem.empty()) {
        result.error = std::move(problem);
        // The option the message begins with, when it names one ("--crlf does not apply ...").
        if (result.error.starts_with("--")) {
            const std::size_t end = result.error.find_first_of(" :", 2);
            result.parameter = result.error.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        }
    }
    return result;
}

}  // namespace mimeon::server
