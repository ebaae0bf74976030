#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "generator/bind.h"
#include "generator/request.h"
#include "server/query.h"

namespace mimeon::server {

// GET /v1/people: each parameter is an option of the command line by its long name
// (?count=10&format=json&unique), taken as the command line takes it, with its messages. A flag
// takes no value or an empty one. Options that only make sense on a machine of one's own
// (--output, --threads, --color, --replace) are refused, as are formats that need a file.
// The request is bound (generator/bind.h) with the data sets of `sources`, and with a seed from
// `drawSeed` where it names none (and is not --stats), so that every refusal comes before the
// answer's status.
struct PeopleRequest {
    generator::RunRequest request;
    std::shared_ptr<const generator::BoundRun> bound;  // null when there is an error
    std::string parameter;  // the parameter that is wrong, if any
    std::string error;      // the one-line message, or empty
};
PeopleRequest peopleRequest(const Query& query, const std::function<std::uint64_t()>& drawSeed = {},
                            const generator::DataSources& sources = generator::standardDataSources());

}  // namespace mimeon::server
