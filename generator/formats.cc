#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__SSE2__) && !defined(MIMEON_PORTABLE_TEXT)
#define MIMEON_SIXTEEN_BYTE_TEXT 1
#include <emmintrin.h>
#endif

#include "generator/format.h"
#include "generator/format_from_texts.h"

#include "dataset/card_draws.h"
#include "generator/escaping.h"
#include "generator/field_table.h"
#include "generator/fields.h"
#include "generator/person_texts.h"
#include "generator/sql_format.h"
#include "generator/tables.h"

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
const NumberTexts& numberTexts() {
    // On the heap, where no compiler builds it ahead; never freed, as a static is not.
    static const NumberTexts* const table = new NumberTexts();
    return *table;
}
#else
constexpr NumberTexts numberTextTable;

const NumberTexts& numberTexts() { return numberTextTable; }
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

const SignedDigits& signedDigits() {
    static const SignedDigits table;
    return table;
}

// What each draw picks in the writers' tables: a row of text pieces, or the digits of its value,
// as the field table's pieces use it (the first use found; a field that uses a draw otherwise is
// written from its text function). Known when the writers are compiled, so a record's table
// offsets are a few constant multiplications.
enum class DrawUse : std::uint8_t { none, row, number };
constexpr std::array<DrawUse, allDrawCount> drawUses = [] {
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
Draws tenDraws(const Record& r) {
    return {r.houseNumber, r.firstNameIndex, r.lastNameIndex, r.streetIndex, r.cityIndex,
            r.phonePrefix, r.phoneLine,      r.birthDay,      r.birthMonth,  static_cast<std::int16_t>(r.birthYear - 1900)};
}

// A record that a caller made: each of its draws must be within its range, or the writers would
// read outside their tables.
void requireDrawsInRange(const Record& r) {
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
Inputs inputsOfRecord(const Record& r) {
    const Draws ten = tenDraws(r);
    Inputs in{{}, {r.uuidHigh, r.uuidLow}, r.age};
    std::copy(ten.begin(), ten.end(), in.draws.begin());
    in.draws[drawHandleNumber] = r.handleNumber;
    in.draws[drawEmailDomain] = r.emailDomain;
    return in;
}

// The inputs of a record that a caller made, each within the range the writers' tables hold.
Inputs inputsOf(const Record& r) {
    requireDrawsInRange(r);
    const Inputs in = inputsOfRecord(r);
    if (r.age < -SignedDigits::bias || r.age > SignedDigits::bias) {
        throw std::invalid_argument("a record whose age is out of range: make records with a Generator");
    }
    return in;
}

// Writes records whose texts are not table rows (the national data set's): each field straight
// into the buffer between the fixed bytes of its format.
class TextFieldsWriter {
public:
    TextFieldsWriter(const Escaping& escaping, bool array) : escaping_(escaping), array_(array) {}

    // The format's fixed bytes and its fields, in the order written.
    void addFixed(std::string_view text) { plainFixed_ += text; }
    // Null after the last fixed bytes.
    void addField(const FieldDescriptor* field) {
        plain_.push_back({std::move(plainFixed_), field});
        plainFixed_.clear();
    }

    void finish(const FormatOptions& options) {
        for (PlainStep& step : plain_) step.padded = step.fixed + std::string(16, '\0');
        for (const PlainStep& step : plain_) plainRecordBytes_ += step.fixed.size() + plainFieldBytes;
        special_ = SpecialBytes(escaping_);
        for (const Field field : options.fields) {
            switch (field) {
                case Field::uuid:
                case Field::email:
                case Field::username: nationalParts_ |= Generator::streams; break;
                case Field::age: nationalParts_ |= Generator::age; break;
                case Field::county:
                case Field::latitude:
                case Field::longitude:
                case Field::timeZone: nationalParts_ |= Generator::placeDetails; break;
                default: break;
            }
        }
    }

    void record(ByteBuffer& out, const Record& r, std::uint64_t p) const {
        writePlain(out, RecordFields{r}, [&]() -> const Record& { return r; }, p, TextBounds());
    }

    // The national data set's records (kept apart from the card's loops, which it would slow).
    [[gnu::noinline]] void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from,
                                           std::uint64_t to) const {
        if (const dataset::UsGenerator* draw = generator.nationalPeople()) {
            // Each record written straight from its person; a field that needs more than the
            // person's own fields from the whole record, made for it.
            std::array<dataset::Person, 64> people;
            const TextBounds bounds(generator.nationalBytes());
            Record record;
            std::uint64_t recordOf = 0;  // the k of `record`, once one is made
            bool made = false;
            for (std::uint64_t p = from; p < to; p += people.size()) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(people.size(), to - p));
                draw->people(first + p, std::span<dataset::Person>(people.data(), n));
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint64_t k = first + p + i;
                    const auto whole = [&]() -> const Record& {
                        if (!made || recordOf != k) record = generator.nationalRecord(people[i], k);
                        recordOf = k;
                        made = true;
                        return record;
                    };
                    writePlain(out, PersonFields{people[i]}, whole, p + i, bounds);
                }
            }
        } else {
            std::array<Record, 64> records;
            const TextBounds bounds(generator.nationalBytes());
            for (std::uint64_t p = from; p < to; p += records.size()) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(records.size(), to - p));
                generator.nationalRecords(first + p, std::span<Record>(records.data(), n), nationalParts_);
                for (std::size_t i = 0; i < n; ++i) writePlain(out, RecordFields{records[i]}, [&]() -> const Record& { return records[i]; }, p + i, bounds);
            }
        }
    }

