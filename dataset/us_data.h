#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <span>
#include <stdexcept>
#include <utility>
#include <string_view>
#include <vector>

#include "dataset/alias_table.h"
#include "dataset/blob.h"
#include "dataset/civil_date.h"
#include "dataset/draw_options.h"

namespace mimeon::dataset {


class UsData;

// One ZIP code's row: everything about a person's place comes from one of these. A view into
// the data set's table, read field by field as asked for; the texts are views into it too.
class Place {
public:
    std::string_view zip() const;        // five digits, leading zeros kept
    std::string_view city() const;
    std::string_view county() const;     // "King", without "County"
    std::string_view state() const;      // "WA"
    std::string_view stateName() const;  // "Washington"
    std::string_view timeZone() const;   // IANA: "America/Los_Angeles"
    std::int32_t latitude() const;       // in ten-thousandths of a degree, north positive
    std::int32_t longitude() const;      // in ten-thousandths of a degree, east positive
    std::uint32_t population() const;    // the ZIP code's, Census 2010
    std::span<const std::uint16_t> areaCodes() const;  // the area codes that serve it, ascending

private:
    friend class UsData;
    const UsData* data_ = nullptr;
    const unsigned char* row_ = nullptr;
};

// A North American number: (areaCode) exchange-line, the line printed with four digits.
struct Phone {
    std::uint16_t areaCode = 0;
    std::uint16_t exchange = 0;  // NXX: N from 2 to 9, never N11 or 555 (but for safe phones)
    std::uint16_t line = 0;      // 0 to 9999
};

struct Person {
    Sex sex = Sex::female;
    std::string_view firstName;
    std::string_view lastName;
    CivilDate birthDate;
    std::uint32_t placeRow = 0;
    Place place;
    std::uint16_t houseNumber = 0;  // 1 to 9999
    std::string_view streetName;    // "Main"
    std::string_view streetType;    // "St"
    Phone phone;
};

// Draw options that leave nobody to draw, and which of them: what() is "the data set" and the
// predicate ("the data set has no state WY"), so that a host may name the data set itself.
class DrawOptionsError : public std::invalid_argument {
public:
    enum class Option : std::uint8_t { sex, minAge, maxAge, states };
    DrawOptionsError(Option option, const std::string& predicate)
        : std::invalid_argument("the data set" + predicate), option_(option), predicate_(predicate) {}
    Option option() const { return option_; }
    // What follows the data set's name: " has no state WY".
    const std::string& predicate() const { return predicate_; }

private:
    Option option_;
    std::string predicate_;
};

// The options with what they imply worked out once for a run: the first day of birth and the
// number of days of birth of each age.
struct PreparedOptions {
    DrawOptions options;
    std::vector<std::int64_t> firstDay;  // days since 1970-01-01, age by age from the youngest
    std::vector<std::uint32_t> days;
    std::vector<std::int64_t> newYear;   // January 1 of the later of the two years an age spans
    std::vector<std::int64_t> earlierNewYear;  // and of the earlier
    // The narrowed draws, where the options narrow them: ages (values: age from the youngest)
    // of each sex, and places (values: rows).
    std::array<std::optional<AliasTable>, 2> ages;
    std::optional<AliasTable> places;
};

// The words one person is drawn from, in the order of their use: sex, age, day of birth, first
// name (two: its run of equal counts, then the name within it), surname (two, likewise), place,
// phone (area code and number), house number, street name, street type.
inline constexpr std::size_t wordsPerPerson = 12;
using PersonWords = std::array<std::uint64_t, wordsPerPerson>;

// The exchanges a drawn number takes: 200 to 999 but N11 and 555, 791 of them, ascending.
inline constexpr std::array<std::uint16_t, 791> validExchanges = [] {
    std::array<std::uint16_t, 791> exchanges{};
    std::size_t n = 0;
    for (int e = 200; e <= 999; ++e) {
        if (e % 100 == 11 || e == 555) continue;
        exchanges[n++] = static_cast<std::uint16_t>(e);
    }
    return exchanges;
}();

// The national data set. The sex is drawn by the adult population of each sex; the age (18 to
// 90) by that sex's population at each age; the birth date uniformly among the days that give
// that age on the as-of day; the first name by the number of babies of that sex given it in the
// year of birth (a year outside the table's takes the nearest year it has); the surname by the
// number of people holding it; the place by the population of its ZIP code; the area code
// uniformly among the place's; the exchange and line uniformly among the area code's; the house
// number uniformly from 1 to 9999; the street name by its count of roads; the street type by
// its weight. Every draw is a pure function of the words and the options.
class UsData {
public:
    // The bytes of the table built into the library.
    static Bytes builtInBytes();
    // Whether the library was built with its table (a build may leave it out).
    static bool builtInPresent();
    // The table built into the library, read once (thread-safe); a BlobError when the library
    // was built without it.
    static const UsData& builtIn();
    // A table in the layout scripts/build-data writes; a BlobError when it does not hold together.
    // The bytes must outlive the object. `verify`: every row and offset checked (the built-in
    // table, checked so by the tests, skips the per-row checks to start faster).
    explicit UsData(Bytes blob, bool verify = true);
    UsData(const UsData&) = delete;
    UsData& operator=(const UsData&) = delete;

