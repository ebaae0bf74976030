#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "generator/sink.h"
#include "mask/rules.h"
#include "mask/table_masker.h"

namespace mimeon::mask {

// Where the bytes to mask come from. read() gives up to `size` bytes, 0 at the end; throws
// ReadError.
class Input {
public:
    virtual ~Input() = default;
    virtual std::size_t read(char* into, std::size_t size) = 0;
};

// A file descriptor (not owned), named in messages.
class FdInput final : public Input {
public:
    FdInput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    std::size_t read(char* into, std::size_t size) override;

private:
    int fd_;
    std::string name_;
};

// Bytes held in memory (tests, fuzzing).
class MemoryInput final : public Input {
public:
    explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* into, std::size_t size) override;

private:
    std::string_view bytes_;
};

// The masked bytes kept in memory.
class MemoryOutput final : public generator::Sink {
public:
    void write(std::string_view bytes) override { bytes_.append(bytes); }
    void finish() override {}
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

enum class Format { csv, tsv, ndjson, pgDump, sqlite };  // sqlite: by maskSqlite, from a file to a file
std::optional<Format> formatFromName(std::string_view name);
// The format the first bytes of an input show (`start`: at least its first 4 KiB, or all of a
// shorter input), else the one its name's extension gives. Throws MaskError for what it refuses
// (a pg_dump custom or tar archive, an SQLite file where one is not taken).
Format detectFormat(std::string_view start, std::string_view name);

// What a run is told beyond the rules: the table a CSV, TSV or NDJSON input is (by default its
// file's name without the extension), whether a personal-looking column without a rule is refused
// (strict) or only said, and where such notices go (the library prints nothing itself).
struct StreamOptions {
    std::string table;
    bool strict = false;
    std::function<void(const std::string&)> notice;
    unsigned threads = 1;  // workers masking blocks of rows side by side; the output is the same

};

// Masks the whole of `input` into `output` in constant memory (a row at a time), then calls
// output.finish(). Nothing reaches the output before the rules have been checked against the
// input's tables and columns: a rule naming a table or column the input lacks, a refused column
// (strict), or a refused format throws MaskError first. A value that cannot be masked throws
// MaskError naming its table, row and column; the output is then left unfinished, for the
// caller to abandon.
void maskStream(Format format, Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options);

// The field a column's name suggests ("FirstName", "e_mail", "dob"), if one.
std::optional<Kind> personalKind(std::string_view column);

// A table's name from an input file's name: "exports/customers.csv" is customers.
std::string tableFromPath(std::string_view path);

}  // namespace mimeon::mask
