#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mimeon::server {

// A response held whole in memory.
struct Reply {
    unsigned status = 200;
    std::string mediaType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond Content-Type
};

// 400 and its JSON body: {"error":MESSAGE,"parameter":NAME} (NAME may be empty: "?=1" has a
// parameter of no name).
Reply badParameter(std::string_view parameter, std::string_view message);
// Any other failure as a JSON body {"error":MESSAGE}.
Reply failure(unsigned status, std::string_view message);

}  // namespace mimeon::server
