#pragma once

#include <string>

#include "fill/schema.h"

// The schema of an existing SQLite database, read through SQLite's own account of it (the
// table_xinfo, foreign_key_list, index_list and index_info pragmas): each column's type by
// SQLite's affinity rules and its declared name (VARCHAR(40), DATE, BOOLEAN...), NOT NULL,
// DEFAULT, PRIMARY KEY (an INTEGER PRIMARY KEY as a serial), UNIQUE constraints and indexes,
// foreign keys. A CHECK constraint, which SQLite keeps only as the statement's text, is refused,
// as are unique indexes on expressions. Throws SchemaError.

namespace mimeon::fill {

// Whether `bytes` (a file's first bytes) begin a SQLite database.
bool isSqliteDatabase(std::string_view bytes);

Schema readSqliteSchema(const std::string& path);

}  // namespace mimeon::fill
