/*
 * Computes any record of a seed straight from its number. The constructors settle the mode once:
 * plain, filtered or unique. record() takes the draws of that mode, has recordFromAllDraws() turn
 * them into table entries, then adds the number and the UUID; a generator over a data set of
 * people branches off at its start. The query methods change no member, so records can be asked
 * for in any order.
 */
#include "generator/generator.h"

#include <algorithm>

#include "dataset/card_draws.h"
#include "generator/tables.h"

namespace mimeon::generator {

// Draws that select table rows count from 1, hence the - 1 at each lookup: first name draw 1 reads
// firstNames[0]. A draw of 0 would wrap to a huge index, so each has to lie within its range. The
// year is an offset: 85 gives 1985.
Record recordFromDraws(const Draws& draws) {
    Record r;
    r.houseNumber = draws[drawHouseNumber];
    r.firstNameIndex = draws[drawFirstName];
    r.lastNameIndex = draws[drawLastName];
    r.streetIndex = draws[drawStreet];
    r.cityIndex = draws[drawCity];
    r.phonePrefix = draws[drawPhonePrefix];
    r.phoneLine = draws[drawPhoneLine];
    r.birthDay = draws[drawBirthDay];
    r.birthMonth = draws[drawBirthMonth];
    r.birthYear = static_cast<std::int16_t>(1900 + draws[drawBirthYear]);
    r.firstName = firstNames[static_cast<std::size_t>(r.firstNameIndex - 1)];
    r.lastName = lastNames[static_cast<std::size_t>(r.lastNameIndex - 1)];
    r.street = streets[static_cast<std::size_t>(r.streetIndex - 1)];
    const auto city = static_cast<std::size_t>(r.cityIndex - 1);
    r.cityLine = cities[city].cityLine;
    r.areaCode = cities[city].areaCode;
    r.city = cityPartsTable[city].city;
    r.state = cityPartsTable[city].state;
    r.zip = cityPartsTable[city].zip;
    return r;
}

Record recordFromAllDraws(const AllDraws& draws, const Filters& filters) {
    Draws ten{};
    std::copy_n(draws.begin(), ten.size(), ten.begin());
    Record r = recordFromDraws(ten);
    r.handleNumber = draws[drawHandleNumber];
    r.emailDomain = draws[drawEmailDomain];
    r.age = static_cast<std::int16_t>(drawnAge(draws, filters.asOf));
    return r;
}

// Members are initialised in the order the class declares them. key_ has to stay declared before
// handleKey_ and uuidKeys_, and mode_ before filters_, so that narrows() is read before `filters`
// is moved from.
Generator::Generator(std::uint64_t seed, Filters filters)
    : seed_(seed),
      key_(recordKey(seed)),
      mode_(filters.narrows() ? Mode::filtered : Mode::plain),
      filters_(std::move(filters)),
      handleKey_(splitMix64(key_ ^ handleStreamTag)),
      uuidKeys_{splitMix64(key_ ^ uuidStreamTags[0]), splitMix64(key_ ^ uuidStreamTags[1])} {}

Generator::Generator(std::uint64_t seed, UniqueSpace space) : Generator(seed, space.filters()) {
    if (space.everyRecord()) return;  // every record differs already: drawn as without --unique
    mode_ = Mode::unique;
    space_ = std::move(space);
    // The permutation's key is a word of the seed's stream that no record uses.
    permutation_ = KeyedPermutation(space_.size(), splitMix64(key_));
}

Draws Generator::otherDraws(std::uint64_t k) const {
    if (mode_ == Mode::filtered) return filteredDraws(k);
    const AllDraws all = uniqueDraws(k);
    Draws ten{};
    std::copy_n(all.begin(), ten.size(), ten.begin());
    return ten;
}

Draws Generator::filteredDraws(std::uint64_t k) const {
    // The card's draw, then the city and the birth date drawn among those the filters leave,
    // from the same fractions: uniform over what is left.
    const Fractions x = keyedFractions(key_, k);
    Draws d = drawsFromFractions(x);
    // Scales a 31-bit fraction to 0 to count - 1, multiplying before the shift: 2^30 (a half) of 3
    // gives 3 * 2^30 >> 31 = 1.
    const auto among = [](std::uint32_t fraction, std::size_t count) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(fraction) * count) >> 31);
    };
    if (!filters_.cities.empty()) d[drawCity] = filters_.cities[among(x[drawCity], filters_.cities.size())];
    if (filters_.dateCount != 0) {
        // One fraction, the birth year's, picks the whole date as an index into the filters' run
        // of dates. The three draws are overwritten together, so that they belong to one date.
        const int index = filters_.firstDate + static_cast<int>(among(x[drawBirthYear], static_cast<std::size_t>(filters_.dateCount)));
        const CivilDate date = cardDate(index);
        d[drawBirthYear] = static_cast<std::int16_t>(date.year - 1900);
        d[drawBirthMonth] = static_cast<std::int16_t>(date.month);
        d[drawBirthDay] = static_cast<std::int16_t>(date.day);
    }
    return d;
}

AllDraws Generator::uniqueDraws(std::uint64_t k) const { return space_.drawsAt(permutation_(Wide{0, k})); }

Record Generator::record(std::uint64_t k) const {
    if (national()) return nationalRecordAt(k);
    Record r = recordFromAllDraws(allDraws(k), filters_);
    r.number = k;
    const Uuid id = uuid(k);
    r.uuidHigh = id.high;
    r.uuidLow = id.low;
    return r;
}

}  // namespace mimeon::generator
