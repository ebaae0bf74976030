// The national data set's table as the library holds it: embedded at build time (embed.cmake).

#include "dataset/us_data.h"

namespace mimeon::dataset {

extern const std::size_t usBlobBytesSize;
extern const char usBlobBytes[];

Bytes UsData::builtInBytes() { return {reinterpret_cast<const unsigned char*>(usBlobBytes), usBlobBytesSize}; }

bool UsData::builtInPresent() { return usBlobBytesSize != 0; }

}  // namespace mimeon::dataset
