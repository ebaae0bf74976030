#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/us_data.h"
#include "generator/fields.h"
#include "generator/unique_space.h"

namespace mimeon::generator {

class DigitWalk;

// The distinct people of a data set (the national one or a folder's) over a choice of fields,
// numbered in mixed radix as the card's UniqueSpace numbers its records. The digits, in order:
//
//   name     the (sex, first name) pairs of the sexes drawn, female names first
//   surname  the surnames
//   birth    the days of birth that give an age in the window on the as-of day, oldest first
//   place    the (place row, area code, exchange) triples: the area codes of each row and, with
//            phone, every exchange the area code takes (555 alone with safe phones)
//   line     the phone's line: 0 to 9999, or 100 to 199 with safe phones
//   house    the house number, 1 to 9999
//   street   the (street name, street type) pairs
//   handle   the email's and user name's number, 0 to 9999
//   domain   the email's domain, of 3
//
// Each digit keeps only the first of each group of its values that give the same texts of the
// chosen fields that show it (the other digits held at their first values): a digit that no
// chosen field shows has one value. So the place digit holds the distinct places the chosen
// fields tell apart, each with the area codes that serve it when phone is chosen, and ZIP,
// city, state, county, coordinates, time zone and area code still come from one row. Fields
// that show the record number tell every record apart: then there are 2^64, and the space holds
// no digits (everyRecord(): a generator draws its records as without --unique). The space is
// numbered up to 2^126 (far past any run): past that, the last digits are not all reached.
class NationalSpace {
public:
    NationalSpace(std::span<const Field> fields, const dataset::UsData& data, const dataset::DrawOptions& options);

    // The number of distinct people, in decimal (it can pass 2^128).
    const std::string& sizeText() const { return sizeText_; }
    // The numbers the space is walked through: the number of distinct people, at most 2^126.
    Wide size() const { return size_; }
    bool everyRecord() const { return everyRecord_; }

    struct Combination {
        dataset::Person person;
        std::int16_t handleNumber = 0;
        std::int16_t emailDomain = 0;
    };
    // The person numbered `index`; throws std::out_of_range unless index < size().
    Combination at(Wide index) const;

private:
    // Each digit's values that the chosen fields tell apart (national_space.cc).
    void takeNames(DigitWalk& walk, const Combination& base, std::span<const dataset::Sex> sexes);
    void takeSurnames(DigitWalk& walk, const Combination& base);
    void takeDays(DigitWalk& walk, const Combination& base, std::int64_t firstDay, std::int64_t lastDay);
    void takePlaces(DigitWalk& walk, const Combination& base, std::span<const std::uint32_t> rows, bool phone);
    void takeStreets(DigitWalk& walk, const Combination& base);
    // size_ and sizeText_ from the digits' radices.
    void count();

    struct PlaceEntry {
        std::uint32_t row;
        std::uint16_t areaCode;
        std::uint64_t before;  // the numbers of the entries before this one
    };
    const dataset::UsData* data_;
    bool safePhones_ = false;
    bool everyRecord_ = false;
    std::vector<std::uint32_t> names_;  // sex in the top bit, the name's index below
    std::vector<std::uint32_t> surnames_;
    std::vector<std::int64_t> days_;  // days since 1970-01-01
    std::vector<PlaceEntry> places_;
    std::uint64_t placeNumbers_ = 1;
    bool exchangeDigit_ = false;  // the place digit runs through the exchanges
    std::uint32_t lines_ = 1;
    std::uint32_t houses_ = 1;
    std::vector<std::uint32_t> streets_;  // name index * type count + type index
    std::uint32_t handles_ = 1;
    std::uint32_t domains_ = 1;
    Wide size_{0, 1};
    std::string sizeText_ = "1";
};
static_assert(DistinctSpace<NationalSpace>);

}  // namespace mimeon::generator
