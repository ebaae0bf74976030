#pragma once

#include <cstdint>

#include "host.h"

namespace mimeon {

// Local time of day in seconds since midnight, counted in whole ticks of 65536/1193180 s.
double timeOfDaySeconds(Clock& clock);

// The largest whole number not greater than x.
double integerPart(double x);

// Where the identity draw takes its fractions; replaceable in tests.
class FractionSource {
public:
    virtual ~FractionSource() = default;
    virtual void reseedRandom(double value) = 0;  // error 6 if value does not fit single precision
    virtual double nextFraction() = 0;            // k / 2^31, k in 0 to 2^31 - 1
};

// The program's random source. The generator is described in random_source.cc.
class RandomSource final : public FractionSource {
public:
    void reseedRandom(double value) override;
    double nextFraction() override;

private:
    std::uint64_t state_[4] = {1, 2, 3, 4};
};

}  // namespace mimeon
