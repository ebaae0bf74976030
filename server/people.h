#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "generator/bind.h"
#include "generator/request.h"
#include "server/data_sets.h"
#include "server/query.h"

namespace mimeon::server {

// Who may set an option of a run: any client, in a request's parameters, or only the operator,
// on the server's command line (where the bytes go, how many threads draw them, colour for a
// terminal, a file's --replace).
enum class Scope : std::uint8_t { client, operatorOnly };
// The scope of the run option `name`; an option missing from the server's table is the
// operator's, so that an option added to the run is never open to clients by default.
Scope scopeOf(std::string_view name);

// GET /v1/people: each parameter is an option of the command line by its long name
// (?count=10&format=json&unique), taken as the command line takes it, with its messages. A flag
// takes no value or an empty one. The operator's options are refused, as are formats that need
// a file; data= takes only the names of `sets`, never a folder. The request is bound
// (generator/bind.h) against `sets`, with a seed from `drawSeed` where it names none (and is not
// --stats), so that every refusal comes before the answer's status.
struct PeopleRequest {
    generator::RunRequest request;
    std::shared_ptr<const generator::BoundRun> bound;  // null when there is an error
    std::string parameter;  // the parameter that is wrong, if any
    std::string error;      // the one-line message, or empty
};
PeopleRequest peopleRequest(const Query& query, const DataSets& sets, const std::function<std::uint64_t()>& drawSeed = {});

}  // namespace mimeon::server
