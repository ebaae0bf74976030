#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "generator/format.h"
#include "generator/sql_format.h"
#include "generator/tables.h"

namespace mimeon::generator {

namespace {

// A short text kept inline, so a record is written with fixed-size copies.
struct Piece {
    std::array<char, 32> bytes{};
    std::uint8_t size = 0;
};

Piece piece(std::string_view text) {
    Piece p;
    if (text.size() > p.bytes.size()) throw std::logic_error(std::string("table text too long for a piece: ").append(text));
    std::memcpy(p.bytes.data(), text.data(), text.size());
    p.size = static_cast<std::uint8_t>(text.size());
    return p;
}

inline char* put(char* at, const Piece& p) {
    std::memcpy(at, p.bytes.data(), p.bytes.size());
    return at + p.size;
}

inline char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Decimal digits of 0 to 9999 without leading zeros, and two-digit forms of 0 to 99.
struct NumberTexts {
    struct Digits {
        std::array<char, 4> bytes;
        std::uint8_t size;
    };
    std::array<Digits, 10000> plain{};
    std::array<std::array<char, 2>, 100> twoDigits{};

    NumberTexts() {
        for (int n = 0; n < 10000; ++n) {
            const std::string text = std::to_string(n);
            auto& d = plain[static_cast<std::size_t>(n)];
            std::memcpy(d.bytes.data(), text.data(), text.size());
            d.size = static_cast<std::uint8_t>(text.size());
        }
        for (int n = 0; n < 100; ++n) twoDigits[static_cast<std::size_t>(n)] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    }
};

const NumberTexts& numberTexts() {
    static const NumberTexts texts;
    return texts;
}

inline char* putNumber(char* at, std::int16_t value) {
    const auto& d = numberTexts().plain[static_cast<std::size_t>(value)];
    std::memcpy(at, d.bytes.data(), 4);
    return at + d.size;
}

inline char* putTwoDigits(char* at, int value) {
    std::memcpy(at, numberTexts().twoDigits[static_cast<std::size_t>(value)].data(), 2);
    return at + 2;
}

// How one format writes texts: a whole value, or the parts of a value around a number (" Oak
// St." after the house number, "(206) " before the phone prefix) with any quoting placed so
// that the whole value is one field.
struct Escaping {
    virtual ~Escaping() = default;
    virtual std::string whole(std::string_view text) const = 0;
    // The bytes before and after a number that stands between `before` and `after`.
    virtual std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const = 0;
};

// RFC 4180: a field holding a comma, quote or line break is quoted, its quotes doubled.
struct CsvEscaping final : Escaping {
    static bool needsQuotes(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }
    static std::string doubled(std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        return out;
    }
    std::string whole(std::string_view text) const override {
        return needsQuotes(text) ? std::string("\"").append(doubled(text)).append("\"") : std::string(text);
    }
    std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const override {
        if (!needsQuotes(before) && !needsQuotes(after)) return {std::string(before), std::string(after)};
        return {std::string("\"").append(doubled(before)), doubled(after).append("\"")};
    }
};

// Tab-separated values: a tab, line break or backslash inside a value is written as \t, \n,
// \r or \\, the convention of PostgreSQL's text format and of most TSV readers.
struct TsvEscaping final : Escaping {
    std::string whole(std::string_view text) const override {
        std::string out;
        for (char c : text) {
            switch (c) {
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\\': out += "\\\\"; break;
                default: out += c;
            }
        }
        return out;
    }
    std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const override {
        return {whole(before), whole(after)};
    }
};

// Inside a JSON string: quote, backslash and control characters escaped (RFC 8259).
struct JsonEscaping final : Escaping {
    std::string whole(std::string_view text) const override {
        std::string out;
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
        return out;
    }
    std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const override {
        return {whole(before), whole(after)};
    }
};

// The table texts of one format, escaped once.
struct EncodedTables {
    std::array<Piece, firstNames.size()> first;
    std::array<Piece, lastNames.size()> last;
    std::array<Piece, streets.size()> streetLead, streetTail;
    std::array<Piece, cities.size()> city, state, zip, phoneLead, phoneTail;

