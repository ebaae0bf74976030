#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace mimeon::dataset {

// A compact table as scripts/build-data writes it. All numbers are little-endian:
//   "MIMEONDS", u32 format version (1), u32 section count,
//   per section: name (8 bytes, NUL-padded), u32 offset from the start, u32 size.
// Section contents are described where they are read (us_data.cc). A table that does not hold
// together is refused with a BlobError, never read past its end.
class BlobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Bytes = std::span<const unsigned char>;

inline std::uint32_t readU32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
inline std::uint16_t readU16(const unsigned char* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }

// A cursor over the bytes of one section.
class ByteReader {
public:
    explicit ByteReader(Bytes bytes) : bytes_(bytes) {}

    std::uint32_t u32() { return readU32(take(4).data()); }
    std::uint16_t u16() { return readU16(take(2).data()); }
    std::uint8_t u8() {
        if (at_ == bytes_.size()) tooShort();
        return bytes_[at_++];
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    // LEB128: seven bits a byte, low bits first.
    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t byte = u8();
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        tooLong();
    }
    Bytes take(std::size_t n) {
        if (n > remaining()) tooShort();
        const Bytes part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }
    void skip(std::size_t n) { take(n); }

    std::size_t position() const { return at_; }
    std::size_t remaining() const { return bytes_.size() - at_; }

private:
    [[noreturn]] static void tooShort();
    [[noreturn]] static void tooLong();

    Bytes bytes_;
    std::size_t at_ = 0;
};

// A list of texts: u32 count, u32 offsets[count + 1] into the bytes that follow, then the UTF-8
// bytes. A view: nothing is copied.
class StringList {
public:
    StringList() = default;
    // `verify`: every offset checked (else only the list's frame, for a table known good).
    explicit StringList(Bytes section, bool verify = true);

    std::size_t size() const { return count_; }
    // Where text i's offset is kept, for fetching it ahead.
    const void* offsetAddress(std::size_t i) const { return offsets_ + 4 * i; }
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t from = readU32(offsets_ + 4 * i);
        return {text_ + from, static_cast<std::size_t>(readU32(offsets_ + 4 * i + 4) - from)};
    }

private:
    std::size_t count_ = 0;
    const unsigned char* offsets_ = nullptr;
    const char* text_ = nullptr;
};

// The weighted list of one table: varint entry count, varint run count, then per run of equal
// weights the varint weight, the varint run length and the run's indexes ascending, each as the
// difference from the one before (the first from 0).
struct WeightedList {
    std::vector<std::uint32_t> indexes;
    std::vector<std::uint64_t> weights;
};
// `limit` bounds the indexes: each must be below it.
WeightedList readWeightedList(Bytes bytes, std::uint64_t limit);

class Blob {
public:
    explicit Blob(Bytes bytes);
    // The named section; a BlobError when there is none.
    Bytes section(std::string_view name) const;

private:
    struct Section {
        std::string_view name;
        Bytes bytes;
    };
    std::vector<Section> sections_;
};

}  // namespace mimeon::dataset
