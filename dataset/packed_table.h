#pragma once

#include <vector>

#include "dataset/blob.h"

namespace mimeon::dataset {

// The national data set's table packed for a download by dataset/pack_table.py (whose docstring
// gives the layout): "MIMEONPK", u32 version (1), u32 the table's size, u32 its header's size,
// the header, then each section as a method, a varint size and its bytes.
bool isPackedTable(Bytes bytes);
// The table again, byte for byte; a BlobError when the packed bytes do not hold together.
std::vector<unsigned char> unpackTable(Bytes packed);

}  // namespace mimeon::dataset
