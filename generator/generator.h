#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dataset/card_draws.h"
#include "dataset/us_data.h"
#include "dataset/user_data.h"
#include "generator/filters.h"
#include "generator/national_space.h"
#include "generator/record.h"
#include "generator/unique_space.h"

namespace mimeon::generator {

// Record k of seed S, computed from (S, k) alone:
//
//   key     = splitMix64(S + g)                      the first SplitMix64 output of seed S
//   w[j]    = splitMix64(key + (5k + j + 1) * g)     j = 0 to 4, arithmetic modulo 2^64
//   x[2j]   = w[j] >> 33,  x[2j+1] = w[j] & (2^31 - 1)
//   draw i  = base[i] + floor(x[i] / 2^31 * span[i]) = base[i] + (x[i] * span[i]) >> 31
//
// where g = 0x9E3779B97F4A7C15 and splitMix64(z) is the SplitMix64 output function of z (the
// increment already added). The ten draws take their fractions x[i] / 2^31 in the order of the
// card's draw, with the same bases and spans: house number, first name, last name, street, city,
// phone prefix, phone line, day, month, year. So the words of record k are outputs 5k + 1 to
// 5k + 5 of a SplitMix64 stream seeded with `key`, and any record is reached at once.
inline constexpr std::uint64_t golden64 = 0x9E3779B97F4A7C15ULL;

constexpr std::uint64_t splitMix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr std::uint64_t recordKey(std::uint64_t seed) { return splitMix64(seed + golden64); }

// The ten 31-bit fraction numerators of record k.
using Fractions = std::array<std::uint32_t, 10>;
inline Fractions keyedFractions(std::uint64_t key, std::uint64_t k) {
    Fractions x{};
    std::uint64_t counter = key + (5 * k) * golden64;
    for (std::size_t j = 0; j < 5; ++j) {
        counter += golden64;
        const std::uint64_t word = splitMix64(counter);
        x[2 * j] = static_cast<std::uint32_t>(word >> 33);
        x[2 * j + 1] = static_cast<std::uint32_t>(word & 0x7FFFFFFFU);
    }
    return x;
}

// The ten draws from their fraction numerators (each below 2^31).
using Draws = std::array<std::int16_t, 10>;
inline Draws drawsFromFractions(const Fractions& fractions) {
    Draws draws{};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        // floor(x / 2^31 * span) exactly: x * span stays below 2^45.
        const auto scaled = (static_cast<std::uint64_t>(fractions[i]) * static_cast<std::uint64_t>(drawRanges[i].span)) >> 31;
        draws[i] = static_cast<std::int16_t>(drawRanges[i].base + static_cast<int>(scaled));
    }
    return draws;
}

// The age at `on` of one born on the date that a record's draws give.
template <class DrawArray>
constexpr int drawnAge(const DrawArray& draws, CivilDate on) {
    return ageAt({1900 + draws[drawBirthYear], draws[drawBirthMonth], draws[drawBirthDay]}, on);
}

// The record that ten draws (each within its range) select from the tables.
Record recordFromDraws(const Draws& draws);
// The same with the two draws after the ten and the age at the filters' date: what a unique
// space tells apart.
Record recordFromAllDraws(const AllDraws& draws, const Filters& filters);

// A person of a data set as a record: the person's own fields and the age at `asOf`; the
// record number, UUID and email and user name numbers left at zero.
Record nationalRecordOf(const dataset::Person& person, CivilDate asOf);
// "(200)" to "(999)": the area codes' texts, for the records' views.
struct AreaCodeTexts {
    std::array<std::array<char, 5>, 1000> texts{};
    constexpr AreaCodeTexts() {
        for (int code = 0; code < 1000; ++code) {
            texts[static_cast<std::size_t>(code)] = {'(', static_cast<char>('0' + code / 100),
                                                     static_cast<char>('0' + code / 10 % 10),
                                                     static_cast<char>('0' + code % 10), ')'};
        }
    }
};
inline constexpr AreaCodeTexts areaCodeTexts;
// "(206)": the text of a record's area code (modulo 1000, as three digits).
inline std::string_view areaCodeText(std::uint16_t code) {
    const auto& text = areaCodeTexts.texts[code % 1000];
    return {text.data(), text.size()};
}

