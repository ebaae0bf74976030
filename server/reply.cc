/*
 * Builds JSON error replies, one object and a newline each, with the texts passed through
 * jsonString rather than set between quotes here.
 */
#include "server/reply.h"

#include "generator/message_text.h"
#include "server/text.h"

namespace mimeon::server {

Reply badParameter(std::string_view parameter, std::string_view message) {
    Reply reply{400, "application/json", "", {}};
    reply.body = generator::cat({"{\"error\":", jsonString(message), ",\"parameter\":", jsonString(parameter), "}\n"});
    return reply;
}

// The caller's status is used as given.
Reply failure(unsigned status, std::string_view message) {
    return {status, "application/json", generator::cat({"{\"error\":", jsonString(message), "}\n"}), {}};
}

}  // namespace mimeon::server
