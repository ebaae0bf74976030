#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/byte_buffer.h"
#include "generator/generator.h"
#include "generator/fields.h"
#include "generator/record.h"

namespace mimeon::generator {

struct FormatOptions {
    std::vector<Field> fields{defaultFields.begin(), defaultFields.end()};
    bool header = true;  // a header row in the formats that have one
    bool crlf = false;   // CRLF line ends in csv and tsv instead of LF
    bool color = false;  // the card's screen colours as SGR sequences
    std::string table = "people";  // the table of the sql and sqlite formats
    // The sql and sqlite formats' table declares id PRIMARY KEY and uuid, email and username
    // UNIQUE: a data set's people's, distinct in every run (the card's tables' emails are not).
    bool distinctKeys = false;
};

// Writes a run of n records as bytes. The bytes of the whole run are begin(n), then record p for
// p = 0 to n - 1, then end(n); a record's bytes may depend on its position p and on n (a JSON
// array's commas), never on what was written before. So any slices of the run, written apart
// and put together in order, give the bytes of the whole run. Formats are immutable once made,
// and one format is used from many threads at once. Writers read a record's drawn numbers (its
// row numbers included), so a Record should come from a Generator.
class Format {
public:
    virtual ~Format() = default;
    virtual void begin(ByteBuffer& out, std::uint64_t n) const = 0;
    virtual void record(ByteBuffer& out, const Record& record, std::uint64_t p, std::uint64_t n) const = 0;
    virtual void end(ByteBuffer& out, std::uint64_t n) const = 0;
    // Positions from to to - 1 of the run, position p being record first + p of the generator.
    // The same bytes as record() for each; formats may write them faster.
    virtual void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from,
                         std::uint64_t to, std::uint64_t n) const {
        if (!generator.national()) {
            for (std::uint64_t p = from; p < to; ++p) record(out, generator.record(first + p), p, n);
            return;
        }
        // The national data set's records drawn many at once, which is faster.
        std::array<Record, 64> records;
        for (std::uint64_t p = from; p < to; p += records.size()) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(records.size(), to - p));
            generator.nationalRecords(first + p, std::span<Record>(records.data(), count));
            for (std::size_t i = 0; i < count; ++i) record(out, records[i], p + i, n);
        }
    }
    // About how many bytes one record takes, for sizing blocks.
    virtual std::size_t recordBytesHint() const { return 128; }
};

// Everything a host needs to know of a format; adding a format is adding one entry. The options
// a format takes are off unless its entry says so.
struct FormatDescriptor {
    std::string_view name;
    std::string_view summary;    // for --help
    std::string_view extension;  // of a file of the format, without the dot
    std::string_view mediaType;  // for a download or an HTTP response
    std::unique_ptr<Format> (*make)(const FormatOptions& options);
    bool takesFields = false;  // --fields applies
    bool takesTable = false;   // --table applies
    bool needsFile = false;    // writes a file of its own through --output, not a stream
    bool hasHeader = false;    // has a header row that --no-header leaves out
    bool takesCrlf = false;    // --crlf applies
    bool takesColor = false;   // --color applies
};

std::span<const FormatDescriptor> formats();
const FormatDescriptor* findFormat(std::string_view name);
// The format names joined by `separator`, for messages and help.
std::string formatNameList(std::string_view separator = ", ");

}  // namespace mimeon::generator