// Beside the ten draws, record k of seed S has words of two streams of its own, each keyed from
// the record key: splitMix64(streamKey + (k + 1) * g), where streamKey = splitMix64(key ^ tag).
// The "handle" stream gives the number of the email address and user name (its word's top 31
// bits as a fraction of 10000) and the email's domain (its low 31 bits, of 3). Two "uuid"
// streams give the UUID: the first word whole (so no two records of a seed share a UUID) and
// 58 bits of the second, around the version and variant bits. No word of these streams is a
// word of the ten draws, so a field made of them moves no other column.
inline constexpr std::uint64_t handleStreamTag = 0x68616E646C650000ULL;  // "handle"
inline constexpr std::uint64_t personHandleTag = 0x68616E646C650001ULL;  // a data set's handle permutation's key
inline constexpr std::uint64_t uuidStreamTags[2] = {0x7575696400000001ULL, 0x7575696400000002ULL};

constexpr std::uint64_t streamWord(std::uint64_t streamKey, std::uint64_t k) { return splitMix64(streamKey + (k + 1) * golden64); }

struct Uuid {
    std::uint64_t high;
    std::uint64_t low;
};
// The version 4 layout around the 64 bits of `first` and the top 58 of `second`.
constexpr Uuid uuidOf(std::uint64_t first, std::uint64_t second) {
    return {(first & 0xFFFFFFFFFFFF0000ULL) | 0x4000U | (first & 0x0FFFU),
            0x8000000000000000ULL | (((first >> 12) & 0xFU) << 58) | (second >> 6)};
}

class Generator {
public:
    // Every record drawn as the card draws one, uniform over table rows; with filters, the city
    // and birth date drawn uniformly among those the filters leave.
    explicit Generator(std::uint64_t seed, Filters filters = {});
    // Records 0 to space.size() - 1 are pairwise distinct in the given fields: record k is the
    // combination at a keyed permutation of k, so the draw is uniform over distinct texts (the
    // filters are the space's). Asking such a generator for a record k >= space.size() throws
    // std::out_of_range. Fields that tell every record apart (id, uuid) need no permutation.
    Generator(std::uint64_t seed, UniqueSpace space);
    // Every record a person of a data set's (the national one, dataset/us_data.h, or a folder's,
    // dataset/user_data.h: person k of the seed), with the record number, UUID, email and user
    // name streams of the card's records. `holder` keeps `people` (a folder's) while it draws.
    // It and drawDistinct() are in national.cc, which builds for the card's tables only leave out
    // (generator/national.h); generator/bind.h makes them.
    Generator(std::uint64_t seed, const dataset::DrawOptions& options, const dataset::UsData& people,
              std::shared_ptr<const dataset::UserDataSet> holder);
    // Such a generator's records 0 to space.size() - 1 then pairwise distinct in the space's
    // fields: record k is the space's combination at a keyed permutation of k, so the draw is
    // uniform over distinct texts, not weighted as the data set weighs them. Asking for a record
    // k >= that size throws std::out_of_range.
    void drawDistinct(std::shared_ptr<const NationalSpace> space);