    explicit EncodedTables(const Escaping& e) {
        for (std::size_t i = 0; i < first.size(); ++i) first[i] = piece(e.whole(firstNames[i]));
        for (std::size_t i = 0; i < last.size(); ++i) last[i] = piece(e.whole(lastNames[i]));
        for (std::size_t i = 0; i < streets.size(); ++i) {
            const auto [lead, tail] = e.around("", std::string(" ").append(streets[i]));
            streetLead[i] = piece(lead);
            streetTail[i] = piece(tail);
        }
        for (std::size_t i = 0; i < cities.size(); ++i) {
            city[i] = piece(e.whole(cityPartsTable[i].city));
            state[i] = piece(e.whole(cityPartsTable[i].state));
            zip[i] = piece(e.whole(cityPartsTable[i].zip));
            const auto [lead, tail] = e.around(std::string(cities[i].areaCode) + " ", "");
            phoneLead[i] = piece(lead);
            phoneTail[i] = piece(tail);
        }
    }
};

// Records as fields in a chosen order, each field preceded by its own fixed bytes (a separator,
// or a JSON key) and the record closed by fixed bytes: csv, tsv, ndjson and json.
class FieldsFormat final : public Format {
public:
    struct Shape {
        const Escaping& escaping;
        std::string separator;   // between fields (csv, tsv)
        std::string lineEnd;     // after a record's fields
        bool json;               // fields as "key":"value" in an object
        bool array;              // records as the elements of one JSON array
        bool header;             // a first row of field names
    };

    FieldsFormat(const FormatOptions& options, const Shape& shape)
        : fields_(options.fields), tables_(shape.escaping), lineEnd_(shape.lineEnd), array_(shape.array) {
        if (fields_.empty()) throw std::invalid_argument("no fields to write");
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const std::string name(fieldName(fields_[i]));
            if (shape.json) {
                prefixes_.push_back(piece(std::string(i == 0 ? "{\"" : "\",\"").append(name).append("\":\"")));
            } else {
                prefixes_.push_back(piece(i == 0 ? "" : shape.separator));
                if (shape.header) header_.append(i == 0 ? "" : shape.separator).append(shape.escaping.whole(name));
            }
        }
        if (shape.json) lineEnd_.insert(0, "\"}");
        if (shape.header) header_ += lineEnd_;
        // Every piece and number copy may write its full fixed size.
        maxRecordBytes_ = 8 + lineEnd_.size() + fields_.size() * (sizeof(Piece::bytes) * 3 + 16);
    }

    void begin(ByteBuffer& out, std::uint64_t) const override {
        out.append(header_);
        if (array_) out.append('[');
    }

    void end(ByteBuffer& out, std::uint64_t n) const override {
        if (array_) out.append(n == 0 ? "]\n" : "\n]\n");
    }

    std::size_t recordBytesHint() const override { return 12 * fields_.size() + 8; }

    void record(ByteBuffer& out, const Record& r, std::uint64_t p, std::uint64_t) const override {
        char* at = out.reserve(maxRecordBytes_);
        if (array_) at = put(at, p == 0 ? std::string_view("\n") : std::string_view(",\n"));
        const auto city = static_cast<std::size_t>(r.cityIndex - 1);
        const auto street = static_cast<std::size_t>(r.streetIndex - 1);
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            at = put(at, prefixes_[i]);
            switch (fields_[i]) {
                case Field::firstName: at = put(at, tables_.first[static_cast<std::size_t>(r.firstNameIndex - 1)]); break;
                case Field::lastName: at = put(at, tables_.last[static_cast<std::size_t>(r.lastNameIndex - 1)]); break;
                case Field::streetAddress:
                    at = put(at, tables_.streetLead[street]);
                    at = putNumber(at, r.houseNumber);
                    at = put(at, tables_.streetTail[street]);
                    break;
                case Field::city: at = put(at, tables_.city[city]); break;
                case Field::state: at = put(at, tables_.state[city]); break;
                case Field::zip: at = put(at, tables_.zip[city]); break;
                case Field::phone:
                    at = put(at, tables_.phoneLead[city]);
                    at = putNumber(at, r.phonePrefix);
                    *at++ = '-';
                    at = putNumber(at, r.phoneLine);
                    at = put(at, tables_.phoneTail[city]);
                    break;
                case Field::birthDate:
                    *at++ = '1';
                    *at++ = '9';
                    at = putTwoDigits(at, r.birthYear);
                    *at++ = '-';
                    at = putTwoDigits(at, r.birthMonth);
                    *at++ = '-';
                    at = putTwoDigits(at, r.birthDay);
                    break;
            }
        }
        at = put(at, lineEnd_);
        out.commitTo(at);
    }

private:
    std::vector<Field> fields_;
    EncodedTables tables_;
    std::vector<Piece> prefixes_;
    std::string header_;
    std::string lineEnd_;
    bool array_;
    std::size_t maxRecordBytes_;
};