private:
    // Where the texts of a run's records lie: a text that starts at least 16 bytes before their
    // end may be read as a whole 16 bytes, so that it is copied without a loop over its bytes.
    // Empty for records a caller made, whose texts may lie anywhere.
    struct TextBounds {
        TextBounds() = default;
        explicit TextBounds(std::span<const unsigned char> bytes) {
            if (std::endian::native != std::endian::little || bytes.size() < 16) return;
            first = reinterpret_cast<std::uintptr_t>(bytes.data());
            last = first + bytes.size() - 16;
        }
        bool wide(std::string_view text) const {
            const auto at = reinterpret_cast<std::uintptr_t>(text.data());
            return text.size() <= 16 && at >= first && at <= last;
        }
        std::uintptr_t first = 1, last = 0;
    };

    // The bytes this format escapes, tested eight at a time: each byte's test is exact for
    // whether a word holds one (a false mark only ever lies above a true one, and the words are
    // masked from the top). Found by asking the escaping about each byte alone, as its
    // plainness is decided byte by byte; `usable` when they are a few bytes and perhaps every
    // control character, and the bytes written around the texts (digits, blanks, "()-.", the
    // sex's letter) are all plain.
    struct SpecialBytes {
        SpecialBytes() = default;
        explicit SpecialBytes(const Escaping& escaping) {
            std::array<bool, 256> special{};
            for (int b = 0; b < 256; ++b) special[static_cast<std::size_t>(b)] = !escaping.plain(std::string(1, static_cast<char>(b)));
            controls = std::all_of(special.begin(), special.begin() + 0x20, [](bool s) { return s; });
            for (int b = controls ? 0x20 : 0; b < 256; ++b) {
                if (!special[static_cast<std::size_t>(b)]) continue;
                if (count == repeated.size()) return;
                repeated[count++] = 0x0101010101010101ULL * static_cast<std::uint64_t>(b);
            }
            // The masks of the tests take the first byte of a word as its lowest.
            usable = std::endian::native == std::endian::little && escaping.plain(" ()-.0123456789FM");
            // Sixteen at a time: four bytes, the unused as the first (or NUL, which a text
            // never holds: at worst a text is tested whole).
            for (std::size_t i = 0; i < sixteen.size(); ++i) sixteen[i].fill(static_cast<char>(i < count ? repeated[i] : repeated[0]));
        }
#if defined(MIMEON_SIXTEEN_BYTE_TEXT)
        // A bit for each of the 16 bytes of `bytes` that is one of them.
        [[gnu::always_inline]] unsigned marks(__m128i bytes) const {
            const auto at = [&](std::size_t i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(sixteen[i].data())); };
            __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, at(0)), _mm_cmpeq_epi8(bytes, at(1))),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, at(2)), _mm_cmpeq_epi8(bytes, at(3))));
            if (controls) {
                const __m128i highestControl = _mm_set1_epi8(0x1F);
                found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_max_epu8(bytes, highestControl), highestControl));
            }
            return static_cast<unsigned>(_mm_movemask_epi8(found));
        }
