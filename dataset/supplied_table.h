#pragma once

#include "dataset/blob.h"

namespace mimeon::dataset {

// In a build that does not embed the national data set's table (the npm package's module), the
// host gives it once, before the first use of UsData::builtIn(): from then on builtInPresent()
// is true and builtIn() reads these bytes, which must stay in place for the rest of the program.
// A BlobError, and nothing supplied, when the bytes are not a table that holds together, or when
// a table was supplied already.
void supplyBuiltInTable(Bytes table);

}  // namespace mimeon::dataset