    std::string_view version() const { return version_; }
    // The whole table: every text a draw gives is a view into these bytes.
    Bytes bytes() const { return bytes_; }
    CivilDate referenceDate() const { return referenceDate_; }

    // The options worked out for a run; std::invalid_argument when they leave nobody to draw
    // (an age window outside the table's ages, an unknown state).
    PreparedOptions prepare(const DrawOptions& options) const;
    // What prepare() would refuse, refused alike, without working anything out.
    void check(const DrawOptions& options) const;
    Person draw(const PersonWords& words, const PreparedOptions& options) const;
    Person draw(const PersonWords& words, const DrawOptions& options) const { return draw(words, prepare(options)); }
    // The same draws for many people at once, faster: each step of all of them is begun before
    // any is finished, so the tables' memory is fetched for all in parallel. Without drawStreet
    // in `parts`, the house number and street are left as they are; without fetchPlaceTexts, the
    // county's and the city's texts are not fetched ahead. The rest is the same either way, each
    // part being drawn from words of its own.
    enum Parts : unsigned { drawStreet = 1, fetchPlaceTexts = 2, allParts = 3 };
    void drawMany(std::span<const PersonWords> words, const PreparedOptions& options, std::span<Person> people,
                  unsigned parts = allParts) const;

    // The tables, for tests and for hosts that show what a data set holds.
    std::size_t placeCount() const { return placeCount_; }
    Place place(std::uint32_t row) const;
    // The row a word picks, weighted by population (an alias table that scripts/build-data builds).
    std::uint32_t drawPlace(std::uint64_t word) const;
    // Row r's cell of that alias table: its share of the cell in 2^-32, and the other row.
    std::pair<std::uint32_t, std::uint32_t> placeCell(std::uint32_t row) const;
    // The exchanges a number of the area code takes (validExchanges, or fewer for an area code
    // that the telephone metadata restricts).
    std::span<const std::uint16_t> exchanges(std::uint16_t areaCode) const { return exchanges_[areaCode % 1000]; }
    std::size_t stateCount() const { return states_.size(); }
    std::string_view state(std::size_t i) const { return states_[i]; }
    int firstBirthYear() const { return firstYear_; }
    int lastBirthYear() const { return firstYear_ + static_cast<int>(yearCount_) - 1; }
    // The year whose names a person born in `birthYear` is given: the nearest the table has.
    int nameYear(int birthYear) const { return birthYear < firstYear_ ? firstYear_ : birthYear > lastBirthYear() ? lastBirthYear() : birthYear; }
    std::string_view firstName(Sex sex, std::uint32_t index) const { return names_[index_(sex)][index]; }
    std::size_t firstNameCount(Sex sex) const { return names_[index_(sex)].size(); }
    // The source's counts of one year and sex: name indexes and their weights.
    WeightedList firstNameCounts(int year, Sex sex) const;
    const RunTable& firstNameTable(int year, Sex sex) const {
        return nameTables_[2 * static_cast<std::size_t>(nameYear(year) - firstYear_) + index_(sex)].get();
    }
    std::string_view surname(std::uint32_t index) const { return surnames_[index]; }
    std::size_t surnameCount() const { return surnames_.size(); }
    WeightedList surnameCounts() const;
    const RunTable& surnameTable() const;
    int minAge() const { return minAge_; }
    std::span<const std::uint64_t> ageCounts(Sex sex) const { return ageCounts_[index_(sex)]; }
    std::string_view streetName(std::uint32_t index) const { return streets_[index]; }
    std::size_t streetNameCount() const { return streets_.size(); }
    std::string_view streetType(std::uint32_t index) const { return streetTypes_[index]; }
    std::size_t streetTypeCount() const { return streetTypes_.size(); }
    // The chance of a woman, in 2^-32 (0 to 2^32: a data set may have names of one sex only).
    std::uint64_t femaleShare32() const { return femaleShare32_; }

private:
    friend class Place;
    void finishPerson(Person& p, const PersonWords& words, const PreparedOptions& options) const;
    void finishNumber(Person& p, const PersonWords& words, const PreparedOptions& options, bool street = true) const;
    static std::size_t index_(Sex sex) { return sex == Sex::female ? 0 : 1; }

