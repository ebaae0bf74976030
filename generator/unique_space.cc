#include "generator/unique_space.h"

#include <algorithm>
#include <string_view>

#include "generator/generator.h"
#include "generator/tables.h"
#include "identity/draw_ranges.h"

namespace mimeon::generator {

namespace {

bool shows(std::span<const Field> fields, Field field) { return std::find(fields.begin(), fields.end(), field) != fields.end(); }

// The first row (counted from 1) of each distinct key, in table order.
template <typename KeyOf>
std::vector<std::int16_t> distinctRows(std::size_t rows, KeyOf keyOf) {
    std::vector<std::int16_t> firsts;
    for (std::size_t row = 0; row < rows; ++row) {
        const bool seen = std::any_of(firsts.begin(), firsts.end(), [&](std::int16_t first) {
            return keyOf(static_cast<std::size_t>(first - 1)) == keyOf(row);
        });
        if (!seen) firsts.push_back(static_cast<std::int16_t>(row + 1));
    }
    return firsts;
}

}  // namespace

std::string decimalText(uint128 value) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

UniqueSpace::UniqueSpace(std::span<const Field> fields) {
    const bool address = shows(fields, Field::streetAddress);
    const bool phone = shows(fields, Field::phone);
    const bool date = shows(fields, Field::birthDate);
    const bool city = shows(fields, Field::city), state = shows(fields, Field::state), zip = shows(fields, Field::zip);

    rows_[0] = shows(fields, Field::firstName) ? distinctRows(firstNames.size(), [](std::size_t r) { return firstNames[r]; })
                                               : std::vector<std::int16_t>{1};
    rows_[1] = shows(fields, Field::lastName) ? distinctRows(lastNames.size(), [](std::size_t r) { return lastNames[r]; })
                                              : std::vector<std::int16_t>{1};
    rows_[2] = address ? distinctRows(streets.size(), [](std::size_t r) { return streets[r]; }) : std::vector<std::int16_t>{1};
    // A city row as far as the chosen fields show it: two rows that differ only in what is not
    // shown are one choice.
    rows_[3] = distinctRows(cities.size(), [&](std::size_t r) {
        const CityParts& parts = cityPartsTable[r];
        return std::array<std::string_view, 4>{city ? parts.city : "", state ? parts.state : "", zip ? parts.zip : "",
                                               phone ? cities[r].areaCode : ""};
    });

    for (std::size_t i = 0; i < radix_.size(); ++i) radix_[i] = 1;
    if (address) radix_[drawHouseNumber] = static_cast<std::uint32_t>(drawRanges[drawHouseNumber].span);
    radix_[drawFirstName] = static_cast<std::uint32_t>(rows_[0].size());
    radix_[drawLastName] = static_cast<std::uint32_t>(rows_[1].size());
    radix_[drawStreet] = static_cast<std::uint32_t>(rows_[2].size());
    radix_[drawCity] = static_cast<std::uint32_t>(rows_[3].size());
    if (phone) {
        radix_[drawPhonePrefix] = static_cast<std::uint32_t>(drawRanges[drawPhonePrefix].span);
        radix_[drawPhoneLine] = static_cast<std::uint32_t>(drawRanges[drawPhoneLine].span);
    }
    if (date) {
        for (std::size_t i : {drawBirthDay, drawBirthMonth, drawBirthYear}) radix_[i] = static_cast<std::uint32_t>(drawRanges[i].span);
    }
    size_ = 1;
    for (std::uint32_t r : radix_) size_ *= r;
}

std::array<std::int16_t, 10> UniqueSpace::drawsAt(uint128 index) const {
    Draws draws{};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const std::uint32_t digit = radix_[i] == 1 ? 0 : static_cast<std::uint32_t>(index % radix_[i]);
        if (radix_[i] != 1) index /= radix_[i];
        draws[i] = static_cast<std::int16_t>(drawRanges[i].base + static_cast<int>(digit));
    }
    draws[drawFirstName] = rows_[0][static_cast<std::size_t>(draws[drawFirstName] - 1)];
    draws[drawLastName] = rows_[1][static_cast<std::size_t>(draws[drawLastName] - 1)];
    draws[drawStreet] = rows_[2][static_cast<std::size_t>(draws[drawStreet] - 1)];
    draws[drawCity] = rows_[3][static_cast<std::size_t>(draws[drawCity] - 1)];
    return draws;
}

KeyedPermutation::KeyedPermutation(uint128 size, std::uint64_t key) : size_(size) {
    unsigned bits = 0;
    for (uint128 top = size > 0 ? size - 1 : 0; top != 0; top >>= 1) ++bits;
    halfBits_ = std::max(1U, (bits + 1) / 2);
    halfMask_ = halfBits_ >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << halfBits_) - 1;
    std::uint64_t counter = key;
    for (auto& roundKey : roundKeys_) {
        counter += golden64;
        roundKey = splitMix64(counter);
    }
}

std::uint64_t KeyedPermutation::round(std::uint64_t half, unsigned which) const {
    return splitMix64(half + roundKeys_[which]) & halfMask_;
}

uint128 KeyedPermutation::operator()(uint128 index) const {
    // A permutation of the 2^(2 * halfBits) values; walking its cycle from an index inside the
    // range reaches one inside again (the index itself at the latest), so this ends, after
    // fewer than four steps on average since the range holds more than a quarter of them.
    uint128 x = index;
    do {
        auto left = static_cast<std::uint64_t>(x >> halfBits_);
        auto right = static_cast<std::uint64_t>(x) & halfMask_;
        for (unsigned i = 0; i < roundKeys_.size(); ++i) {
            const std::uint64_t next = left ^ round(right, i);
            left = right;
            right = next;
        }
        x = (static_cast<uint128>(left) << halfBits_) | right;
    } while (x >= size_);
    return x;
}

}  // namespace mimeon::generator
