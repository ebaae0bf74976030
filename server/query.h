#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mimeon::server {

// One parameter of a query string, decoded: `?unique` has no value, `?unique=` an empty one.
struct Param {
    std::string name;
    std::optional<std::string> value;
};
using Query = std::vector<Param>;

// %HH of a path, a parameter's name or its value decoded in place, except %00, which stays as it
// is: no NUL ever cuts a path or a value short. The decoded text's length.
std::size_t unescape(char* text);

// FNV-1a, 64 bits, of the bytes: what a text seed stands for, and the tag of a page's file.
std::uint64_t fnv1a64(std::string_view bytes);
// The 16 lower-case hex digits of a word, most significant first.
std::string hex16(std::uint64_t value);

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

// A JSON string literal of `text`, quotes included.
std::string jsonString(std::string_view text);

}  // namespace mimeon::server
