#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/card_draws.h"
#include "generator/byte_buffer.h"
#include "generator/escaping.h"
#include "generator/field_table.h"
#include "generator/fields_format.h"
#include "generator/fields.h"
#include "generator/generator.h"
#include "generator/layout.h"
#include "generator/person_texts.h"
#include "generator/record.h"
#include "generator/tables.h"

// The writer of the card's records and the tables it copies from, included by the formats alone
// (generator/fields_format.cc, and generator/formats.cc for the card's digits): its loops are
// compiled with the format that runs them.
namespace mimeon::generator {

// A short text kept inline, so a record is written with fixed-size copies.
inline constexpr std::size_t pieceBytes = 32;

struct alignas(16) Piece {
    std::array<char, pieceBytes> bytes{};
    std::uint8_t size = 0;
};

inline Piece piece(std::string_view text) {
    Piece p;
    if (text.size() > p.bytes.size()) throw std::logic_error(std::string("table text too long for a piece: ").append(text));
    std::memcpy(p.bytes.data(), text.data(), text.size());
    p.size = static_cast<std::uint8_t>(text.size());
    return p;
}

// Decimal digits of 0 to 9999 without leading zeros and the birth dates "1960-01-01" to
// "1984-12-28", each entry with its length in its last byte and room behind the last entry, so a
// writer may copy a whole piece's width from any of them. Built by the compiler (nothing to do at
// start-up), except in WebAssembly, where its 210 KB would be most of the module a page or a
// package downloads: there it is built on first use, in about half a millisecond.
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

