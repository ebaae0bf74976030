#pragma once

#include <string>

#include "fill/plan.h"
#include "fill/write.h"

// A plan's rows as a SQLite database file: the schema's tables made in SQLite's terms (types by
// affinity, NOT NULL, PRIMARY KEY, UNIQUE, FOREIGN KEY, the CHECK lists and number ranges), then
// every row, parents first, in one transaction with foreign_keys on. The file is built beside
// `path` and renamed into place whole (replacing what was there) only once all is in; a failure
// or a stop leaves what was there before. Throws generator::OutputError.

namespace mimeon::fill {

void writeSqlite(const Plan& plan, const WriteOptions& options, const std::string& path);

// The CREATE TABLE statements the file gets, in the plan's order.
std::string sqliteSchema(const Plan& plan);

}  // namespace mimeon::fill
