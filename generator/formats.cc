#include <algorithm>
#include <cstddef>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "generator/format.h"

#include "generator/escaping.h"
#include "generator/field_table.h"
#include "generator/fields.h"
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

// What each draw picks in the writers' tables: a row of text pieces, or the digits of its value,
// as the field table's pieces use it (the first use found; a field that uses a draw otherwise is
// written from its text function). Known when the writers are compiled, so a record's table
// offsets are a few constant multiplications.
enum class DrawUse : std::uint8_t { none, row, number };
constexpr std::array<DrawUse, drawRanges.size()> drawUses = [] {
    std::array<DrawUse, drawRanges.size()> use{};
    for (const FieldDescriptor& field : field_table::table) {
        for (const FieldPiece& piece : field.pieces) {
            const bool digits = drawRanges[piece.draw].base >= 0 && drawRanges[piece.draw].base + drawRanges[piece.draw].span <= 10000;
            if (piece.kind == FieldPiece::Kind::row && use[piece.draw] == DrawUse::none) use[piece.draw] = DrawUse::row;
            if (piece.kind == FieldPiece::Kind::number && use[piece.draw] == DrawUse::none && digits) use[piece.draw] = DrawUse::number;
        }
    }
    return use;
}();

// The draws of a record that a generator made.
Draws tenDraws(const Record& r) {
    return {r.houseNumber, r.firstNameIndex, r.lastNameIndex, r.streetIndex, r.cityIndex,
            r.phonePrefix, r.phoneLine,      r.birthDay,      r.birthMonth,  r.birthYear};
}

// The draws of a record that a caller made: each within its range, or the writers would read
// outside their tables.
Draws drawsOf(const Record& r) {
    const Draws d = tenDraws(r);
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i] < drawRanges[i].base || d[i] >= drawRanges[i].base + drawRanges[i].span) {
            throw std::invalid_argument("a record whose drawn numbers are out of range: make records with a Generator");
        }
    }
    return d;
}

// Records as fields in a chosen order, each field preceded by its own fixed bytes (a separator,
// or a JSON key) and the record closed by fixed bytes: csv, tsv, ndjson and json.
//
// The fields are compiled once from their descriptors' pieces into a short list of steps: runs
// of text that one draw's table row decides (",Seattle,WA,98109,(206) " for a city row) become
// one piece per row, so a record is a dozen fixed-size copies and number writes. A field that
// has no pieces is written from its text function.
class FieldsFormat final : public Format {
public:
    struct Shape {
        const Escaping& escaping;
        std::string separator;   // between fields (csv, tsv)
        std::string lineEnd;     // after a record's fields
        bool json;               // fields as "key":value in an object
        bool array;              // records as the elements of one JSON array
        bool header;             // a first row of field names
    };

    FieldsFormat(const FormatOptions& options, const Shape& shape) : escaping_(shape.escaping), array_(shape.array) {
        if (options.fields.empty()) throw std::invalid_argument("no fields to write");
        const Escaping& e = shape.escaping;
        for (std::size_t i = 0; i < options.fields.size(); ++i) {
            const FieldDescriptor& field = describe(options.fields[i]);
            const bool quoted = shape.json && field.jsonType == JsonType::string;
            if (shape.json) {
                addFixed(std::string(i == 0 ? "{\"" : ",\"").append(field.name).append(quoted ? "\":\"" : "\":"));
            } else {
                addFixed(i == 0 ? "" : shape.separator);
                if (shape.header) header_.append(i == 0 ? "" : shape.separator).append(e.whole(field.header));
            }
            if (!addPieces(field)) tokens_.push_back({Step::slow, fixedSource, {}, 0, &field});
            if (quoted) addFixed("\"");
        }
        const std::string lineEnd = (shape.json ? std::string("}") : std::string()) + shape.lineEnd;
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
        if (slow_.empty()) write<false>(out, drawsOf(r), p);
        else write<true>(out, drawsOf(r), p, &r);
    }

