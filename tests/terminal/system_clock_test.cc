#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "terminal/terminal.h"

namespace mimeon {
namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t day = 86400;

// Nanoseconds since midnight of a zone `offset` seconds east of UTC at `now`.
std::int64_t sinceMidnight(const timespec& now, std::int64_t offset) {
    return (now.tv_sec + offset) % day * nanosecondsPerSecond + now.tv_nsec;
}

// A sample in a zone `offset` seconds east of UTC, bracketed by two readings of the clock it reads
// (CLOCK_REALTIME; time() is a coarser clock that may lag it by milliseconds); false when
// midnight fell between them.
bool sampleIn(const char* zone, std::int64_t offset, TimeOfDay& sample, std::int64_t& earliest,
              std::int64_t& latest) {
    setenv("TZ", zone, 1);
    tzset();
    SystemClock clock;
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    sample = clock.localTimeOfDay();
    clock_gettime(CLOCK_REALTIME, &after);
    earliest = sinceMidnight(before, offset);
    latest = sinceMidnight(after, offset);
    return earliest <= latest;
}

TEST(SystemClock, GivesSecondsSinceLocalMidnightAndTheirNanoseconds) {
    struct Zone {
        const char* tz;
        std::int64_t offset;
    };
    for (const Zone zone : {Zone{"UTC0", 0}, Zone{"XYZ-5", 5 * 3600}, Zone{"ABC+9:30", -(9 * 3600 + 1800)}}) {
        SCOPED_TRACE(zone.tz);
        TimeOfDay sample;
        std::int64_t earliest = 0;
        std::int64_t latest = 0;
        if (!sampleIn(zone.tz, zone.offset + day, sample, earliest, latest)) continue;
        ASSERT_GE(sample.nanoseconds, 0);
        ASSERT_LT(sample.nanoseconds, nanosecondsPerSecond);
        const std::int64_t sampled = sample.seconds * nanosecondsPerSecond + sample.nanoseconds;
        EXPECT_GE(sampled, earliest);
        EXPECT_LE(sampled, latest);
    }
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace mimeon
