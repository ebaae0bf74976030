#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/byte_buffer.h"
#include "generator/escaping.h"
#include "generator/fields.h"
#include "generator/format.h"

namespace mimeon::generator {

// A record's bytes in order: fixed bytes, then a field's text; null after the record's last
// fixed bytes.
struct LayoutStep {
    std::string fixed;
    const FieldDescriptor* field = nullptr;
};

// What one kind of format writes around a record's field texts: the fixed bytes before and after
// each field and after the last, the bytes of a run's start and end, and any bytes before and
// after a record that depend on its position in the run (a JSON array's commas, SQL's
// statements). The writers (generator/fields_format.cc) write the field texts between them,
// escaped by the layout's escaping, whichever data set the records come from. A new kind of
// format is a layout; formats of one kind differ in its parameters (csv and tsv).
class Layout {
public:
    explicit Layout(const Escaping& escaping) : escaping_(escaping) {}
    virtual ~Layout() = default;

    const Escaping& escaping() const { return escaping_; }

    // The fixed bytes before field `i` of a record (a separator, a JSON key, an opening quote)
    // and after it (a closing quote); the bytes after the last field's.
    virtual std::string before(std::size_t i, const FieldDescriptor& field) const = 0;
    virtual std::string after(const FieldDescriptor&) const { return {}; }
    virtual std::string recordEnd() const = 0;
    // The steps of a record of `fields`, which the writers follow: the fixed bytes between two
    // fields are what the first's after() and the second's before() give.
    std::vector<LayoutStep> steps(const std::vector<Field>& fields) const;

    // The bytes before the run's first record and after its last.
    virtual void begin(ByteBuffer& out, std::uint64_t n) const = 0;
    virtual void end(ByteBuffer& out, std::uint64_t n) const = 0;

    // The bytes before and after record p of n that depend on its position, read only when
    // framed(); at most frameBytes() of them in all. Either a text before the first record and
    // one before each later one (a JSON array's commas), which a writer gets without a call, or
    // what positionalFrame() gives.
    struct Frame {
        std::string_view before = "";
        std::string_view after = "";
    };
    Frame frame(std::uint64_t p, std::uint64_t n) const {
        return positional_ ? positionalFrame(p, n) : Frame{p == 0 ? beforeFirst_ : beforeLater_};
    }
    bool framed() const { return frameBytes_ > 0; }
    std::size_t frameBytes() const { return frameBytes_; }

protected:
    virtual Frame positionalFrame(std::uint64_t, std::uint64_t) const { return {}; }
    // Records framed by a text before the first and one before each later one (texts that
    // live as long as the layout).
    void frameBy(std::string_view beforeFirst, std::string_view beforeLater) {
        beforeFirst_ = beforeFirst;
        beforeLater_ = beforeLater;
        frameBytes_ = std::max(beforeFirst.size(), beforeLater.size());
    }
    // Records framed by positionalFrame(), at most `bytes` of it a record.
    void frameByPosition(std::size_t bytes) {
        positional_ = true;
        frameBytes_ = bytes;
    }

private:
    std::size_t frameBytes_ = 0;
    bool positional_ = false;
    std::string_view beforeFirst_ = "";
    std::string_view beforeLater_ = "";
    const Escaping& escaping_;
};

// Copies a frame's bytes (Layout::frame) to `at`, in bytes that a ByteBuffer reserved; the end of
// the copy. Most frames are a byte or two, which a loop copies faster than a call.
inline char* putFrame(char* at, std::string_view text) {
    for (const char c : text) *at++ = c;
    return at;
}

// Values between separators, each record ended by `lineEnd`, with a first row of the field names
// when `header`: csv and tsv; with NUL after every value and no escaping, the rows a SQLite sink
// reads (generator/output/sqlite_sink.h).
std::unique_ptr<Layout> delimitedLayout(const Escaping& escaping, std::string_view separator, std::string_view lineEnd,
                                        bool header, const FormatOptions& options);
// Each record a JSON object of its fields, strings quoted and numbers bare: one a line
// (ndjson), or the elements of one JSON array (json).
enum class JsonRecords : std::uint8_t { lines, array };
std::unique_ptr<Layout> jsonLayout(JsonRecords records);
// Statements that PostgreSQL and SQLite both run (generator/sql_format.h).
std::unique_ptr<Layout> sqlLayout(const FormatOptions& options);

}  // namespace mimeon::generator
