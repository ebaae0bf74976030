#include "generator/generator.h"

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

Generator::Generator(std::uint64_t seed) : seed_(seed), key_(recordKey(seed)) {}

Generator::Generator(std::uint64_t seed, UniqueSpace space)
    : seed_(seed),
      key_(recordKey(seed)),
      unique_(true),
      space_(std::move(space)),
      // The permutation's key is a word of the seed's stream that no record uses.
      permutation_(space_.size(), splitMix64(key_)) {}

Draws Generator::uniqueDraws(std::uint64_t k) const { return space_.drawsAt(permutation_(Wide{0, k})); }

}  // namespace mimeon::generator
