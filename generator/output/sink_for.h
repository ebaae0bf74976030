#pragma once

#include <memory>

#include "generator/bind.h"
#include "generator/sink.h"

namespace mimeon::generator {

// Where a bound run's bytes go, for every host alike: a file of the format's own (a SQLite
// database) at --output, the file --output names (renamed into place whole at the end), or
// standard output. Opened at once, before any record is drawn: a path that cannot be written
// costs nothing. Throws OutputError.
std::unique_ptr<Sink> sinkFor(const BoundRun& bound);

}  // namespace mimeon::generator
