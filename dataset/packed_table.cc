/*
 * Rebuilds the full table from its packed form. The header is copied first, since its entries say
 * where each section starts and how long it is; the sections are then decoded straight into those
 * places, in the header's order. The alias section is worked out from the finished places section,
 * so places must come before it. Counts and sizes are compared with the room they are to fill
 * before anything is written, and a mismatch ends in a BlobError.
 */
#include "dataset/packed_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mimeon::dataset {

namespace {

// The values are the method bytes of the packed format, so their order is part of it: inserting
// one in the middle would make existing packed tables decode wrongly.
enum Method : std::uint8_t { raw, strings, places, alias };
constexpr std::size_t placeRowSize = 28;

[[noreturn]] void broken() { throw BlobError("data set: the packed table does not hold together"); }

// Maps 0, 1, 2, 3 to 0, -1, 1, -2, so that small differences of either sign stay short as varints.
std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

// Writes byte by byte, lowest first, so the result depends neither on the host's byte order nor on
// the alignment of `at`.
void putU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Refuses a value over 32 bits rather than dropping its high bits.
std::uint32_t narrow(std::uint64_t v) {
    if (v > 0xFFFFFFFFu) broken();
    return static_cast<std::uint32_t>(v);
}

// Each writes the section into `to` (its size in the header, zero-filled).
void unpackStrings(ByteReader in, std::span<unsigned char> to) {
    // The packed form is a count and newline-ended texts; the table has a count, count + 1 offsets
    // and the texts without newlines. For "ab" and "c", head is 4 + 4 * 3 = 16, the offsets are 0,
    // 2 and 3, and the text is "abc".
    const std::uint64_t count = in.varint();
    const std::size_t head = 4 + 4 * (count + 1);
    // The first test also covers a count so large that the sum for head wrapped around.
    if (count > to.size() / 4 || head > to.size()) broken();
    putU32(to.data(), static_cast<std::uint32_t>(count));
    std::size_t text = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        putU32(to.data() + 4 + 4 * i, static_cast<std::uint32_t>(text));
        const Bytes rest = in.take(in.remaining());
        const auto* end = static_cast<const unsigned char*>(std::memchr(rest.data(), '\n', rest.size()));
        if (!end) broken();
        const auto length = static_cast<std::size_t>(end - rest.data());
        // The subtraction cannot wrap: head fits in the section, and text has grown only by
        // lengths that passed this test.
        if (length > to.size() - head - text) broken();
        std::memcpy(to.data() + head + text, rest.data(), length);
        text += length;
        in = ByteReader(rest.subspan(length + 1));
    }
    // The extra offset marks the end of the last text.
    putU32(to.data() + 4 + 4 * count, static_cast<std::uint32_t>(text));
}

// Rows are packed column by column, so each loop fills one field, or one byte of a field, over all
// rows. The order of the loops is the order of the packed bytes and cannot change alone.
void unpackPlaces(ByteReader in, std::span<unsigned char> to) {
    const std::uint64_t count = in.varint();
    if (to.size() < 4 || count > (to.size() - 4) / placeRowSize) broken();
    putU32(to.data(), static_cast<std::uint32_t>(count));
    unsigned char* rows = to.data() + 4;
    const auto row = [&](std::uint64_t r) { return rows + r * placeRowSize; };
    std::int64_t zip = 0;
    for (std::uint64_t r = 0; r < count; ++r) {
        // ZIP codes are stored as differences from the row before. The digits are written from the
        // last back, with leading zeros: 501 becomes "00501".
        zip += unzigzag(in.varint());
        if (zip < 0 || zip > 99999) broken();
        for (int d = 4, z = static_cast<int>(zip); d >= 0; --d, z /= 10) row(r)[d] = static_cast<unsigned char>('0' + z % 10);
    }
    for (std::size_t column : {5, 6, 7}) {
        const Bytes bytes = in.take(count);
        for (std::uint64_t r = 0; r < count; ++r) row(r)[column] = bytes[r];
    }
    for (std::uint64_t r = 0; r < count; ++r) putU32(row(r) + 8, narrow(in.varint()));
    for (std::size_t column : {12, 16}) {
        std::int64_t v = 0;
        for (std::uint64_t r = 0; r < count; ++r) {
            v += unzigzag(in.varint());
            // The cast keeps the low 32 bits, which is how a negative coordinate is stored as an
            // i32.
            putU32(row(r) + column, static_cast<std::uint32_t>(v));
        }
    }
    for (std::size_t column : {20, 21, 22, 23}) {
        const Bytes bytes = in.take(count);
        for (std::uint64_t r = 0; r < count; ++r) row(r)[column] = bytes[r];
    }
    // First area codes are not packed but follow from the counts in byte 7: counts of 2, 1 and 3
    // give 0, 2 and 3.
    std::uint32_t first = 0;
    for (std::uint64_t r = 0; r < count; ++r) {
        putU32(row(r) + 24, first);
        first += row(r)[7];
    }
}

