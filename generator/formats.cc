#include <algorithm>
#include <cstddef>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "generator/format.h"
#include "generator/escaping.h"
#include "generator/sql_format.h"
#include "generator/tables.h"
#include "identity/draw_ranges.h"

namespace mimeon::generator {

namespace {

// A short text kept inline, so a record is written with fixed-size copies.
constexpr std::size_t pieceBytes = 32;

struct alignas(16) Piece {
    std::array<char, pieceBytes> bytes{};
    std::uint8_t size = 0;
};

Piece piece(std::string_view text) {
    Piece p;
    if (text.size() > p.bytes.size()) throw std::logic_error(std::string("table text too long for a piece: ").append(text));
    std::memcpy(p.bytes.data(), text.data(), text.size());
    p.size = static_cast<std::uint8_t>(text.size());
    return p;
}

inline char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Decimal digits of 0 to 9999 without leading zeros, and the birth dates "1960-01-01" to
// "1984-12-28", each entry with its length in its last byte and room behind the last entry, so a
// writer may copy a whole piece's width from any of them. Built by the compiler: nothing to do
// at start-up.
struct NumberTexts {
    struct Digits {
        std::array<char, 7> bytes;
        std::uint8_t size;
    };
    struct Date {
        std::array<char, 15> bytes;
        std::uint8_t size;
    };
    static constexpr int dateIndex(int year, int month, int day) { return ((year - 60) * 12 + month - 1) * 28 + day - 1; }

    std::array<Digits, 10000 + 4> plain{};
    std::array<Date, 25 * 12 * 28 + 2> dates{};

    constexpr NumberTexts() {
        for (int n = 0; n < 10000; ++n) {
            auto& d = plain[static_cast<std::size_t>(n)];
            const int digits = n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
            int rest = n;
            for (int i = digits - 1; i >= 0; --i) {
                d.bytes[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            d.size = static_cast<std::uint8_t>(digits);
        }
        for (int year = 60; year <= 84; ++year) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= 28; ++day) {
                    auto& d = dates[static_cast<std::size_t>(dateIndex(year, month, day))];
                    d.bytes = {'1', '9', static_cast<char>('0' + year / 10), static_cast<char>('0' + year % 10), '-',
                               static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '-',
                               static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10)};
                    d.size = 10;
                }
            }
        }
    }
};
static_assert(sizeof(NumberTexts::Digits) * 4 >= pieceBytes && sizeof(NumberTexts::Date) * 2 >= pieceBytes,
              "a piece's width read from the last entry stays inside its table");

constexpr NumberTexts numberTextTable;

const NumberTexts& numberTexts() { return numberTextTable; }

// Which draw picks the row of a piece of text: none (the same text in every record) or one of
// the four table draws.
enum class Source : std::uint8_t { fixed, firstName, lastName, street, city };

constexpr std::array<std::size_t, 5> sourceRows{1, firstNames.size(), lastNames.size(), streets.size(), cities.size()};

