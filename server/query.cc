#include "server/query.h"

#include "generator/escaping.h"
#include "generator/message_text.h"

namespace mimeon::server {

std::string jsonString(std::string_view text) {
    return generator::cat({"\"", generator::JsonEscaping{}.inner(text, false), "\""});
}

Reply badParameter(std::string_view parameter, std::string_view message) {
    Reply reply{400, "application/json", "", {}};
    reply.body = generator::cat({"{\"error\":", jsonString(message)});
    if (!parameter.empty()) reply.body += generator::cat({",\"parameter\":", jsonString(parameter)});
    reply.body += "}\n";
    return reply;
}

Reply failure(unsigned status, std::string_view message) {
    return {status, "application/json", generator::cat({"{\"error\":", jsonString(message), "}\n"}), {}};
}

}  // namespace mimeon::server
