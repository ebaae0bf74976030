#include "console/random_source.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "console/run_time_error.h"

namespace mimeon {

namespace {

// One tick is 65536/1193180 s; the double nearest to that length.
constexpr std::int64_t ticksNumerator = 1193180;
constexpr std::int64_t ticksDenominator = 65536;
constexpr double tickSeconds = 0.05492549321979919;
constexpr std::int64_t secondsPerDay = 86400;
constexpr std::int64_t nanosecondsPerSecond = 1000000000;
// The last tick count of a day, reached just before midnight: 1573040 ticks, 86399.9978 s.
constexpr std::int64_t lastTickOfDay = (secondsPerDay * ticksNumerator - 1) / ticksDenominator;

std::uint64_t splitMix64(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// n = floor((seconds + nanoseconds / 1e9) * 1193180 / 65536), in integers: the part of
// nanoseconds * 1193180 below 1e9 can never carry the quotient over a multiple of 65536, so it
// may be dropped before the last division. Nothing here exceeds 2^47. A sample outside the day
// (a leap second, say) counts as its nearer end.
std::int64_t ticksSinceMidnight(const TimeOfDay& sample) {
    if (sample.seconds < 0) return 0;
    if (sample.seconds >= secondsPerDay) return lastTickOfDay;
    const std::int64_t nanoseconds = std::clamp<std::int64_t>(sample.nanoseconds, 0, nanosecondsPerSecond - 1);
    return (sample.seconds * ticksNumerator + nanoseconds * ticksNumerator / nanosecondsPerSecond) / ticksDenominator;
}

}  // namespace

double timeOfDaySeconds(Clock& clock) {
    return static_cast<double>(ticksSinceMidnight(clock.localTimeOfDay())) * tickSeconds;
}

double integerPart(double x) { return std::floor(x); }

void RandomSource::reseedRandom(double value) {
    float seed = roundToSingle(value);
    if (seed == 0) seed = 0;  // -0 is the same single-precision value as +0
    std::uint64_t mixer = std::bit_cast<std::uint32_t>(seed);
    // SplitMix64 outputs of distinct counter values are distinct, so at most one word is zero.
    for (auto& word : state_) word = splitMix64(mixer);
}

double RandomSource::nextFraction() {
    // xoshiro256** (Blackman and Vigna); its top 31 bits make k.
    auto& s = state_;
    const std::uint64_t result = std::rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 45);
    return static_cast<double>(result >> 33) * 0x1p-31;
}

}  // namespace mimeon