// Records as fields in a chosen order, each field preceded by its own fixed bytes (a separator,
// or a JSON key) and the record closed by fixed bytes: csv, tsv, ndjson and json.
//
// The fields are compiled once into a short list of steps: runs of text that one table row
// decides (",Seattle,WA,98109,(206) " for a city row) become one piece per row, so a record is a
// dozen fixed-size copies and number writes.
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

    FieldsFormat(const FormatOptions& options, const Shape& shape) : array_(shape.array) {
        if (options.fields.empty()) throw std::invalid_argument("no fields to write");
        const Escaping& e = shape.escaping;
        for (std::size_t i = 0; i < options.fields.size(); ++i) {
            const Field field = options.fields[i];
            const std::string name(fieldName(field));
            if (shape.json) {
                addFixed(std::string(i == 0 ? "{\"" : "\",\"").append(name).append("\":\""));
            } else {
                addFixed(i == 0 ? "" : shape.separator);
                if (shape.header) header_.append(i == 0 ? "" : shape.separator).append(e.whole(name));
            }
            switch (field) {
                case Field::firstName: addText(Source::firstName, [&](std::size_t r) { return e.whole(firstNames[r]); }); break;
                case Field::lastName: addText(Source::lastName, [&](std::size_t r) { return e.whole(lastNames[r]); }); break;
                case Field::streetAddress:
                    addText(Source::street, [&](std::size_t r) { return e.around("", std::string(" ").append(streets[r])).first; });
                    addStep(Step::house);
                    addText(Source::street, [&](std::size_t r) { return e.around("", std::string(" ").append(streets[r])).second; });
                    break;
                case Field::city: addText(Source::city, [&](std::size_t r) { return e.whole(cityPartsTable[r].city); }); break;
                case Field::state: addText(Source::city, [&](std::size_t r) { return e.whole(cityPartsTable[r].state); }); break;
                case Field::zip: addText(Source::city, [&](std::size_t r) { return e.whole(cityPartsTable[r].zip); }); break;
                case Field::phone:
                    addText(Source::city, [&](std::size_t r) { return e.around(std::string(cities[r].areaCode).append(" "), "-").first; });
                    addStep(Step::phonePrefix);
                    addFixed("-");
                    addStep(Step::phoneLine);
                    addText(Source::city, [&](std::size_t r) { return e.around(std::string(cities[r].areaCode).append(" "), "-").second.substr(1); });
                    break;
                case Field::birthDate: addStep(Step::date); break;
            }
        }
        std::string lineEnd = shape.lineEnd;
        if (shape.json) lineEnd.insert(0, "\"}");
        addFixed(lineEnd);
        if (shape.header) header_ += lineEnd;
        compile();
    }

    void begin(ByteBuffer& out, std::uint64_t) const override {
        out.append(header_);
        if (array_) out.append('[');
    }

    void end(ByteBuffer& out, std::uint64_t n) const override {
        if (array_) out.append(n == 0 ? "]\n" : "\n]\n");
    }

    std::size_t recordBytesHint() const override { return hint_; }

    void record(ByteBuffer& out, const Record& r, std::uint64_t p, std::uint64_t) const override {
        write(out, Draws{r.houseNumber, r.firstNameIndex, r.lastNameIndex, r.streetIndex, r.cityIndex, r.phonePrefix, r.phoneLine,
                         r.birthDay, r.birthMonth, r.birthYear},
              p);
    }

    void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from, std::uint64_t to,
                 std::uint64_t) const override {
        for (std::uint64_t p = from; p < to; ++p) write(out, generator.draws(first + p), p);
    }