    void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from, std::uint64_t to,
                 std::uint64_t) const override {
        if (slow_.empty()) {
            for (std::uint64_t p = from; p < to; ++p) write<false>(out, generator.draws(first + p), p);
        } else {
            // The fields without pieces need the whole record (the streams beside the draws).
            for (std::uint64_t p = from; p < to; ++p) {
                const Record r = generator.record(first + p);
                write<true>(out, tenDraws(r), p, &r);
            }
        }
    }

private:
    enum class Step : std::uint8_t { text, number, date, slow };
    static constexpr int fixedSource = -1;
    // A step as built: text by row of its source draw (one row when fixed), a number, or a
    // field written from its text function.
    struct Token {
        Step step;
        int source;  // text: the draw whose row decides it, or fixedSource
        std::vector<std::string> rows;
        std::size_t draw = 0;  // number: which draw
        const FieldDescriptor* field = nullptr;  // slow
    };

    // A step as written: its bytes are at base + offset[slot], where offset[slot] is the entry a
    // record's draw picks in the table that slot's steps use (pieces, digits or dates), with
    // their length in byte `sizeAt` of the entry. Slot 0 is fixed, slot 1 + i is draw i, and
    // the last slot is the birth date.
    static constexpr std::size_t draws = drawRanges.size();
    static constexpr std::size_t dateSlot = draws + 1;
    static constexpr std::size_t slots = draws + 2;
    struct Op {
        const char* base;
        std::uint8_t slot;
        std::uint8_t sizeAt;
        bool wide;  // some entry is longer than 16 bytes
    };
    // A field written from its text function, before op `at`.
    struct Slow {
        std::size_t at;
        const FieldDescriptor* field;
    };

    static std::size_t sourceRows(int source) {
        return source == fixedSource ? 1 : static_cast<std::size_t>(drawRanges[static_cast<std::size_t>(source)].span);
    }

    void addFixed(const std::string& text) { tokens_.push_back({Step::text, fixedSource, {text}}); }

    // The field's pieces as tokens, the quoting of each row decided on the row's whole text;
    // false if this writer cannot take them (rows of two draws, a draw used both ways).
    bool addPieces(const FieldDescriptor& field) {
        if (field.pieces.empty()) return false;
        int source = fixedSource;
        const auto claim = [&](std::size_t draw, DrawUse how) { return draw < draws && drawUses[draw] == how; };
        for (const FieldPiece& piece : field.pieces) {
            switch (piece.kind) {
                case FieldPiece::Kind::fixed: break;
                case FieldPiece::Kind::row:
                    if (source != fixedSource && source != static_cast<int>(piece.draw)) return false;
                    if (!claim(piece.draw, DrawUse::row)) return false;
                    source = static_cast<int>(piece.draw);
                    break;
                case FieldPiece::Kind::number:
                    if (!claim(piece.draw, DrawUse::number)) return false;
                    break;
                case FieldPiece::Kind::date: break;
            }
        }
        const std::size_t rows = sourceRows(source);
        const auto textOf = [&](const FieldPiece& piece, std::size_t row) {
            return piece.kind == FieldPiece::Kind::fixed ? std::string(piece.fixed) : piece.rowText(row);
        };
        std::vector<bool> wrapped(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            std::string whole;
            for (const FieldPiece& piece : field.pieces) {
                if (piece.kind == FieldPiece::Kind::fixed || piece.kind == FieldPiece::Kind::row) whole += textOf(piece, r);
            }
            wrapped[r] = escaping_.wraps(whole);
        }
        const auto byRow = [&](auto textOfRow) {
            Token token{Step::text, source, {}};
            for (std::size_t r = 0; r < rows; ++r) token.rows.push_back(textOfRow(r));
            tokens_.push_back(std::move(token));
        };
        byRow([&](std::size_t r) { return std::string(wrapped[r] ? escaping_.open() : ""); });
        for (const FieldPiece& piece : field.pieces) {
            switch (piece.kind) {
                case FieldPiece::Kind::fixed:
                case FieldPiece::Kind::row: byRow([&](std::size_t r) { return escaping_.inner(textOf(piece, r), wrapped[r]); }); break;
                case FieldPiece::Kind::number: tokens_.push_back({Step::number, fixedSource, {}, piece.draw}); break;
                case FieldPiece::Kind::date: tokens_.push_back({Step::date, fixedSource, {}}); break;
            }
        }
        byRow([&](std::size_t r) { return std::string(wrapped[r] ? escaping_.close() : ""); });
        return true;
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
                (last->source == token.source || last->source == fixedSource || token.source == fixedSource)) {
                const int source = last->source == fixedSource ? token.source : last->source;
                std::vector<std::string> rows(sourceRows(source));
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
        // Where each step's pieces start; the pointers are taken once every piece is in place.
        struct Planned {
            const Token* token;
            std::size_t pieces;
        };
        std::vector<Planned> planned;
        for (const Token& token : merged) {
            if (token.step != Step::text) {
                planned.push_back({&token, 0});
                hint_ += token.step == Step::date ? 10 : token.step == Step::slow ? 16 : 4;
                continue;
            }
            std::size_t longest = 0;
            for (const std::string& row : token.rows) longest = std::max(longest, row.size());
            hint_ += longest;
            for (std::size_t offset = 0; offset < longest; offset += pieceBytes) {
                planned.push_back({&token, pieces_.size()});
                for (const std::string& row : token.rows) pieces_.push_back(piece(offset < row.size() ? std::string_view(row).substr(offset, pieceBytes) : ""));
            }
        }
        const NumberTexts& numbers = numberTexts();
        for (const Planned& p : planned) {
            const Token& token = *p.token;
            switch (token.step) {
                case Step::text: {
                    const auto rows = sourceRows(token.source);
                    const bool wide = std::any_of(pieces_.begin() + static_cast<std::ptrdiff_t>(p.pieces),
                                                  pieces_.begin() + static_cast<std::ptrdiff_t>(p.pieces + rows),
                                                  [](const Piece& piece) { return piece.size > 16; });
                    ops_.push_back({pieces_[p.pieces].bytes.data(), static_cast<std::uint8_t>(token.source + 1), offsetof(Piece, size), wide});
                    break;
                }
                case Step::number:
                    ops_.push_back({numbers.plain[0].bytes.data(), static_cast<std::uint8_t>(token.draw + 1), offsetof(NumberTexts::Digits, size), false});
                    break;
                case Step::date:
                    ops_.push_back({numbers.dates[0].bytes.data(), static_cast<std::uint8_t>(dateSlot), offsetof(NumberTexts::Date, size), false});
                    break;
                case Step::slow: slow_.push_back({ops_.size(), token.field}); break;
            }
        }
        maxRecordBytes_ = 2 + ops_.size() * pieceBytes;
    }

    // Every step alike: an entry of a table, chosen by one of the record's draws, copied whole
    // (16 or 32 bytes) and the end moved on by its size. The lookups do not wait on the copies.
    // With `texts`, the fields that have no pieces are written between the steps.
    template <bool texts>
    [[gnu::always_inline]] void write(ByteBuffer& out, const Draws& d, std::uint64_t p, const Record* record = nullptr) const {
        std::array<std::size_t, slots> offset;
        offset[0] = 0;
        drawOffsets(d, offset, std::make_index_sequence<draws>{});
        offset[dateSlot] = static_cast<std::size_t>(NumberTexts::dateIndex(d[drawBirthYear], d[drawBirthMonth], d[drawBirthDay])) *
                           sizeof(NumberTexts::Date);
        char* at = out.reserve(maxRecordBytes_);
        if (array_) at = put(at, p == 0 ? std::string_view("\n") : std::string_view(",\n"));
        if constexpr (texts) {
            writeWithTexts(out, *record, at, offset);
        } else {
            out.commitTo(runOps(at, 0, ops_.size(), offset));
        }
    }

    // The same with fields written from their text functions between the steps.
    [[gnu::noinline]] void writeWithTexts(ByteBuffer& out, const Record& record, char* at, const std::array<std::size_t, slots>& offset) const {
        std::size_t op = 0;
        thread_local std::string text;
        for (const Slow& slow : slow_) {
            out.commitTo(runOps(at, op, slow.at, offset));
            text.clear();
            slow.field->text(text, record);
            if (slow.field->plainText || escaping_.plain(text)) out.append(text);
            else out.append(escaping_.whole(text));
            at = out.reserve(maxRecordBytes_);
            op = slow.at;
        }
        out.commitTo(runOps(at, op, ops_.size(), offset));
    }

    // Where draw i's entry starts in the table its steps read.
    template <std::size_t i>
    static constexpr std::size_t drawOffset(std::int16_t value) {
        if constexpr (drawUses[i] == DrawUse::row) return static_cast<std::size_t>(value - drawRanges[i].base) * sizeof(Piece);
        else if constexpr (drawUses[i] == DrawUse::number) return static_cast<std::size_t>(value) * sizeof(NumberTexts::Digits);
        else return 0;
    }
    template <std::size_t... i>
    [[gnu::always_inline]] static void drawOffsets(const Draws& d, std::array<std::size_t, slots>& offset, std::index_sequence<i...>) {
        ((offset[i + 1] = drawOffset<i>(d[i])), ...);
    }

    [[gnu::always_inline]] char* runOps(char* at, std::size_t from, std::size_t to, const std::array<std::size_t, slots>& offset) const {
        // Pointers taken once: the bytes written could alias the vector's own.
        for (const Op *op = ops_.data() + from, *end = ops_.data() + to; op != end; ++op) {
            const char* bytes = op->base + offset[op->slot];
            std::memcpy(at, bytes, 16);
            if (op->wide) std::memcpy(at + 16, bytes + 16, 16);
            at += static_cast<std::uint8_t>(bytes[op->sizeAt]);
        }
        return at;
    }

    const Escaping& escaping_;
    std::vector<Token> tokens_;
    std::vector<Op> ops_;
    std::vector<Slow> slow_;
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
        drawsOf(r);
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

