#pragma once

#include <array>
#include <cstdint>

#include "console/host.h"

namespace mimeon {

// Local time of day in seconds since midnight, counted in whole ticks of 65536/1193180 s:
// always a whole multiple of the tick length, from 0 up to (never reaching) 86400.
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

// The program's random source: xoshiro256** whose whole state is filled by SplitMix64 from the
// 32 bits of the reseed value rounded to single precision. The state is therefore a function of
// that float and of the number of fractions taken since, and of nothing else.
class RandomSource final : public FractionSource {
public:
    void reseedRandom(double value) override;
    double nextFraction() override;

private:
    // Never all zero after a reseed; before the first one it is never read by the program.
    std::array<std::uint64_t, 4> state_{1, 2, 3, 4};
};

}  // namespace mimeon
