#pragma once

#include <stdexcept>
#include <string>

#include "fill/plan.h"
#include "fill/write.h"

// A plan's rows straight into PostgreSQL by COPY through libpq (loaded when a connection is
// first made), table by table, parents first, into the tables as they are, or made first from
// the schema's own text. In one transaction, or one per table. A failing load is rolled back
// and named by its table and row; a stop (see generator/output/stop_cleanup.h) rolls back too and
// throws StopRequested. No message holds the connection string, which may hold a password.
// Shards of one run may load into one database at once (see LoadOptions::waitSeconds).

namespace mimeon::fill {

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoadOptions {
    bool create = false;    // run the schema's text before the rows
    bool perTable = false;  // commit after each table
    // Shard I of N (WriteOptions' shard and shards), loading at the same time as the others into
    // the same database: each table's slice in a transaction of its own, once every shard has
    // committed the tables it references. How long to wait for a shard not yet started or not
    // heard from (every working one speaks each second) before stopping.
    unsigned waitSeconds = 120;
};

void loadPostgres(const Plan& plan, const WriteOptions& options, const std::string& connection, const std::string& schemaText,
                  const LoadOptions& load);

}  // namespace mimeon::fill