std::unique_ptr<Format> makeFields(const FormatOptions& o, const FieldsFormat::Shape& shape) {
    return std::make_unique<FieldsFormat>(o, shape);
}

// Every format. A shard of a format that does not stand alone is a slice of the whole run's
// bytes (shards put together in order give the whole); --standalone makes each shard a complete
// file of its own by adding what the description says.
constexpr FormatDescriptor formatTable[] = {
    {"csv", "comma-separated values with a header row (RFC 4180)", "csv", "text/csv; charset=utf-8", true, false, false,
     true, true, false, false, "the header row",
     [](const FormatOptions& o) { return makeFields(o, {csvEscaping, ",", std::string(lineEnd(o)), false, false, o.header}); }},
    {"tsv", "tab-separated values with a header row", "tsv", "text/tab-separated-values; charset=utf-8", true, false,
     false, true, true, false, false, "the header row",
     [](const FormatOptions& o) { return makeFields(o, {tsvEscaping, "\t", std::string(lineEnd(o)), false, false, o.header}); }},
    {"ndjson", "one JSON object per line", "ndjson", "application/x-ndjson", true, false, false, false, false, false, true,
     "", [](const FormatOptions& o) { return makeFields(o, {jsonEscaping, "", "\n", true, false, false}); }},
    {"json", "one JSON array of objects", "json", "application/json", true, false, false, false, false, false, false,
     "the array's brackets", [](const FormatOptions& o) { return makeFields(o, {jsonEscaping, "", "", true, true, false}); }},
    {"card", "the framed card as the interactive program shows it", "txt", "text/plain; charset=utf-8", false, false,
     false, false, false, true, true, "",
     [](const FormatOptions& o) -> std::unique_ptr<Format> { return std::make_unique<CardFormat>(o); }},
    {"sql", "CREATE TABLE and INSERTs that psql and sqlite3 run", "sql", "application/sql", true, true, false, false,
     false, false, false, "the CREATE TABLE and whole transactions", makeSqlFormat},
    {"sqlite", "a SQLite database file (needs --output)", "sqlite", "application/vnd.sqlite3", true, true, true, false,
     false, false, true, "", makeSqliteRowsFormat},
};

}  // namespace

std::span<const FormatDescriptor> formats() { return formatTable; }

const FormatDescriptor* findFormat(std::string_view name) {
    for (const FormatDescriptor& entry : formatTable) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::string formatNameList(std::string_view separator) {
    std::string list;
    for (const FormatDescriptor& entry : formatTable) list.append(list.empty() ? "" : separator).append(entry.name);
    return list;
}

}  // namespace mimeon::generator
