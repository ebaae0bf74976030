// The national data set's table given at run time (supplied_table.h), in place of builtin_table.cc.

#include "dataset/supplied_table.h"

#include "dataset/us_data.h"

namespace mimeon::dataset {

namespace {
Bytes supplied;
}  // namespace

void supplyBuiltInTable(Bytes table) {
    if (!supplied.empty()) throw BlobError("data set: the national data set's table is given already");
    // Every row and offset checked once, as for any table read from outside: a draw reads them
    // unchecked.
    const UsData check(table, true);
    supplied = table;
}

Bytes UsData::builtInBytes() { return supplied; }

bool UsData::builtInPresent() { return !supplied.empty(); }

}  // namespace mimeon::dataset
