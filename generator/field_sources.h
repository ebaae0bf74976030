#pragma once

#include <cstdint>
#include <string_view>

#include "dataset/draw_options.h"
#include "generator/generator.h"
#include "generator/record.h"

namespace mimeon::generator {

// A record's fields as the data sets' writer reads them (generator/text_writer.h), one accessor
// per source of records: a Record that a generator or a caller made, or straight from the
// national data set's or a folder's person that a record is made of (the same values:
// Generator::nationalRecord). A new source is an accessor of these members.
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

}  // namespace mimeon::generator