// The framed card as the screen shows it, as plain text: eleven rows per record, each without
// the blank cells after its last character; with colour, each printed row in the screen's red.
class CardFormat final : public Format {
public:
    explicit CardFormat(const FormatOptions& options) : color_(options.color) {}

    void begin(ByteBuffer&, std::uint64_t) const override {}
    void end(ByteBuffer&, std::uint64_t) const override {}
    std::size_t recordBytesHint() const override { return 330; }

    void record(ByteBuffer& out, const Record& r, std::uint64_t, std::uint64_t) const override {
        static constexpr std::string_view title = "  ------=Your Personal Info.=------";
        static constexpr std::string_view blankFrame = " |                                 |";
        row(out, "");
        row(out, title);
        row(out, blankFrame);
        std::string line;
        line.reserve(48);
        framed(out, line.assign(" | ").append(r.firstName).append(" ").append(r.lastName).append(" "));
        line.assign(" |");
        number(line, r.houseNumber);
        framed(out, line.append(r.street));
        framed(out, line.assign(" | ").append(r.cityLine));
        line.assign(" | Phone: ").append(r.areaCode);
        number(line, r.phonePrefix);
        line += '-';
        number(line, r.phoneLine);
        framed(out, line);
        line.assign(" | D.O.B. ");
        number(line, r.birthMonth);
        line += '/';
        number(line, r.birthDay);
        line += '/';
        number(line, r.birthYear);
        framed(out, line);
        framed(out, line.assign(" |"));
        row(out, title);
        row(out, "");
    }

private:
    // A whole number as the screen prints it: a blank, its digits, a blank.
    static void number(std::string& line, std::int16_t value) {
        line += ' ';
        line += std::to_string(value);
        line += ' ';
    }

    // Content, blanks up to column 35 and the closing bar in column 36.
    void framed(ByteBuffer& out, std::string& line) const {
        static constexpr std::size_t barColumn = 36;
        if (line.size() < barColumn - 1) line.append(barColumn - 1 - line.size(), ' ');
        line.resize(barColumn - 1);
        line += '|';
        row(out, line);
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

const CsvEscaping csvEscaping;
const TsvEscaping tsvEscaping;
const JsonEscaping jsonEscaping;

std::string_view lineEnd(const FormatOptions& options) { return options.crlf ? "\r\n" : "\n"; }

constexpr std::array<FormatEntry, 7> formatTable{{
    {"csv", "comma-separated values with a header row (RFC 4180)", true,
     [](const FormatOptions& o) -> std::unique_ptr<Format> {
         return std::make_unique<FieldsFormat>(o, FieldsFormat::Shape{csvEscaping, ",", std::string(lineEnd(o)), false, false, o.header});
     }},
    {"tsv", "tab-separated values with a header row", true,
     [](const FormatOptions& o) -> std::unique_ptr<Format> {
         return std::make_unique<FieldsFormat>(o, FieldsFormat::Shape{tsvEscaping, "\t", std::string(lineEnd(o)), false, false, o.header});
     }},
    {"ndjson", "one JSON object per line", true,
     [](const FormatOptions& o) -> std::unique_ptr<Format> {
         return std::make_unique<FieldsFormat>(o, FieldsFormat::Shape{jsonEscaping, "", "\n", true, false, false});
     }},
    {"json", "one JSON array of objects", true,
     [](const FormatOptions& o) -> std::unique_ptr<Format> {
         return std::make_unique<FieldsFormat>(o, FieldsFormat::Shape{jsonEscaping, "", "", true, true, false});
     }},
    {"card", "the framed card as the interactive program shows it", false,
     [](const FormatOptions& o) -> std::unique_ptr<Format> { return std::make_unique<CardFormat>(o); }},
    {"sql", "CREATE TABLE and INSERTs that psql and sqlite3 run", true, makeSqlFormat},
    {"sqlite", "a SQLite database file (needs --output)", true, makeSqliteRowsFormat},
}};

}  // namespace

std::span<const FormatEntry> formats() { return formatTable; }

const FormatEntry* findFormat(std::string_view name) {
    for (const FormatEntry& entry : formatTable) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace mimeon::generator