#endif
        // 0x80 in each byte of `word` that may be one of them (above a true one: see above).
        [[gnu::always_inline]] std::uint64_t marks(std::uint64_t word) const {
            constexpr std::uint64_t ones = 0x0101010101010101ULL;
            std::uint64_t found = controls ? (word - 0x20 * ones) & ~word : 0;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t t = word ^ repeated[i];
                found |= (t - ones) & ~t;
            }
            return found & 0x80 * ones;
        }
        std::array<std::uint64_t, 4> repeated{};
        alignas(16) std::array<std::array<char, 16>, 4> sixteen{};
        std::size_t count = 0;
        bool controls = false;
        bool usable = false;
    };

    // A national record's fields as the writer reads them: from the record, or straight from
    // the person it is made of (the same values: Generator::nationalRecord).
    struct RecordFields {
        static constexpr bool areaCodesOfTable = false;
        const Record& r;
        std::string_view firstName() const { return r.firstName; }
        std::string_view lastName() const { return r.lastName; }
        std::string_view street() const { return r.street; }
        std::string_view streetType() const { return r.streetType; }
        std::string_view city() const { return r.city; }
        std::string_view state() const { return r.state; }
        std::string_view zip() const { return r.zip; }
        std::string_view areaCode() const { return r.areaCode; }
        std::string_view county() const { return r.county; }
        std::string_view timeZone() const { return r.timeZone; }
        std::int16_t houseNumber() const { return r.houseNumber; }
        std::int16_t phonePrefix() const { return r.phonePrefix; }
        std::int16_t phoneLine() const { return r.phoneLine; }
        std::int16_t birthYear() const { return r.birthYear; }
        std::int16_t birthMonth() const { return r.birthMonth; }
        std::int16_t birthDay() const { return r.birthDay; }
        char sex() const { return r.sex; }
        std::int32_t latitude() const { return r.latitude; }
        std::int32_t longitude() const { return r.longitude; }
    };
    struct PersonFields {
        static constexpr bool areaCodesOfTable = true;
        const dataset::Person& p;
        std::string_view firstName() const { return p.firstName; }
        std::string_view lastName() const { return p.lastName; }
        std::string_view street() const { return p.streetName; }
        std::string_view streetType() const { return p.streetType; }
        std::string_view city() const { return p.place.city(); }
        std::string_view state() const { return p.place.state(); }
        std::string_view zip() const { return p.place.zip(); }
        std::string_view areaCode() const { return areaCodeText(p.phone.areaCode); }
        std::string_view county() const { return p.place.county(); }
        std::string_view timeZone() const { return p.place.timeZone(); }
        std::int16_t houseNumber() const { return static_cast<std::int16_t>(p.houseNumber); }
        std::int16_t phonePrefix() const { return static_cast<std::int16_t>(p.phone.exchange); }
        std::int16_t phoneLine() const { return static_cast<std::int16_t>(p.phone.line); }
        std::int16_t birthYear() const { return static_cast<std::int16_t>(p.birthDate.year); }
        std::int16_t birthMonth() const { return static_cast<std::int16_t>(p.birthDate.month); }
        std::int16_t birthDay() const { return static_cast<std::int16_t>(p.birthDate.day); }
        char sex() const { return dataset::sexLetter(p.sex); }
        std::int32_t latitude() const { return p.place.latitude(); }
        std::int32_t longitude() const { return p.place.longitude(); }
    };

    // A record whose texts are not table rows (the national data set's): each field written
    // straight into the buffer between the same fixed bytes, as its text function would write
    // it; a text that the format must escape, and a field it has no writer for here, from the
    // text function. A field's texts are tested for bytes to escape as they are copied; one that
    // has some (or could not be tested) is tested whole. `fields`: a RecordFields or
    // PersonFields; `whole()`: the record, for the text functions.
    template <class Fields, class Whole>
    [[gnu::always_inline]] void writePlain(ByteBuffer& out, const Fields& fields, const Whole& whole, std::uint64_t p,
                                           const TextBounds& bounds) const {
        char* at = out.reserve(plainRecordBytes_ + 2);
        if (array_) at = put(at, p == 0 ? std::string_view("\n") : std::string_view(",\n"));
        for (const PlainStep& step : plain_) {
            for (std::size_t i = 0; i < step.fixed.size(); i += 16) std::memcpy(at + i, step.padded.data() + i, 16);
            at += step.fixed.size();
            if (!step.field) break;
            std::uint64_t suspect = special_.usable ? 0 : 1;
            char* end = writeNational(at, fields, step.field->field, bounds, suspect);
            if (end && (step.field->plainText || suspect == 0 || escaping_.plain({at, static_cast<std::size_t>(end - at)}))) {
                at = end;
                continue;
            }
            out.commitTo(at);
            thread_local std::string text;
            text.clear();
            step.field->text(text, whole());
            out.append(escaping_.whole(text));
            at = out.reserve(plainRecordBytes_);
        }
        out.commitTo(at);
    }

    // A text of a record, copied whole 16 bytes when its bounds allow it (the end moved on by
    // its size) and tested there for bytes to escape; otherwise byte by byte and marked for the
    // whole test.
    [[gnu::always_inline]] char* copyText(char* at, std::string_view text, const TextBounds& bounds, std::uint64_t& suspect) const {
        if (!bounds.wide(text)) [[unlikely]] {
            suspect |= 1;
            return putText(at, text);
        }
#if defined(MIMEON_SIXTEEN_BYTE_TEXT)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
        suspect |= special_.marks(bytes) & ((1U << text.size()) - 1);
        return at + text.size();
#else
        std::uint64_t low, high;
        std::memcpy(&low, text.data(), 8);
        std::memcpy(&high, text.data() + 8, 8);
        std::memcpy(at, &low, 8);
        std::memcpy(at + 8, &high, 8);
        const std::size_t n = text.size();
        const std::uint64_t lowMask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
        const std::uint64_t highMask = n >= 16 ? ~std::uint64_t{0} : n <= 8 ? 0 : (std::uint64_t{1} << (8 * (n - 8))) - 1;
        suspect |= (special_.marks(low) & lowMask) | (special_.marks(high) & highMask);
        return at + n;
#endif
    }

    // The same for a text of at most 255 bytes; null for a longer one.
    [[gnu::always_inline]] char* copyFitting(char* at, std::string_view text, const TextBounds& bounds, std::uint64_t& suspect) const {
        return text.size() <= 255 ? copyText(at, text, bounds, suspect) : nullptr;
    }

    // Two decimal digits of 0 to 99.
    static constexpr std::array<char, 200> twoDigits = [] {
        std::array<char, 200> digits{};
        for (int i = 0; i < 100; ++i) {
            digits[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
            digits[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
        }
        return digits;
    }();
    static char* putTwo(char* at, int value) {
        std::memcpy(at, twoDigits.data() + 2 * value, 2);
        return at + 2;
    }
    // 0 to 9999 with four digits.
    static char* putFour(char* at, int value) { return putTwo(putTwo(at, value / 100), value % 100); }

    // The most bytes writeNational writes for one field.
    static constexpr std::size_t plainFieldBytes = 2 * 255 + 32;

    // Short copies inline, eight bytes a step: no call for a name of a few letters.
    static char* putText(char* at, std::string_view text) {
        const char* from = text.data();
        std::size_t n = text.size();
        for (; n >= 8; n -= 8, from += 8, at += 8) std::memcpy(at, from, 8);
        for (; n > 0; --n) *at++ = *from++;
        return at;
    }
    // 0 to 9999 in decimal, at least `width` digits.
    static char* putNumber(char* at, int value, int width) {
        char digits[5];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && n < 5);
        while (n < width) digits[n++] = '0';
        while (n > 0) *at++ = digits[--n];
        return at;
    }
    static char* putDegrees(char* at, std::int32_t value) {
        const std::int64_t v = value;
        const std::int64_t magnitude = v < 0 ? -v : v;
        if (v < 0) *at++ = '-';
        at = putNumber(at, static_cast<int>(magnitude / 10000), 1);
        *at++ = '.';
        return putNumber(at, static_cast<int>(magnitude % 10000), 4);
    }
    // The text of one of a national record's fields, as its text function writes it; null for a
    // text longer than a table's (255 bytes), left to the text function.
    template <class Fields>
    [[gnu::always_inline]] char* writeNational(char* at, const Fields& r, Field field, const TextBounds& bounds, std::uint64_t& suspect) const {
        const auto fits = [](std::string_view t) { return t.size() <= 255; };
        switch (field) {
            case Field::firstName: return copyFitting(at, r.firstName(), bounds, suspect);
            case Field::lastName: return copyFitting(at, r.lastName(), bounds, suspect);
            case Field::fullName:
                if (!fits(r.firstName()) || !fits(r.lastName())) return nullptr;
                at = copyText(at, r.firstName(), bounds, suspect);
                *at++ = ' ';
                return copyText(at, r.lastName(), bounds, suspect);
            case Field::streetAddress:
                if (!fits(r.street()) || r.streetType().size() > 16) return nullptr;
                if (r.houseNumber() >= 0 && r.houseNumber() <= 9999) {
                    // Four digits, the leading zeros shifted out.
                    const int n = r.houseNumber();
                    const int digits = 1 + (n >= 10) + (n >= 100) + (n >= 1000);
                    char four[4];
                    putFour(four, n);
                    std::uint32_t word;
                    std::memcpy(&word, four, 4);
                    word = std::endian::native == std::endian::little ? word >> (8 * (4 - digits)) : word << (8 * (4 - digits));
                    std::memcpy(at, &word, 4);
                    at += digits;
                } else {
                    at = putNumber(at, r.houseNumber(), 1);
                }
                *at++ = ' ';
                at = copyText(at, r.street(), bounds, suspect);
                if (r.streetType().empty()) return at;
                *at++ = ' ';
                return copyText(at, r.streetType(), bounds, suspect);
            case Field::city: return copyFitting(at, r.city(), bounds, suspect);
            case Field::state: return copyFitting(at, r.state(), bounds, suspect);
            case Field::zip: return copyFitting(at, r.zip(), bounds, suspect);
            case Field::phone:
                if (r.areaCode().size() == 5 && r.phonePrefix() >= 100 && r.phonePrefix() <= 999 && r.phoneLine() >= 0 && r.phoneLine() <= 9999) {
                    // "(206) 555-0123": the area code's text, then the digits at fixed places.
                    std::memcpy(at, r.areaCode().data(), 5);
                    at[5] = ' ';
                    at[6] = static_cast<char>('0' + r.phonePrefix() / 100);
                    putTwo(at + 7, r.phonePrefix() % 100);
                    at[9] = '-';
                    // A person's area code is a text of areaCodeText's, digits in parentheses
                    // (plain where the tests are usable); a record's may be any.
                    if constexpr (!Fields::areaCodesOfTable) {
                        std::uint64_t code = 0;
                        std::memcpy(&code, r.areaCode().data(), 5);
                        suspect |= special_.marks(code) & 0xFFFFFFFFFFULL;
                    }
                    return putFour(at + 10, r.phoneLine());
                }
                if (r.areaCode().size() > 16) return nullptr;
                suspect |= 1;
                at = putText(at, r.areaCode());
                *at++ = ' ';
                at = putNumber(at, r.phonePrefix(), 1);
                *at++ = '-';
                return putNumber(at, r.phoneLine(), 4);
            case Field::birthDate:
                if (r.birthYear() >= 0 && r.birthYear() <= 9999 && r.birthMonth() >= 0 && r.birthMonth() <= 99 && r.birthDay() >= 0 &&
                    r.birthDay() <= 99) {
                    at = putFour(at, r.birthYear());
                    *at++ = '-';
                    at = putTwo(at, r.birthMonth());
                    *at++ = '-';
                    return putTwo(at, r.birthDay());
                }
                at = putNumber(at, r.birthYear(), 4);
                *at++ = '-';
                at = putNumber(at, r.birthMonth(), 2);
                *at++ = '-';
                return putNumber(at, r.birthDay(), 2);
            case Field::sex: *at++ = r.sex(); return at;
            case Field::county: return copyFitting(at, r.county(), bounds, suspect);
            case Field::latitude: return putDegrees(at, r.latitude());
            case Field::longitude: return putDegrees(at, r.longitude());
            case Field::timeZone: return copyFitting(at, r.timeZone(), bounds, suspect);
            case Field::id:
            case Field::uuid:
            case Field::email:
            case Field::username:
            case Field::age: return nullptr;
            default: break;  // a field with no writer here: its text function writes it
        }
        return nullptr;
    }

    // The fixed bytes before each field (and after the last) as one text, for writePlain.
    struct PlainStep {
        std::string fixed;
        const FieldDescriptor* field;  // null after the last field
        std::string padded = {};       // the fixed bytes and 16 more, to copy 16 at a time
    };
    std::vector<PlainStep> plain_;
    std::string plainFixed_;
    std::size_t plainRecordBytes_ = 0;  // the most a national record takes
    unsigned nationalParts_ = 0;        // what of a national record the fields read
    SpecialBytes special_;
    const Escaping& escaping_;
    bool array_;
};

