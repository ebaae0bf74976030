#pragma once

#include <string>

#include "mask/stream.h"

namespace mimeon::mask {

// An SQLite database file masked into a copy at `output`, through libsqlite3 (loaded on first
// use, as the generator's SQLite output loads it): the rules are checked against the input's
// tables and columns first; the input is copied whole (VACUUM INTO a temporary beside `output`),
// every masked cell of the copy updated in one transaction, row by row as the input holds it, and
// the copy flushed and renamed into place, so `output` is complete or untouched. The input is only
// read. Throws MaskError (rules, values, a table without rowids) or generator::WriteError.
void maskSqlite(const std::string& input, const std::string& output, const MaskContext& context, const StreamOptions& options);

}  // namespace mimeon::mask
