#include "generator/generator.h"

#include "generator/tables.h"
#include "identity/draw_ranges.h"

namespace mimeon::generator {

Fractions keyedFractions(std::uint64_t key, std::uint64_t k) {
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

Draws drawsFromFractions(const Fractions& fractions) {
    Draws draws{};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        // floor(x / 2^31 * span) exactly: x * span stays below 2^45.
        const auto scaled = (static_cast<std::uint64_t>(fractions[i]) * static_cast<std::uint64_t>(drawRanges[i].span)) >> 31;
        draws[i] = static_cast<std::int16_t>(drawRanges[i].base + static_cast<int>(scaled));
    }
    return draws;
}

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

Generator::Generator(std::uint64_t seed) : seed_(seed), key_(recordKey(seed)) {}

Generator::Generator(std::uint64_t seed, UniqueSpace space)
    : seed_(seed),
      key_(recordKey(seed)),
      unique_(true),
      space_(std::move(space)),
      // The permutation's key is a word of the seed's stream that no record uses.
      permutation_(space_.size(), splitMix64(key_)) {}

Record Generator::record(std::uint64_t k) const {
    if (unique_) return space_.at(permutation_(k));
    return recordFromDraws(drawsFromFractions(keyedFractions(key_, k)));
}

}  // namespace mimeon::generator