// Records as fields in a chosen order, each field preceded by its own fixed bytes (a separator,
// or a JSON key) and the record closed by fixed bytes: csv, tsv, ndjson and json.
//
// The fields are compiled once from their descriptors' pieces into a short list of steps: runs
// of text that one draw's table row decides (",Seattle,WA,98109,(206) " for a city row) become
// one piece per row, so a record is a dozen fixed-size copies and number writes; the record
// number and the UUID are written between the copies. A field that has no pieces (or pieces
// this format cannot take) is written from its text function.
// On cache lines of its own: every worker reads it for every record, and a small object the
// workers write (a queue of the pool's, say) beside it would cost each of them a miss a block.
// Records whose texts are table rows (the card's) are written by these steps; the others by
// a TextFieldsWriter built from the same fixed bytes.
class alignas(128) FieldsFormat final : public Format {
public:
    struct Shape {
        const Escaping& escaping;
        std::string separator;   // between fields (csv, tsv)
        std::string lineEnd;     // after a record's fields
        bool json;               // fields as "key":value in an object
        bool array;              // records as the elements of one JSON array
        bool header;             // a first row of field names
        bool fromTexts = false;  // every field from its text function, none from pieces
    };

    FieldsFormat(const FormatOptions& options, const Shape& shape)
        : text_(shape.escaping, shape.array), escaping_(shape.escaping), array_(shape.array) {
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
            text_.addField(&field);
            if (shape.fromTexts || !addPieces(field)) tokens_.push_back({Step::slow, fixedSource, {}, 0, &field});
            if (quoted) addFixed("\"");
        }
        const std::string lineEnd = (shape.json ? std::string("}") : std::string()) + shape.lineEnd;
        addFixed(lineEnd);
        text_.addField(nullptr);
        if (shape.header) header_ += lineEnd;
        compile();
        // What the national data set's records are written with; a build for the card's tables
        // only has none.
        if constexpr (!nationalBuild) return;
        text_.finish(options);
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
        if (nationalBuild && !r.fromCardTables) {
            text_.record(out, r, p);
        } else if (!extended_) {
            requireDrawsInRange(r);
            write(out, tenDraws(r), p);
        } else if (texts_) {
            writeExtended<true>(out, inputsOf(r), Decimal(r.number), p, &r);
        } else {
            writeExtended<false>(out, inputsOf(r), Decimal(r.number), p);
        }
    }

    void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from, std::uint64_t to,
                 std::uint64_t) const override {
        if (generator.national()) {
            text_.records(out, generator, first, from, to);
        } else if (!extended_) {
            for (std::uint64_t p = from; p < to; ++p) write(out, generator.draws(first + p), p);
        } else {
            extendedRecords(out, generator, first, from, to);
        }
    }