    static constexpr Digits digitsOf(int n) {
        Digits d{};
        const int magnitude = n < 0 ? -n : n;
        const int digits = magnitude >= 1000 ? 4 : magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
        const int sign = n < 0 ? 1 : 0;
        if (sign != 0) d.bytes[0] = '-';
        int rest = magnitude;
        for (int i = sign + digits - 1; i >= sign; --i) {
            d.bytes[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        d.size = static_cast<std::uint8_t>(sign + digits);
        return d;
    }

    constexpr NumberTexts() {
        for (int n = 0; n < 10000; ++n) plain[static_cast<std::size_t>(n)] = digitsOf(n);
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

#if defined(__EMSCRIPTEN__)
inline const NumberTexts& numberTexts() {
    // On the heap, where no compiler builds it ahead; never freed, as a static is not.
    static const NumberTexts* const table = new NumberTexts();
    return *table;
}
#else
inline constexpr NumberTexts numberTextTable;

inline const NumberTexts& numberTexts() { return numberTextTable; }
#endif

// The digits of -9999 to 9999 (ages), entry n + bias for n, laid out as NumberTexts' are. Built
// on first use, by the first writer of ages: more than a compiler's constant evaluation takes
// beside the others.
struct SignedDigits {
    static constexpr int bias = 9999;
    std::array<NumberTexts::Digits, 2 * bias + 1 + 4> entries{};
    SignedDigits() {
        for (int n = -bias; n <= bias; ++n) entries[static_cast<std::size_t>(n + bias)] = NumberTexts::digitsOf(n);
    }
};

inline const SignedDigits& signedDigits() {
    static const SignedDigits table;
    return table;
}

// What each draw picks in the writers' tables: a row of text pieces, or the digits of its value,
// as the field table's pieces use it (the first use found; a field that uses a draw otherwise is
// written from its text function). Known when the writers are compiled, so a record's table
// offsets are a few constant multiplications.
enum class DrawUse : std::uint8_t { none, row, number };
inline constexpr std::array<DrawUse, allDrawCount> drawUses = [] {
    std::array<DrawUse, allDrawCount> use{};
    for (const FieldDescriptor& field : field_table::table) {
        for (const FieldPiece& piece : field.pieces) {
            if (piece.kind != FieldPiece::Kind::row && piece.kind != FieldPiece::Kind::number) continue;
            const DrawRange range = rangeOfDraw(piece.draw);
            const bool digits = range.base >= 0 && range.base + range.span <= 10000;
            if (piece.kind == FieldPiece::Kind::row && use[piece.draw] == DrawUse::none) use[piece.draw] = DrawUse::row;
            if (piece.kind == FieldPiece::Kind::number && use[piece.draw] == DrawUse::none && digits) use[piece.draw] = DrawUse::number;
        }
    }
    return use;
}();

// The draws of a record that a generator made.
inline Draws tenDraws(const Record& r) {
    return {r.houseNumber, r.firstNameIndex, r.lastNameIndex, r.streetIndex, r.cityIndex,
            r.phonePrefix, r.phoneLine,      r.birthDay,      r.birthMonth,  static_cast<std::int16_t>(r.birthYear - 1900)};
}

// A record that a caller made: each of its draws must be within its range, or the writers would
// read outside their tables.
inline void requireDrawsInRange(const Record& r) {
    const Draws ten = tenDraws(r);
    const std::array<std::int16_t, allDrawCount> all{ten[0], ten[1], ten[2], ten[3], ten[4], ten[5], ten[6], ten[7], ten[8], ten[9],
                                                     r.handleNumber, r.emailDomain};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const DrawRange range = rangeOfDraw(i);
        if (all[i] < range.base || all[i] >= range.base + range.span) {
            throw std::invalid_argument("a record whose drawn numbers are out of range: make records with a Generator");
        }
    }
}

// What a record's fields are written from beyond its ten draws (and its number): the two draws
// after them, the UUID and the age.
struct Inputs {
    AllDraws draws;
    Uuid uuid;
    int age;
};

// The record number in decimal, moved on by one from record to record as a run writes them.
struct Decimal {
    std::array<char, 32> digits{};  // room for a whole piece's width behind the last digit
    std::size_t size = 0;

    explicit Decimal(std::uint64_t value) {
        size = static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + 20, value).ptr - digits.data());
    }
    void increment() {
        std::size_t i = size;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {  // all nines: one digit more
            digits[0] = '1';
            digits[size++] = '0';
        }
    }
};

// The inputs of a record that a generator made.
inline Inputs inputsOfRecord(const Record& r) {
    const Draws ten = tenDraws(r);
    Inputs in{{}, {r.uuidHigh, r.uuidLow}, r.age};
    std::copy(ten.begin(), ten.end(), in.draws.begin());
    in.draws[drawHandleNumber] = r.handleNumber;
    in.draws[drawEmailDomain] = r.emailDomain;
    return in;
}

// The inputs of a record that a caller made, each within the range the writers' tables hold.
inline Inputs inputsOf(const Record& r) {
    requireDrawsInRange(r);
    const Inputs in = inputsOfRecord(r);
    if (r.age < -SignedDigits::bias || r.age > SignedDigits::bias) {
        throw std::invalid_argument("a record whose age is out of range: make records with a Generator");
    }
    return in;
}

// Writes records whose texts are table rows (the card's): the fields in a chosen order between
// the fixed bytes of the format's layout.
//
// The fields are compiled once from their descriptors' pieces into a short list of steps: runs
// of text that one draw's table row decides (",Seattle,WA,98109,(206) " for a city row) become
// one piece per row, so a record is a dozen fixed-size copies and number writes; the record
// number and the UUID are written between the copies. A field that has no pieces (or pieces
// this format cannot take) is written from its text function.
// The texts are escaped as the layout's escaping asks when the pieces are made, so a record
// is written without a test of its bytes.
class PieceWriter {
public:
    PieceWriter(const Layout& layout, const std::vector<LayoutStep>& steps, Writers writers);

    // About how many bytes a record takes.
    std::size_t bytesHint() const { return hint_; }

    // Refuses a record that a caller made from the card's tables whose numbers this format's
    // steps could not look up (a record no generator made).
    void check(const Record& r) const {
        if (extended_) inputsOf(r);
        else requireDrawsInRange(r);
    }

