#include "generator/generator.h"

#include <algorithm>

#include "generator/tables.h"
#include "identity/draw_ranges.h"

namespace mimeon::generator {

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
    r.birthYear = draws[drawBirthYear];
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
    const auto among = [](std::uint32_t fraction, std::size_t count) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(fraction) * count) >> 31);
    };
    if (!filters_.cities.empty()) d[drawCity] = filters_.cities[among(x[drawCity], filters_.cities.size())];
    if (filters_.dateCount != 0) {
        const int index = filters_.firstDate + static_cast<int>(among(x[drawBirthYear], static_cast<std::size_t>(filters_.dateCount)));
        const CivilDate date = cardDate(index);
        d[drawBirthYear] = static_cast<std::int16_t>(date.year - 1900);
        d[drawBirthMonth] = static_cast<std::int16_t>(date.month);
        d[drawBirthDay] = static_cast<std::int16_t>(date.day);
    }
    return d;
}

AllDraws Generator::uniqueDraws(std::uint64_t k) const { return space_.drawsAt(permutation_(Wide{0, k})); }

Generator::Generator(std::uint64_t seed, const dataset::DrawOptions& options) : Generator(seed, options, nullptr) {}

Generator::Generator(std::uint64_t seed, const dataset::DrawOptions& options,
                     std::shared_ptr<const dataset::UserDataSet> set)
    : Generator(seed) {
    userData_ = std::move(set);
    national_ = std::make_shared<const dataset::UsGenerator>(seed, options, userData_ ? *userData_->data : dataset::UsData::builtIn());
    nationalAsOf_ = {options.asOf.year, options.asOf.month, options.asOf.day};
}

Generator::Generator(std::uint64_t seed, const dataset::DrawOptions& options, std::shared_ptr<const dataset::UserDataSet> set,
                     std::span<const Field> uniqueFields)
    : Generator(seed, options, std::move(set)) {
    auto space = std::make_shared<const NationalSpace>(uniqueFields, national_->data(), options);
    if (space->everyRecord()) return;  // every record differs already: drawn as without --unique
    permutation_ = KeyedPermutation(space->size(), splitMix64(key_));
    nationalSpace_ = std::move(space);
}

namespace {

// A person's own fields as a record's; the county, time zone and coordinates only with `place`,
// the age only with `age`.
Record personRecord(const dataset::Person& p, CivilDate asOf, bool place, bool age) {
    Record r;
    r.national = true;
    r.sex = dataset::sexLetter(p.sex);
    r.firstName = p.firstName;
    r.lastName = p.lastName;
    r.houseNumber = static_cast<std::int16_t>(p.houseNumber);
    r.street = p.streetName;
    r.streetType = p.streetType;
    r.city = p.place.city();
    r.state = p.place.state();
    r.zip = p.place.zip();
    if (place) {
        r.county = p.place.county();
        r.timeZone = p.place.timeZone();
        r.latitude = p.place.latitude();
        r.longitude = p.place.longitude();
    }
    r.areaCode = areaCodeText(p.phone.areaCode);
    r.phonePrefix = static_cast<std::int16_t>(p.phone.exchange);
    r.phoneLine = static_cast<std::int16_t>(p.phone.line);
    r.birthYear = static_cast<std::int16_t>(p.birthDate.year);
    r.birthMonth = static_cast<std::int16_t>(p.birthDate.month);
    r.birthDay = static_cast<std::int16_t>(p.birthDate.day);
    if (age) r.age = static_cast<std::int16_t>(ageAt({p.birthDate.year, p.birthDate.month, p.birthDate.day}, asOf));
    return r;
}

}  // namespace

Record nationalRecordOf(const dataset::Person& p, CivilDate asOf) { return personRecord(p, asOf, true, true); }

Record Generator::nationalRecord(const dataset::Person& p, std::uint64_t k, unsigned parts) const {
    Record r = personRecord(p, nationalAsOf_, (parts & placeDetails) != 0, (parts & age) != 0);
    r.number = k;
    if ((parts & streams) == 0) return r;
    const std::uint64_t word = streamWord(handleKey_, k);
    const auto among = [](std::uint64_t fraction, int span) { return static_cast<std::int16_t>((fraction * static_cast<std::uint64_t>(span)) >> 31); };
    r.handleNumber = among(word >> 33, extraDrawRanges[0].span);
    r.emailDomain = among(word & 0x7FFFFFFFU, extraDrawRanges[1].span);
    const Uuid uuid = uuidOf(streamWord(uuidKeys_[0], k), streamWord(uuidKeys_[1], k));
    r.uuidHigh = uuid.high;
    r.uuidLow = uuid.low;
    return r;
}

void Generator::nationalRecords(std::uint64_t k, std::span<Record> out, unsigned parts) const {
    if (nationalSpace_) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = record(k + i);
        return;
    }
    constexpr std::size_t chunk = 64;
    std::array<dataset::Person, chunk> people;
    for (std::size_t from = 0; from < out.size(); from += chunk) {
        const std::size_t n = std::min(chunk, out.size() - from);
        national_->people(k + from, std::span<dataset::Person>(people.data(), n));
        for (std::size_t i = 0; i < n; ++i) out[from + i] = nationalRecord(people[i], k + from + i, parts);
    }
}

Record Generator::record(std::uint64_t k) const {
    if (nationalSpace_) {
        const NationalSpace::Combination c = nationalSpace_->at(permutation_(Wide{0, k}));
        Record r = nationalRecord(c.person, k);
        r.handleNumber = c.handleNumber;
        r.emailDomain = c.emailDomain;
        return r;
    }
    if (national_) return nationalRecord(national_->person(k), k);
    Record r = recordFromAllDraws(allDraws(k), filters_);
    r.number = k;
    const Uuid id = uuid(k);
    r.uuidHigh = id.high;
    r.uuidLow = id.low;
    return r;
}

}  // namespace mimeon::generator
