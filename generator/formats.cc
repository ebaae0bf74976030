#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "generator/escaping.h"
#include "generator/fields_format.h"
#include "generator/format.h"
#include "generator/format_from_texts.h"
#include "generator/layout.h"
#include "generator/piece_writer.h"

namespace mimeon::generator {
namespace {

// The framed card as the screen shows it, as plain text: eleven rows per record, each without
// the blank cells after its last character; with colour, each printed row in the screen's red.
class CardFormat final : public Format {
public:
    explicit CardFormat(const FormatOptions& options) : color_(options.color) {}

    void begin(ByteBuffer&, std::uint64_t) const override {}
    void end(ByteBuffer&, std::uint64_t) const override {}
    std::size_t recordBytesHint() const override { return 330; }

    void record(ByteBuffer& out, const Record& r, std::uint64_t, std::uint64_t) const override {
        if (!r.fromCardTables) throw std::invalid_argument("the card shows the card's tables only");
        requireDrawsInRange(r);
        static constexpr std::string_view title = "  ------=Your Personal Info.=------";
        static constexpr std::string_view blankFrame = " |                                 |";
        row(out, "");
        row(out, title);
        row(out, blankFrame);
        Line line;
        framed(out, line.start(" | ").text(r.firstName).text(" ").text(r.lastName).text(" "));
        framed(out, line.start(" |").number(r.houseNumber).text(r.street));
        framed(out, line.start(" | ").text(r.cityLine));
        framed(out, line.start(" | Phone: ").text(r.areaCode).number(r.phonePrefix).text("-").number(r.phoneLine));
        framed(out, line.start(" | D.O.B. ").number(r.birthMonth).text("/").number(r.birthDay).text("/").number(r.birthYear - 1900));
        framed(out, line.start(" |"));
        row(out, title);
        row(out, "");
    }

private:
    static constexpr std::size_t barColumn = 36;

    // One content row as it is built, in place: the longest is 27 characters.
    struct Line {
        std::array<char, 64> bytes;
        std::size_t size = 0;

        Line& start(std::string_view first) {
            size = 0;
            return text(first);
        }
        Line& text(std::string_view part) {
            const std::size_t n = std::min(part.size(), barColumn - 1 - std::min(size, barColumn - 1));
            std::memcpy(bytes.data() + size, part.data(), n);
            size += n;
            return *this;
        }
        // A whole number as the screen prints it: a blank, its digits, a blank.
        Line& number(std::int16_t value) {
            const auto& digits = numberTexts().plain[static_cast<std::size_t>(value)];
            text(" ");
            text({digits.bytes.data(), digits.size});
            return text(" ");
        }
    };

    // Content, blanks up to column 35 and the closing bar in column 36.
    void framed(ByteBuffer& out, Line& line) const {
        std::memset(line.bytes.data() + line.size, ' ', barColumn - 1 - line.size);
        line.bytes[barColumn - 1] = '|';
        row(out, {line.bytes.data(), barColumn});
    }

    void row(ByteBuffer& out, std::string_view text) const {
        if (color_ && !text.empty()) {
            out.append("\x1b[31m");
            out.append(text);
            out.append("\x1b[0m");
        } else {
            out.append(text);
        }
        out.append('\n');
    }

    bool color_;
};

std::string_view lineEnd(const FormatOptions& options) { return options.crlf ? "\r\n" : "\n"; }

// The layout of each format that writes fields; null for one that does not.
std::unique_ptr<Layout> layoutOf(std::string_view name, const FormatOptions& o) {
    if (name == "csv") return delimitedLayout(csvEscaping, ",", lineEnd(o), o.header, o);
    if (name == "tsv") return delimitedLayout(tsvEscaping, "\t", lineEnd(o), o.header, o);
    if (name == "ndjson") return jsonLayout(JsonRecords::lines);
    if (name == "json") return jsonLayout(JsonRecords::array);
    if (name == "sql") return sqlLayout(o);
    // The rows a SQLite sink reads: each value and a NUL byte.
    if (name == "sqlite") return delimitedLayout(noEscaping, std::string_view("\0", 1), std::string_view("\0", 1), false, o);
    return nullptr;
}

std::unique_ptr<Format> makeFields(std::string_view name, const FormatOptions& o, Writers writers = Writers::fast) {
    std::unique_ptr<Layout> layout = layoutOf(name, o);
    return layout ? makeFieldsFormat(o, std::move(layout), writers) : nullptr;
}

// Every format. A shard of a format that does not stand alone is a slice of the whole run's
// bytes (shards put together in order give the whole); --standalone makes each shard a complete
// file of its own by adding what the description says.
constexpr FormatDescriptor formatTable[] = {
    {.name = "csv", .summary = "comma-separated values with a header row (RFC 4180)", .extension = "csv",
     .mediaType = "text/csv; charset=utf-8", .make = [](const FormatOptions& o) { return makeFields("csv", o); },
     .takesFields = true, .hasHeader = true, .takesCrlf = true},
    {.name = "tsv", .summary = "tab-separated values with a header row", .extension = "tsv",
     .mediaType = "text/tab-separated-values; charset=utf-8", .make = [](const FormatOptions& o) { return makeFields("tsv", o); },
     .takesFields = true, .hasHeader = true, .takesCrlf = true},
    {.name = "ndjson", .summary = "one JSON object per line", .extension = "ndjson", .mediaType = "application/x-ndjson",
     .make = [](const FormatOptions& o) { return makeFields("ndjson", o); }, .takesFields = true},
    {.name = "json", .summary = "one JSON array of objects", .extension = "json", .mediaType = "application/json",
     .make = [](const FormatOptions& o) { return makeFields("json", o); }, .takesFields = true},
    {.name = "card", .summary = "the framed card as the interactive program shows it", .extension = "txt",
     .mediaType = "text/plain; charset=utf-8",
     .make = [](const FormatOptions& o) -> std::unique_ptr<Format> { return std::make_unique<CardFormat>(o); },
     .takesColor = true},
    {.name = "sql", .summary = "CREATE TABLE and INSERTs that psql and sqlite3 run", .extension = "sql",
     .mediaType = "application/sql", .make = [](const FormatOptions& o) { return makeFields("sql", o); }, .takesFields = true, .takesTable = true},
    {.name = "sqlite", .summary = "a SQLite database file (needs --output)", .extension = "sqlite",
     .mediaType = "application/vnd.sqlite3", .make = [](const FormatOptions& o) { return makeFields("sqlite", o); }, .takesFields = true, .takesTable = true,
     .needsFile = true},
};

}  // namespace

std::span<const FormatDescriptor> formats() { return formatTable; }

const FormatDescriptor* findFormat(std::string_view name) {
    for (const FormatDescriptor& entry : formatTable) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::unique_ptr<Format> makeFormatFromTexts(std::string_view name, const FormatOptions& options) {
    return makeFields(name, options, Writers::fromTexts);
}

std::string formatNameList(std::string_view separator) {
    std::string list;
    for (const FormatDescriptor& entry : formatTable) list.append(list.empty() ? "" : separator).append(entry.name);
    return list;
}

}  // namespace mimeon::generator
