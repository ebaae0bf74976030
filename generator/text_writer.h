#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__) && !defined(MIMEON_PORTABLE_TEXT)
#define MIMEON_SIXTEEN_BYTE_TEXT 1
#include <emmintrin.h>
#endif

#include "generator/byte_buffer.h"
#include "generator/escaping.h"
#include "generator/field_sources.h"
#include "generator/fields.h"
#include "generator/fields_format.h"
#include "generator/generator.h"
#include "generator/layout.h"
#include "generator/record.h"

// The writer of the data sets' records, included by the fields formats alone
// (generator/fields_format.cc): its loops are compiled with the format that runs them.
namespace mimeon::generator {

// Writes records whose texts are not table rows (the national data set's and a folder's): each
// field's text straight into the buffer between the fixed bytes of the format's layout, read
// through the accessor of the records' source (generator/field_sources.h).
class TextFieldsWriter {
public:
    TextFieldsWriter(const Layout& layout, const std::vector<LayoutStep>& steps)
        : layout_(layout), escaping_(layout.escaping()), framed_(layout.framed()) {
        // A build for the card's tables only writes no such records.
        if constexpr (!nationalBuild) return;
        for (const LayoutStep& step : steps) {
            plain_.push_back({step.fixed, step.field, step.fixed + std::string(16, '\0')});
            plainRecordBytes_ += step.fixed.size() + plainFieldBytes;
        }
        plainRecordBytes_ += layout_.frameBytes();
        special_ = SpecialBytes(escaping_);
        for (const LayoutStep& step : steps) {
            if (!step.field) continue;
            switch (step.field->field) {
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

    // Positions from to to - 1 of a run of n from a data set, position p being record first + p
    // of the generator (kept apart from the card's loops, which they would slow).
    [[gnu::noinline]] void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from,
                                   std::uint64_t to, std::uint64_t runSize) const {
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
                    writePlain(out, PersonFields{people[i]}, whole, p + i, runSize, bounds);
                }
            }
        } else {
            std::array<Record, 64> records;
            const TextBounds bounds(generator.nationalBytes());
            for (std::uint64_t p = from; p < to; p += records.size()) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(records.size(), to - p));
                generator.nationalRecords(first + p, std::span<Record>(records.data(), n), nationalParts_);
                for (std::size_t i = 0; i < n; ++i) {
                    writePlain(out, RecordFields{records[i]}, [&]() -> const Record& { return records[i]; }, p + i, runSize, bounds);
                }
            }
        }
    }

private:
    // Where the texts of a run's records lie: a text that starts at least 16 bytes before their
    // end may be read as a whole 16 bytes, so that it is copied without a loop over its bytes.
    // Empty where the bytes are too few (or the machine reads words the other way round).
    struct TextBounds {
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

    // A record whose texts are not table rows (the national data set's): each field written
    // straight into the buffer between the same fixed bytes, as its text function would write
    // it; a text that the format must escape, and a field it has no writer for here, from the
    // text function. A field's texts are tested for bytes to escape as they are copied; one that
    // has some (or could not be tested) is tested whole. `fields`: a RecordFields or
    // PersonFields; `whole()`: the record, for the text functions.
    template <class Fields, class Whole>
    [[gnu::always_inline]] void writePlain(ByteBuffer& out, const Fields& fields, const Whole& whole, std::uint64_t p,
                                           std::uint64_t n, const TextBounds& bounds) const {
        char* at = out.reserve(plainRecordBytes_);
        Layout::Frame frame;
        if (framed_) {
            frame = layout_.frame(p, n);
            at = putFrame(at, frame.before);
        }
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
            writeFieldText(out, *step.field, whole(), escaping_);
            at = out.reserve(plainRecordBytes_);
        }
        if (framed_) at = putFrame(at, frame.after);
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
    std::size_t plainRecordBytes_ = 0;  // the most a national record takes
    unsigned nationalParts_ = 0;        // what of a national record the fields read
    SpecialBytes special_;
    const Layout& layout_;
    const Escaping& escaping_;
    bool framed_;  // some bytes around a record depend on its position
};


}  // namespace mimeon::generator
