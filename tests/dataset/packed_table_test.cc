#include "dataset/packed_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "dataset/us_data.h"

namespace mimeon::dataset {
namespace {

std::vector<unsigned char> packed() {
    std::ifstream in(MIMEON_PACKED_TABLE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table the library embeds, packed by pack_table.py, comes back byte for byte.
TEST(PackedTable, UnpacksToTheBuiltInTable) {
    const std::vector<unsigned char> bytes = packed();
    ASSERT_TRUE(isPackedTable(bytes));
    const Bytes builtIn = UsData::builtInBytes();
    ASSERT_LT(bytes.size(), builtIn.size());
    const std::vector<unsigned char> table = unpackTable(bytes);
    ASSERT_EQ(table.size(), builtIn.size());
    EXPECT_TRUE(std::equal(table.begin(), table.end(), builtIn.begin()));
    EXPECT_FALSE(isPackedTable(builtIn));
}

// Cut short anywhere, or with bytes changed, it is refused or unpacks to some table, never read
// past its end (the sanitizer build watches).
TEST(PackedTable, BrokenBytesAreRefused) {
    const std::vector<unsigned char> bytes = packed();
    for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{23}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
        EXPECT_THROW(unpackTable(Bytes(bytes.data(), size)), BlobError) << size;
    }
    for (std::size_t at = 8; at < bytes.size(); at += bytes.size() / 97) {
        std::vector<unsigned char> changed = bytes;
        changed[at] ^= 0xA5;
        try {
            unpackTable(changed);
        } catch (const BlobError&) {
        }
    }
}

}  // namespace
}  // namespace mimeon::dataset