private:
    enum class Step : std::uint8_t { text, house, phonePrefix, phoneLine, date };
    // Eight fields of at most a few steps each, the longest JSON texts cut in three pieces.
    static constexpr std::size_t maxOps = 64;

    // A step as built: text by row of its source, or a number.
    struct Token {
        Step step;
        Source source;
        std::vector<std::string> rows;
    };

    // A step as written: its bytes are at base + offset[slot], where offset[slot] is the entry a
    // record's draw picks in the table that slot's steps use (pieces, digits or dates), with
    // their length in byte `sizeAt` of the entry.
    enum Slot : std::uint8_t { fixedSlot, firstSlot, lastSlot, streetSlot, citySlot, houseSlot, prefixSlot, lineSlot, dateSlot, slots };
    struct Op {
        const char* base;
        std::uint8_t slot;
        std::uint8_t sizeAt;
        bool wide;  // some entry is longer than 16 bytes
    };

    void addStep(Step step) { tokens_.push_back({step, Source::fixed, {}}); }
    void addFixed(const std::string& text) { tokens_.push_back({Step::text, Source::fixed, {text}}); }
    template <typename TextOf>
    void addText(Source source, TextOf textOf) {
        Token token{Step::text, source, {}};
        for (std::size_t r = 0; r < sourceRows[static_cast<std::size_t>(source)]; ++r) token.rows.push_back(textOf(r));
        tokens_.push_back(std::move(token));
    }

    // Joins neighbouring texts that one row decides (or that are fixed), drops empty ones, and
    // cuts texts into pieces.
    void compile() {
        std::vector<Token> merged;
        for (Token& token : tokens_) {
            const bool empty = token.step == Step::text &&
                               std::all_of(token.rows.begin(), token.rows.end(), [](const std::string& t) { return t.empty(); });
            if (empty) continue;
            Token* last = merged.empty() ? nullptr : &merged.back();
            if (token.step == Step::text && last && last->step == Step::text &&
                (last->source == token.source || last->source == Source::fixed || token.source == Source::fixed)) {
                const Source source = last->source == Source::fixed ? token.source : last->source;
                std::vector<std::string> rows(sourceRows[static_cast<std::size_t>(source)]);
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    rows[r] = last->rows[last->rows.size() == 1 ? 0 : r] + token.rows[token.rows.size() == 1 ? 0 : r];
                }
                *last = {Step::text, source, std::move(rows)};
            } else {
                merged.push_back(std::move(token));
            }
        }
        tokens_.clear();
        hint_ = 0;
        // Where each step's pieces start, and which draw picks its entry; the pointers are taken
        // once every piece is in place.
        struct Planned {
            Step step;
            Source source;
            std::size_t pieces;
        };
        std::vector<Planned> planned;
        for (const Token& token : merged) {
            if (token.step != Step::text) {
                planned.push_back({token.step, Source::fixed, 0});
                hint_ += token.step == Step::date ? 10 : 4;
                continue;
            }
            std::size_t longest = 0;
            for (const std::string& row : token.rows) longest = std::max(longest, row.size());
            hint_ += longest;
            for (std::size_t offset = 0; offset < longest; offset += pieceBytes) {
                planned.push_back({Step::text, token.source, pieces_.size()});
                for (const std::string& row : token.rows) pieces_.push_back(piece(offset < row.size() ? std::string_view(row).substr(offset, pieceBytes) : ""));
            }
        }
        const NumberTexts& numbers = numberTexts();
        const auto numberOp = [&](Slot slot) {
            return Op{numbers.plain[0].bytes.data(), slot, offsetof(NumberTexts::Digits, size), false};
        };
        for (const Planned& p : planned) {
            switch (p.step) {
                case Step::text: {
                    const auto rows = sourceRows[static_cast<std::size_t>(p.source)];
                    const bool wide = std::any_of(pieces_.begin() + static_cast<std::ptrdiff_t>(p.pieces),
                                                  pieces_.begin() + static_cast<std::ptrdiff_t>(p.pieces + rows),
                                                  [](const Piece& piece) { return piece.size > 16; });
                    ops_.push_back({pieces_[p.pieces].bytes.data(), static_cast<std::uint8_t>(p.source), offsetof(Piece, size), wide});
                    break;
                }
                case Step::house: ops_.push_back(numberOp(houseSlot)); break;
                case Step::phonePrefix: ops_.push_back(numberOp(prefixSlot)); break;
                case Step::phoneLine: ops_.push_back(numberOp(lineSlot)); break;
                case Step::date:
                    ops_.push_back({numbers.dates[0].bytes.data(), dateSlot, offsetof(NumberTexts::Date, size), false});
                    break;
            }
        }
        if (ops_.size() > maxOps) throw std::logic_error("too many steps for one record");
        maxRecordBytes_ = 2 + ops_.size() * pieceBytes;
    }

    // Every step alike: an entry of a table, chosen by one of the record's draws, copied whole
    // (16 or 32 bytes) and the end moved on by its size. The lookups do not wait on the copies.
    [[gnu::always_inline]] void write(ByteBuffer& out, const Draws& d, std::uint64_t p) const {
        const auto piece = [](std::int16_t row) { return static_cast<std::size_t>(row - 1) * sizeof(Piece); };
        const auto digits = [](std::int16_t n) { return static_cast<std::size_t>(n) * sizeof(NumberTexts::Digits); };
        const std::array<std::size_t, slots> offset{
            0,
            piece(d[drawFirstName]),
            piece(d[drawLastName]),
            piece(d[drawStreet]),
            piece(d[drawCity]),
            digits(d[drawHouseNumber]),
            digits(d[drawPhonePrefix]),
            digits(d[drawPhoneLine]),
            static_cast<std::size_t>(NumberTexts::dateIndex(d[drawBirthYear], d[drawBirthMonth], d[drawBirthDay])) * sizeof(NumberTexts::Date),
        };
        char* at = out.reserve(maxRecordBytes_);
        if (array_) at = put(at, p == 0 ? std::string_view("\n") : std::string_view(",\n"));
        for (const Op& op : ops_) {
            const char* from = op.base + offset[op.slot];
            std::memcpy(at, from, 16);
            if (op.wide) std::memcpy(at + 16, from + 16, 16);
            at += static_cast<std::uint8_t>(from[op.sizeAt]);
        }
        out.commitTo(at);
    }

    std::vector<Token> tokens_;
    std::vector<Op> ops_;
    std::vector<Piece> pieces_;
    std::string header_;
    bool array_;
    std::size_t maxRecordBytes_ = 0;
    std::size_t hint_ = 0;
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
        Line line;
        framed(out, line.start(" | ").text(r.firstName).text(" ").text(r.lastName).text(" "));
        framed(out, line.start(" |").number(r.houseNumber).text(r.street));
        framed(out, line.start(" | ").text(r.cityLine));
        framed(out, line.start(" | Phone: ").text(r.areaCode).number(r.phonePrefix).text("-").number(r.phoneLine));
        framed(out, line.start(" | D.O.B. ").number(r.birthMonth).text("/").number(r.birthDay).text("/").number(r.birthYear));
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
