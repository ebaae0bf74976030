#pragma once

#include <cstdint>
#include <string>

#include "generator/request.h"
#include "server/query.h"

namespace mimeon::server {

// GET /v1/people: each parameter is an option of the command line by its long name
// (?count=10&format=json&unique), taken as the command line takes it, with its messages. A flag
// takes no value or an empty one. Options that only make sense on a machine of one's own
// (--output, --threads, --color, --replace) are refused, as are formats that need a file.
struct PeopleRequest {
    generator::RunRequest request;
    std::string parameter;  // the parameter that is wrong, if any
    std::string error;      // the one-line message, or empty
};
PeopleRequest peopleRequest(const Query& query);

}  // namespace mimeon::server
