#pragma once

// Clocks and fraction sources that tests put in place of the real ones.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/host.h"
#include "console/random_source.h"
#include "dataset/card_tables.h"
#include "identity/identity.h"

namespace mimeon::testing {

inline constexpr double largestFraction = 1.0 - 0x1p-31;

// Always the same sample; counts how often it was read.
class FixedClock : public Clock {
public:
    explicit FixedClock(TimeOfDay sample = {}) : sample_(sample) {}
    TimeOfDay localTimeOfDay() override {
        ++reads;
        return sample_;
    }
    void set(TimeOfDay sample) { sample_ = sample; }
    int reads = 0;

private:
    TimeOfDay sample_;
};

// The first nanosecond of clock tick `tick` (ticks of 65536/1193180 s since midnight).
inline TimeOfDay startOfTick(std::int64_t tick) {
    const std::int64_t scaled = tick * 65536;  // the tick's start, in 1/1193180 s
    const std::int64_t seconds = scaled / 1193180;
    const std::int64_t remainder = scaled % 1193180;
    // Rounded up: the sample one nanosecond earlier still falls in the tick before.
    return {seconds, (remainder * 1000000000 + 1193180 - 1) / 1193180};
}

// Hands out the given fractions in turn, then the last one again; records every reseed.
class ScriptedFractions : public FractionSource {
public:
    explicit ScriptedFractions(std::vector<double> fractions) : fractions_(std::move(fractions)) {}
    void reseedRandom(double value) override {
        reseeds.push_back(value);
        taken = 0;
    }
    double nextFraction() override {
        const double f = fractions_[std::min(taken, fractions_.size() - 1)];
        ++taken;
        return f;
    }
    std::vector<double> reseeds;
    std::size_t taken = 0;

private:
    std::vector<double> fractions_;
};

// An identity with the texts of the given table rows (counted from 1).
inline Identity identityFromRows(int firstNameRow, int lastNameRow, int houseNumber, int streetRow, int cityRow,
                                 int phonePrefix, int phoneLine, int birthMonth, int birthDay, int birthYear) {
    Identity id;
    id.houseNumber = static_cast<std::int16_t>(houseNumber);
    id.firstNameIndex = static_cast<std::int16_t>(firstNameRow);
    id.lastNameIndex = static_cast<std::int16_t>(lastNameRow);
    id.streetIndex = static_cast<std::int16_t>(streetRow);
    id.cityIndex = static_cast<std::int16_t>(cityRow);
    id.phonePrefix = static_cast<std::int16_t>(phonePrefix);
    id.phoneLine = static_cast<std::int16_t>(phoneLine);
    id.birthDay = static_cast<std::int16_t>(birthDay);
    id.birthMonth = static_cast<std::int16_t>(birthMonth);
    id.birthYear = static_cast<std::int16_t>(birthYear);
    id.firstName = firstNames[static_cast<std::size_t>(firstNameRow - 1)];
    id.lastName = lastNames[static_cast<std::size_t>(lastNameRow - 1)];
    id.street = streets[static_cast<std::size_t>(streetRow - 1)];
    id.cityLine = cities[static_cast<std::size_t>(cityRow - 1)].cityLine;
    id.areaCode = cities[static_cast<std::size_t>(cityRow - 1)].areaCode;
    return id;
}

}  // namespace mimeon::testing