    // Positions from to to - 1 of a run of n from the card's tables, position p being record
    // first + p of the generator.
    void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from, std::uint64_t to,
                 std::uint64_t n) const {
        if (!extended_) {
            for (std::uint64_t p = from; p < to; ++p) write(out, generator.draws(first + p), p, n);
        } else {
            extendedRecords(out, generator, first, from, to, n);
        }
    }

private:
    [[gnu::noinline]] void extendedRecords(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from,
                                           std::uint64_t to, std::uint64_t n) const {
        Decimal number(first + from);
        if (!texts_) {
            const CivilDate asOf = generator.filters().asOf;
            for (std::uint64_t p = from; p < to; ++p) {
                writeExtended<false>(out, inputsAt(generator, first + p, asOf), number, p, n);
                if (needNumber_) number.increment();
            }
        } else {
            // The fields without pieces need the whole record.
            for (std::uint64_t p = from; p < to; ++p) {
                const Record r = generator.record(first + p);
                writeExtended<true>(out, inputsOfRecord(r), number, p, n, &r);
                if (needNumber_) number.increment();
            }
        }
    }

    enum class Step : std::uint8_t { text, number, date, age, recordNumber, uuid, slow };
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
    // their length in byte `sizeAt` of the entry. Slot 0 is fixed, slot 1 + i is draw i (the
    // ten, then the two after them), then the birth date and the age.
    static constexpr std::size_t draws = drawRanges.size();
    static constexpr std::size_t dateSlot = allDrawCount + 1;
    static constexpr std::size_t ageSlot = allDrawCount + 2;
    static constexpr std::size_t slots = allDrawCount + 3;
    // The most a step written between the copies takes: the record number's 24 bytes (20
    // digits at most), the UUID's 36.
    static constexpr std::size_t breakBytes = 48;
    struct Op {
        const char* base;
        std::uint8_t slot;
        std::uint8_t sizeAt;
        bool wide;  // some entry is longer than 16 bytes
    };
    // Written before op `at`: the record number, the UUID, or a field from its text function.
    struct Break {
        std::size_t at;
        Step step;
        const FieldDescriptor* field;
    };

    static std::size_t sourceRows(int source) {
        return source == fixedSource ? 1 : static_cast<std::size_t>(rangeOfDraw(static_cast<std::size_t>(source)).span);
    }

    void addFixed(const std::string& text) { tokens_.push_back({Step::text, fixedSource, {text}}); }

    // The field's pieces as tokens, the quoting of each row decided on the row's whole text;
    // false if this writer cannot take them (a draw used both ways, rows of two draws with a
    // text that this format would have to quote or escape).
    bool addPieces(const FieldDescriptor& field);
    // Joins neighbouring texts that one row decides (or that are fixed), drops empty ones, and
    // cuts texts into pieces.
    void compile();

    // Every step alike: an entry of a table, chosen by one of the record's draws, copied whole
    // (16 or 32 bytes) and the end moved on by its size. The lookups do not wait on the copies.
    [[gnu::always_inline]] void write(ByteBuffer& out, const Draws& d, std::uint64_t p, std::uint64_t n) const {
        std::array<std::size_t, slots> offset;
        offset[0] = 0;
        drawOffsets(d, offset, std::make_index_sequence<draws>{});
        offset[dateSlot] = static_cast<std::size_t>(NumberTexts::dateIndex(d[drawBirthYear], d[drawBirthMonth], d[drawBirthDay])) *
                           sizeof(NumberTexts::Date);
        char* at = out.reserve(maxRecordBytes_);
        if (!framed_) {
            out.commitTo(runOps(at, 0, ops_.size(), offset));
            return;
        }
        const Layout::Frame frame = layout_.frame(p, n);
        out.commitTo(putFrame(runOps(putFrame(at, frame.before), 0, ops_.size(), offset), frame.after));
    }