// Vose's algorithm in integers over the places' populations, as scripts/build-data builds it.
void unpackAlias(Bytes placeSection, std::span<unsigned char> to) {
    if (placeSection.size() < 4) broken();
    const std::uint32_t n = readU32(placeSection.data());
    if (to.size() != static_cast<std::size_t>(n) * 8 || placeSection.size() < 4 + static_cast<std::size_t>(n) * placeRowSize) broken();
    std::vector<std::uint64_t> scaled(n);
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t w = readU32(placeSection.data() + 4 + static_cast<std::size_t>(i) * placeRowSize + 8);
        // Weights are scaled by n so that the average row has exactly `total`: rows below it are
        // small and need an alias, the others have some to give.
        scaled[i] = w * n;
        total += w;
    }
    // The bound keeps the 32-bit shift below within 64 bits, as a small row's scaled weight is
    // less than total.
    if (total == 0 || total >= (std::uint64_t{1} << 31)) broken();
    std::vector<std::uint32_t> small, large;
    for (std::uint32_t i = 0; i < n; ++i) (scaled[i] < total ? small : large).push_back(i);
    // A row left without a partner keeps this cell, which leads to itself whichever side of the
    // threshold a draw falls.
    for (std::uint32_t i = 0; i < n; ++i) {
        putU32(to.data() + 8 * i, 0xFFFFFFFFu);
        putU32(to.data() + 8 * i + 4, i);
    }
    // With populations 1 and 3, scaled is 2 and 6 and total is 4. Row 0 gets threshold 0x80000000
    // and alias 1, and row 1 drops to 6 - 2 = 4 and keeps its own cell. Taking rows from the back
    // of both lists fixes who is paired with whom, so another order would give different bytes.
    while (!small.empty() && !large.empty()) {
        const std::uint32_t s = small.back();
        small.pop_back();
        const std::uint32_t g = large.back();
        putU32(to.data() + 8 * s, static_cast<std::uint32_t>((scaled[s] << 32) / total));
        putU32(to.data() + 8 * s + 4, g);
        scaled[g] -= total - scaled[s];
        if (scaled[g] < total) {
            large.pop_back();
            small.push_back(g);
        }
    }
}

}  // namespace

bool isPackedTable(Bytes bytes) {
    return bytes.size() >= 8 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 8) == "MIMEONPK";
}

std::vector<unsigned char> unpackTable(Bytes packed) {
    if (!isPackedTable(packed)) broken();
    ByteReader in(packed.subspan(8));
    if (in.u32() != 1) throw BlobError("data set: an unknown version of the packed table");
    const std::uint32_t size = in.u32();
    const std::uint32_t header = in.u32();
    // A table of at most 1 GiB, the most a module's memory holds.
    if (header > size || header < 16 || size > (1u << 30)) broken();
    std::vector<unsigned char> table(size);
    std::memcpy(table.data(), in.take(header).data(), header);
    const std::uint32_t count = readU32(table.data() + 12);
    // Keeps every 16-byte entry inside the header: an 8-byte name, the offset and the length.
    if (count > (header - 16) / 16) broken();
    Bytes placeSection;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = table.data() + 16 + 16 * i;
        const auto* nameBytes = reinterpret_cast<const char*>(entry);
        // The search stops after 8 bytes because a name that fills the field has no terminating
        // zero.
        const std::string_view name(nameBytes, static_cast<std::size_t>(std::find(nameBytes, nameBytes + 8, '\0') - nameBytes));
        const std::uint32_t offset = readU32(entry + 8), length = readU32(entry + 12);
        if (offset < header || offset > size || length > size - offset) broken();
        const std::span<unsigned char> to(table.data() + offset, length);
        const std::uint8_t method = in.u8();
        // The section gets a reader over its own bytes alone, so its decoder cannot run on into
        // the next one.
        const ByteReader payload(in.take(in.varint()));
        switch (method) {
            case raw: {
                ByteReader copy = payload;
                if (copy.remaining() != length) broken();
                std::memcpy(to.data(), copy.take(length).data(), length);
                break;
            }
            case strings: unpackStrings(payload, to); break;
            case places: unpackPlaces(payload, to); break;
            case alias: unpackAlias(placeSection, to); break;
            default: broken();
        }
        // This is a view into `table`, which stays valid because the vector is not resized after
        // this point. Until it is set it is empty, and unpackAlias rejects that.
        if (name == "places") placeSection = to;
    }
    return table;
}

}  // namespace mimeon::dataset
