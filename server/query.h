#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mimeon::server {

// One parameter of a query string, decoded: `?unique` has no value, `?unique=` an empty one.
struct Param {
    std::string name;
    std::optional<std::string> value;
};
using Query = std::vector<Param>;

// A request's target in origin form ("/path?query"): the path and the parameters decoded ('+'
// a space in the query, %HH a byte). %00 stays as it is in a parameter, so that no NUL ever cuts a
// value short, and is refused in the path. std::nullopt, with `why` set, for a target that is not
// well-formed: not beginning with '/', a control byte, a space or DEL, a '%' without two hex
// digits after it.
struct Target {
    std::string path;
    Query query;
};
std::optional<Target> parseTarget(std::string_view target, std::string& why);

}  // namespace mimeon::server