    // The inputs of record k that this format's steps read.
    [[gnu::always_inline]] Inputs inputsAt(const Generator& generator, std::uint64_t k, CivilDate asOf) const {
        Inputs in;
        if (needDrawsAfterTen_) {
            in.draws = generator.allDraws(k);
        } else {
            const Draws ten = generator.draws(k);
            std::copy(ten.begin(), ten.end(), in.draws.begin());
            in.draws[drawHandleNumber] = 0;
            in.draws[drawEmailDomain] = 0;
        }
        in.uuid = needUuid_ ? generator.uuid(k) : Uuid{0, 0};
        in.age = needAge_ ? drawnAge(in.draws, asOf) : 0;
        return in;
    }

    // The same with the draws after the ten and the age, and with the record number, the UUID
    // and (with `texts`) the fields that have no pieces written between the steps.
    template <bool texts>
    [[gnu::always_inline]] void writeExtended(ByteBuffer& out, const Inputs& in, const Decimal& number, std::uint64_t p,
                                              std::uint64_t n, const Record* record = nullptr) const {
        const AllDraws& d = in.draws;
        std::array<std::size_t, slots> offset;
        offset[0] = 0;
        drawOffsets(d, offset, std::make_index_sequence<allDrawCount>{});
        offset[dateSlot] = static_cast<std::size_t>(NumberTexts::dateIndex(d[drawBirthYear], d[drawBirthMonth], d[drawBirthDay])) *
                           sizeof(NumberTexts::Date);
        offset[ageSlot] = static_cast<std::size_t>(in.age + SignedDigits::bias) * sizeof(NumberTexts::Digits);
        char* at = out.reserve(maxRecordBytes_);
        Layout::Frame frame;
        if (framed_) {
            frame = layout_.frame(p, n);
            at = putFrame(at, frame.before);
        }
        std::size_t op = 0;
        for (const Break& b : breaks_) {
            at = runOps(at, op, b.at, offset);
            op = b.at;
            if (b.step == Step::recordNumber) {
                std::memcpy(at, number.digits.data(), 24);
                at += number.size;
            } else if (b.step == Step::uuid) {
                at = writeUuid(at, in.uuid.high, in.uuid.low);
            } else if constexpr (texts) {
                out.commitTo(at);
                writeText(out, *b.field, *record);
                at = out.reserve(maxRecordBytes_);
            }
        }
        at = runOps(at, op, ops_.size(), offset);
        out.commitTo(framed_ ? putFrame(at, frame.after) : at);
    }

    void writeText(ByteBuffer& out, const FieldDescriptor& field, const Record& record) const {
        writeFieldText(out, field, record, escaping_);
    }

    // Where draw i's entry starts in the table its steps read.
    template <std::size_t i>
    static constexpr std::size_t drawOffset(std::int16_t value) {
        if constexpr (drawUses[i] == DrawUse::row) return static_cast<std::size_t>(value - rangeOfDraw(i).base) * sizeof(Piece);
        else if constexpr (drawUses[i] == DrawUse::number) return static_cast<std::size_t>(value) * sizeof(NumberTexts::Digits);
        else return 0;
    }
    template <class DrawArray, std::size_t... i>
    [[gnu::always_inline]] static void drawOffsets(const DrawArray& d, std::array<std::size_t, slots>& offset, std::index_sequence<i...>) {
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


    const Layout& layout_;
    const Escaping& escaping_;
    std::vector<Token> tokens_;
    std::vector<Op> ops_;
    std::vector<Break> breaks_;
    std::vector<Piece> pieces_;
    bool framed_;                      // some bytes around a record depend on its position
    bool extended_ = false;            // some step reads more than the ten draws
    bool texts_ = false;               // some field is written from its text function
    bool needDrawsAfterTen_ = false;
    bool needUuid_ = false;
    bool needNumber_ = false;
    bool needAge_ = false;
    std::size_t maxRecordBytes_ = 0;
    std::size_t hint_ = 0;
};

}  // namespace mimeon::generator
