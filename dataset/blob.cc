/*
 * Takes apart the data set's bytes: a directory of named sections, lists of texts and lists of
 * weighted entries. Blob checks the directory once, and section then hands out one section's bytes
 * by name. The readers walk their bytes through a ByteReader and throw BlobError when counts,
 * offsets or indexes do not fit. Blob and StringList keep pointers into the bytes they were given,
 * so those bytes must outlive them.
 */
#include "dataset/blob.h"

#include <string>

namespace mimeon::dataset {

void ByteReader::tooShort() { throw BlobError("data set: a section ends too soon"); }

void ByteReader::tooLong() { throw BlobError("data set: a number runs over 64 bits"); }

StringList::StringList(Bytes section, bool verify) {
    ByteReader in(section);
    const std::uint32_t count = in.u32();
    if (count > in.remaining() / 4 - 1) throw BlobError("data set: a list of texts does not add up");
    // One offset more than there are texts gives the last text an end too: 2 texts take 12 bytes
    // of offsets.
    const Bytes offsets = in.take(4 * (static_cast<std::size_t>(count) + 1));
    const Bytes text = in.take(in.remaining());
    // The offsets rise and stay within the text: checked once, so that lookups need not.
    std::uint32_t previous = 0;
    // Equal neighbours pass, as an empty text. Without verify the offsets are taken as they stand.
    for (std::size_t i = 0; verify && i <= count; ++i) {
        const std::uint32_t at = readU32(offsets.data() + 4 * i);
        if (at < previous || at > text.size()) throw BlobError("data set: a list of texts does not add up");
        previous = at;
    }
    count_ = count;
    offsets_ = offsets.data();
    text_ = reinterpret_cast<const char*>(text.data());
}

WeightedList readWeightedList(Bytes bytes, std::uint64_t limit) {
    ByteReader in(bytes);
    const std::uint64_t entries = in.varint();
    const std::uint64_t runs = in.varint();
    // Every entry and run takes a byte at least: a count past the bytes is a broken table.
    if (entries > in.remaining() || runs > entries) throw BlobError("data set: a weighted list does not add up");
    WeightedList list;
    list.indexes.reserve(entries);
    list.weights.reserve(entries);
    for (std::uint64_t r = 0; r < runs; ++r) {
        const std::uint64_t weight = in.varint();
        const std::uint64_t length = in.varint();
        if (length > entries - list.indexes.size()) throw BlobError("data set: a weighted list does not add up");
        // Indexes are stored as steps from the one before, starting at 0 in each run: 3, 2, 4
        // reads as 3, 5, 9.
        std::uint64_t index = 0;
        for (std::uint64_t i = 0; i < length; ++i) {
            index += in.varint();
            if (index >= limit) throw BlobError("data set: an index out of range");
            list.indexes.push_back(static_cast<std::uint32_t>(index));
            list.weights.push_back(weight);
        }
    }
    // Runs cannot overshoot entries, so this catches those that cover too few.
    if (list.indexes.size() != entries) throw BlobError("data set: a weighted list does not add up");
    return list;
}

Blob::Blob(Bytes bytes) {
    ByteReader in(bytes);
    const Bytes magic = in.take(8);
    if (std::string_view(reinterpret_cast<const char*>(magic.data()), 8) != "MIMEONDS") {
        throw BlobError("data set: not a Mimeon data set");
    }
    if (in.u32() != 1) throw BlobError("data set: an unknown format version");
    const std::uint32_t count = in.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes rawName = in.take(8);
        std::string_view name(reinterpret_cast<const char*>(rawName.data()), 8);
        // A name that fills all 8 bytes has no '\0'; find then gives npos and substr keeps it
        // whole.
        name = name.substr(0, name.find('\0'));
        const std::uint32_t offset = in.u32();
        const std::uint32_t size = in.u32();
        // Testing offset first keeps the subtraction from wrapping.
        if (offset > bytes.size() || size > bytes.size() - offset) throw BlobError("data set: a section past the end");
        sections_.push_back({name, bytes.subspan(offset, size)});
    }
}

Bytes Blob::section(std::string_view name) const {
    for (const Section& s : sections_) {
        if (s.name == name) return s.bytes;
    }
    throw BlobError("data set: no section " + std::string(name));
}

}  // namespace mimeon::dataset
