#pragma once

#include <string>
#include <string_view>

namespace mimeon::generator {

// Why a request cannot run: the option it is about (the command line's long name, "min-age")
// and the one-line message. A host that names the option (the server's parameter) takes it from
// `option`, never from the message.
struct Problem {
    std::string_view option;  // empty: about no one option (a host's own request)
    std::string message;      // empty: no problem
    explicit operator bool() const { return !message.empty(); }
};

}  // namespace mimeon::generator