    Record record(std::uint64_t k) const;
    // What a national record holds beyond its names, street, city, state, ZIP, phone, sex, birth
    // date and number: the email and user name numbers and the UUID (`streams`), the age
    // (`age`), and the county, time zone and coordinates (`placeDetails`).
    enum NationalParts : unsigned { streams = 1, age = 2, placeDetails = 4, allNationalParts = 7 };
    // Records k to k + out.size() - 1 of the national data set, as record() gives them, drawn
    // together (faster); the parts not asked for are left as a Record's defaults. Only for a
    // national() generator.
    void nationalRecords(std::uint64_t k, std::span<Record> out, unsigned parts = allNationalParts) const;
    // The records are the national data set's: they have no ten draws.
    bool national() const { return nationalBuild && national_ != nullptr; }
    // The data set a national() generator draws from; its records' texts are views into it.
    const dataset::UsData& nationalData() const { return national_->data(); }
    // Where record k of the national data set is person k of this generator's draw (every
    // record but those of a unique space, whose records are combinations): that draw, else null.
    const dataset::UsGenerator* nationalPeople() const { return nationalSpace_ ? nullptr : national_.get(); }
    // Person k of nationalPeople() as record k.
    Record nationalRecord(const dataset::Person& person, std::uint64_t k, unsigned parts = allNationalParts) const;
    // The bytes that hold every text of the national data set's records (empty if none).
    std::span<const unsigned char> nationalBytes() const {
        return national_ ? national_->data().bytes() : std::span<const unsigned char>();
    }
    // The ten drawn numbers of record k.
    Draws draws(std::uint64_t k) const {
        if (mode_ == Mode::plain) [[likely]] return drawsFromFractions(keyedFractions(key_, k));
        return otherDraws(k);
    }

    // The ten draws of record k and the two after them (the email's number and domain).
    AllDraws allDraws(std::uint64_t k) const {
        if (mode_ == Mode::unique) return uniqueDraws(k);
        AllDraws all{};
        const Draws ten = draws(k);
        std::copy(ten.begin(), ten.end(), all.begin());
        const Handle handle = handleOf(k);
        all[drawHandleNumber] = handle.number;
        all[drawEmailDomain] = handle.domain;
        return all;
    }
    // The email's and user name's number and the email's domain of record k, from the stream
    // beside the draws.
    struct Handle {
        std::int16_t number;
        std::int16_t domain;
    };
    Handle handleOf(std::uint64_t k) const {
        const std::uint64_t word = streamWord(handleKey_, k);
        const auto among = [](std::uint64_t fraction, int span) { return static_cast<std::int16_t>((fraction * static_cast<std::uint64_t>(span)) >> 31); };
        return {among(word >> 33, extraDrawRanges[0].span), among(word & 0x7FFFFFFFU, extraDrawRanges[1].span)};
    }
    // The number in the email address and user name of a data set's record k: within each run
    // of 10^10 record numbers, a keyed permutation of them, so that no two records of a seed
    // share it (nor, their letters holding no digit, an email address or a user name).
    static constexpr std::uint64_t personHandleSpan = 10'000'000'000ULL;
    std::uint64_t personHandleOf(std::uint64_t k) const {
        const std::uint64_t within = personHandles_(Wide{0, k % personHandleSpan}).low;
        return k - k % personHandleSpan + within;
    }
    // The UUID of record k: its first stream's word whole, a bijection of k, so that no two
    // records of a seed share a UUID.
    Uuid uuid(std::uint64_t k) const { return uuidOf(streamWord(uuidKeys_[0], k), streamWord(uuidKeys_[1], k)); }

    std::uint64_t seed() const { return seed_; }
    const UniqueSpace* uniqueSpace() const { return mode_ == Mode::unique ? &space_ : nullptr; }
    const Filters& filters() const { return filters_; }

private:
    enum class Mode : std::uint8_t { plain, filtered, unique };
    Draws otherDraws(std::uint64_t k) const;
    Draws filteredDraws(std::uint64_t k) const;
    AllDraws uniqueDraws(std::uint64_t k) const;

    std::uint64_t seed_;
    std::uint64_t key_;
    Mode mode_ = Mode::plain;
    Filters filters_;
    UniqueSpace space_;
    KeyedPermutation permutation_{Wide{0, 1}, 0};
    KeyedPermutation personHandles_{Wide{0, 1}, 0};  // a data set's: over [0, personHandleSpan)
    std::uint64_t handleKey_;
    std::uint64_t uuidKeys_[2];
    std::shared_ptr<const dataset::UserDataSet> userData_;  // kept while national_ draws from it
    std::shared_ptr<const dataset::UsGenerator> national_;
    std::shared_ptr<const NationalSpace> nationalSpace_;  // in unique mode
    CivilDate nationalAsOf_;
    // Record k of a national() generator.
    Record nationalRecordAt(std::uint64_t k) const;
};

}  // namespace mimeon::generator