    // A run table built on first use, from a weighted list's bytes.
    struct LazyTable {
        Bytes source;
        std::uint64_t limit = 0;
        mutable std::atomic<bool> built{false};
        mutable std::mutex building;
        mutable RunTable table;
        const RunTable& get() const { return built.load(std::memory_order_acquire) ? table : build(); }
        const RunTable& build() const;
    };

    Bytes bytes_;
    Blob blob_;
    std::string_view version_;
    CivilDate referenceDate_;
    std::array<StringList, 2> names_;
    int firstYear_ = 0;
    std::uint32_t yearCount_ = 0;
    std::unique_ptr<LazyTable[]> nameTables_;  // year by year, female then male
    StringList surnames_;
    RunTable surnameTable_;
    int minAge_ = 0;
    std::array<std::vector<std::uint64_t>, 2> ageCounts_;
    std::array<AliasTable, 2> ageTables_;
    std::uint64_t femaleShare32_ = 0;
    StringList states_, stateNames_, cities_, counties_, zones_;
    std::vector<std::uint16_t> areaCodes_;
    std::vector<std::uint16_t> restrictedExchanges_;
    std::array<std::span<const std::uint16_t>, 1000> exchanges_;  // by area code
    Bytes placeRows_;
    Bytes placeCells_;
    std::uint32_t placeCount_ = 0;
    StringList streets_, streetTypes_;
    AliasTable streetTable_, streetTypeTable_;
};

// Person k of seed S, computed from (S, k) alone, in the manner of the card's generator:
//   key     = splitMix64(S + g)
//   word j  = splitMix64(key + (12k + j + 1) * g)     j = 0 to 11, arithmetic modulo 2^64
// with g = 0x9E3779B97F4A7C15: the words of person k are outputs 12k + 1 to 12k + 12 of a
// SplitMix64 stream seeded with `key`.
constexpr std::uint64_t golden64 = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t splitMix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
// Only the first `count` words, the rest left at zero, for a draw that leaves out the parts
// the last ones are for (the street: words 9 to 11).
inline PersonWords keyedPersonWords(std::uint64_t key, std::uint64_t k, std::size_t count = wordsPerPerson) {
    PersonWords words{};
    std::uint64_t counter = key + (wordsPerPerson * k) * golden64;
    if (count >= wordsPerPerson) {  // the generator's case: a loop of known length, unrolled
        for (std::uint64_t& word : words) {
            counter += golden64;
            word = splitMix64(counter);
        }
        return words;
    }
    for (std::size_t j = 0; j < count; ++j) words[j] = splitMix64(counter + (j + 1) * golden64);
    return words;
}

class UsGenerator {
public:
    UsGenerator(std::uint64_t seed, const DrawOptions& options, const UsData& data = UsData::builtIn())
        : data_(&data), key_(splitMix64(seed + golden64)), options_(data.prepare(options)) {}

    Person person(std::uint64_t k) const { return data_->draw(keyedPersonWords(key_, k), options_); }
    // People k to k + out.size() - 1, as person() gives them.
    void people(std::uint64_t k, std::span<Person> out) const;
    const UsData& data() const { return *data_; }

private:
    const UsData* data_;
    std::uint64_t key_;
    PreparedOptions options_;
};

// Place's fields, read from its row (layout in us_data.cc).
inline std::string_view Place::zip() const { return {reinterpret_cast<const char*>(row_), 5}; }
inline std::string_view Place::state() const { return data_->states_[row_[5]]; }
inline std::string_view Place::stateName() const { return data_->stateNames_[row_[5]]; }
inline std::string_view Place::timeZone() const { return data_->zones_[row_[6]]; }
inline std::uint32_t Place::population() const { return readU32(row_ + 8); }
inline std::int32_t Place::latitude() const { return static_cast<std::int32_t>(readU32(row_ + 12)); }
inline std::int32_t Place::longitude() const { return static_cast<std::int32_t>(readU32(row_ + 16)); }
inline std::string_view Place::city() const { return data_->cities_[readU16(row_ + 20)]; }
inline std::string_view Place::county() const { return data_->counties_[readU16(row_ + 22)]; }
inline std::span<const std::uint16_t> Place::areaCodes() const {
    return std::span<const std::uint16_t>(data_->areaCodes_).subspan(readU32(row_ + 24), row_[7]);
}

}  // namespace mimeon::dataset