private:
    [[gnu::noinline]] void extendedRecords(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from,
                                           std::uint64_t to) const {
        Decimal number(first + from);
        if (!texts_) {
            const CivilDate asOf = generator.filters().asOf;
            for (std::uint64_t p = from; p < to; ++p) {
                writeExtended<false>(out, inputsAt(generator, first + p, asOf), number, p);
                if (needNumber_) number.increment();
            }
        } else {
            // The fields without pieces need the whole record.
            for (std::uint64_t p = from; p < to; ++p) {
                const Record r = generator.record(first + p);
                writeExtended<true>(out, inputsOfRecord(r), number, p, &r);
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

    void addFixed(const std::string& text) {
        tokens_.push_back({Step::text, fixedSource, {text}});
        text_.addFixed(text);
    }

    // The field's pieces as tokens, the quoting of each row decided on the row's whole text;
    // false if this writer cannot take them (a draw used both ways, rows of two draws with a
    // text that this format would have to quote or escape).
    bool addPieces(const FieldDescriptor& field) {
        if (field.pieces.empty()) return false;
        int source = fixedSource;
        bool severalSources = false;
        const auto claim = [&](std::size_t draw, DrawUse how) { return draw < allDrawCount && drawUses[draw] == how; };
        for (const FieldPiece& piece : field.pieces) {
            switch (piece.kind) {
                case FieldPiece::Kind::row:
                    if (!claim(piece.draw, DrawUse::row)) return false;
                    if (source != fixedSource && source != static_cast<int>(piece.draw)) severalSources = true;
                    source = static_cast<int>(piece.draw);
                    break;
                case FieldPiece::Kind::number:
                    if (!claim(piece.draw, DrawUse::number)) return false;
                    break;
                default: break;
            }
        }
        const auto textOf = [&](const FieldPiece& piece, std::size_t row) {
            return piece.kind == FieldPiece::Kind::fixed ? std::string(piece.fixed) : piece.rowText(row);
        };
        const auto byRow = [&](int from, auto textOfRow) {
            Token token{Step::text, from, {}};
            for (std::size_t r = 0; r < sourceRows(from); ++r) token.rows.push_back(textOfRow(r));
            tokens_.push_back(std::move(token));
        };
        // Digits, hex and the birth date: never quoted, never escaped.
        const auto addComputed = [&](const FieldPiece& piece) {
            switch (piece.kind) {
                case FieldPiece::Kind::number: tokens_.push_back({Step::number, fixedSource, {}, piece.draw}); break;
                case FieldPiece::Kind::date: tokens_.push_back({Step::date, fixedSource, {}}); break;
                case FieldPiece::Kind::age: tokens_.push_back({Step::age, fixedSource, {}}); break;
                case FieldPiece::Kind::recordNumber: tokens_.push_back({Step::recordNumber, fixedSource, {}}); break;
                case FieldPiece::Kind::uuid: tokens_.push_back({Step::uuid, fixedSource, {}}); break;
                case FieldPiece::Kind::fixed:
                case FieldPiece::Kind::row: break;
            }
        };
        const auto rowsOf = [&](const FieldPiece& piece) {
            return piece.kind == FieldPiece::Kind::row ? static_cast<int>(piece.draw) : fixedSource;
        };
        if (severalSources) {
            // No row decides the quoting of the whole: every text must be written as it is.
            for (const FieldPiece& piece : field.pieces) {
                if (piece.kind != FieldPiece::Kind::fixed && piece.kind != FieldPiece::Kind::row) continue;
                for (std::size_t r = 0; r < sourceRows(rowsOf(piece)); ++r) {
                    if (!escaping_.plain(textOf(piece, r))) return false;
                }
            }
            for (const FieldPiece& piece : field.pieces) {
                if (piece.kind == FieldPiece::Kind::fixed || piece.kind == FieldPiece::Kind::row) {
                    byRow(rowsOf(piece), [&](std::size_t r) { return textOf(piece, r); });
                } else {
                    addComputed(piece);
                }
            }
            return true;
        }
        const std::size_t rows = sourceRows(source);
        std::vector<bool> wrapped(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            std::string whole;
            for (const FieldPiece& piece : field.pieces) {
                if (piece.kind == FieldPiece::Kind::fixed || piece.kind == FieldPiece::Kind::row) whole += textOf(piece, r);
            }
            wrapped[r] = escaping_.wraps(whole);
        }
        byRow(source, [&](std::size_t r) { return std::string(wrapped[r] ? escaping_.open() : ""); });
        for (const FieldPiece& piece : field.pieces) {
            if (piece.kind == FieldPiece::Kind::fixed || piece.kind == FieldPiece::Kind::row) {
                byRow(source, [&](std::size_t r) { return escaping_.inner(textOf(piece, r), wrapped[r]); });
            } else {
                addComputed(piece);
            }
        }
        byRow(source, [&](std::size_t r) { return std::string(wrapped[r] ? escaping_.close() : ""); });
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
                switch (token.step) {
                    case Step::date: hint_ += 10; break;
                    case Step::uuid: hint_ += 36; break;
                    case Step::slow:
                    case Step::recordNumber: hint_ += 16; break;
                    default: hint_ += 4; break;
                }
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
                case Step::age:
                    ops_.push_back({signedDigits().entries[0].bytes.data(), static_cast<std::uint8_t>(ageSlot), offsetof(NumberTexts::Digits, size), false});
                    needAge_ = true;
                    break;
                case Step::recordNumber:
                case Step::uuid:
                case Step::slow:
                    breaks_.push_back({ops_.size(), token.step, token.field});
                    texts_ = texts_ || token.step == Step::slow;
                    needUuid_ = needUuid_ || token.step == Step::uuid;
                    needNumber_ = needNumber_ || token.step == Step::recordNumber;
                    break;
            }
        }
        for (const Op& op : ops_) needDrawsAfterTen_ = needDrawsAfterTen_ || (op.slot > draws && op.slot <= allDrawCount);
        extended_ = !breaks_.empty() || needAge_ || needDrawsAfterTen_;
        maxRecordBytes_ = 2 + ops_.size() * pieceBytes + breaks_.size() * breakBytes;
    }

    // Every step alike: an entry of a table, chosen by one of the record's draws, copied whole
    // (16 or 32 bytes) and the end moved on by its size. The lookups do not wait on the copies.
    [[gnu::always_inline]] void write(ByteBuffer& out, const Draws& d, std::uint64_t p) const {
        std::array<std::size_t, slots> offset;
        offset[0] = 0;
        drawOffsets(d, offset, std::make_index_sequence<draws>{});
        offset[dateSlot] = static_cast<std::size_t>(NumberTexts::dateIndex(d[drawBirthYear], d[drawBirthMonth], d[drawBirthDay])) *
                           sizeof(NumberTexts::Date);
        char* at = out.reserve(maxRecordBytes_);
        if (array_) at = put(at, p == 0 ? std::string_view("\n") : std::string_view(",\n"));
        out.commitTo(runOps(at, 0, ops_.size(), offset));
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
                                              const Record* record = nullptr) const {
        const AllDraws& d = in.draws;
        std::array<std::size_t, slots> offset;
        offset[0] = 0;
        drawOffsets(d, offset, std::make_index_sequence<allDrawCount>{});
        offset[dateSlot] = static_cast<std::size_t>(NumberTexts::dateIndex(d[drawBirthYear], d[drawBirthMonth], d[drawBirthDay])) *
                           sizeof(NumberTexts::Date);
        offset[ageSlot] = static_cast<std::size_t>(in.age + SignedDigits::bias) * sizeof(NumberTexts::Digits);
        char* at = out.reserve(maxRecordBytes_);
        if (array_) at = put(at, p == 0 ? std::string_view("\n") : std::string_view(",\n"));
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
        out.commitTo(runOps(at, op, ops_.size(), offset));
    }

    // A field from its text function, quoted and escaped as a whole.
    [[gnu::noinline]] void writeText(ByteBuffer& out, const FieldDescriptor& field, const Record& record) const {
        thread_local std::string text;
        text.clear();
        field.text(text, record);
        if (field.plainText || escaping_.plain(text)) out.append(text);
        else out.append(escaping_.whole(text));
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


    TextFieldsWriter text_;
    const Escaping& escaping_;
    std::vector<Token> tokens_;
    std::vector<Op> ops_;
    std::vector<Break> breaks_;
    std::vector<Piece> pieces_;
    std::string header_;
    bool array_;
    bool extended_ = false;            // some step reads more than the ten draws
    bool texts_ = false;               // some field is written from its text function
    bool needDrawsAfterTen_ = false;
    bool needUuid_ = false;
    bool needNumber_ = false;
    bool needAge_ = false;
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

const CsvEscaping csvEscaping;
const TsvEscaping tsvEscaping;
const JsonEscaping jsonEscaping;

std::string_view lineEnd(const FormatOptions& options) { return options.crlf ? "\r\n" : "\n"; }

// The shape of each format that writes fields: csv, tsv, ndjson, json.
// How a fields format writes: with its fast writers, or every field from its text function.
enum class Writers : std::uint8_t { fast, fromTexts };

std::unique_ptr<Format> makeFields(std::string_view name, const FormatOptions& o, Writers writers = Writers::fast) {
    const auto make = [&](FieldsFormat::Shape shape) {
        shape.fromTexts = writers == Writers::fromTexts;
        return std::make_unique<FieldsFormat>(o, shape);
    };
    if (name == "csv") return make({csvEscaping, ",", std::string(lineEnd(o)), false, false, o.header});
    if (name == "tsv") return make({tsvEscaping, "\t", std::string(lineEnd(o)), false, false, o.header});
    if (name == "ndjson") return make({jsonEscaping, "", "\n", true, false, false});
    if (name == "json") return make({jsonEscaping, "", "", true, true, false});
    return nullptr;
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
     .mediaType = "application/sql", .make = makeSqlFormat, .takesFields = true, .takesTable = true},
    {.name = "sqlite", .summary = "a SQLite database file (needs --output)", .extension = "sqlite",
     .mediaType = "application/vnd.sqlite3", .make = makeSqliteRowsFormat, .takesFields = true, .takesTable = true,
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
