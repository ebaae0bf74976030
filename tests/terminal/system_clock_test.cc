#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "terminal/terminal.h"

namespace mimeon {
namespace {

// Seconds since midnight of a zone `offset` seconds east of UTC, bracketed by two readings of the
// system's own clock; false when midnight fell between them.
bool sampleIn(const char* zone, std::int64_t offset, TimeOfDay& sample, std::int64_t& earliest,
              std::int64_t& latest) {
    setenv("TZ", zone, 1);
    tzset();
    SystemClock clock;
    const std::time_t before = std::time(nullptr);
    sample = clock.localTimeOfDay();
    const std::time_t after = std::time(nullptr);
    earliest = (before + offset) % 86400;
    latest = (after + offset) % 86400;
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
        if (!sampleIn(zone.tz, zone.offset + 86400, sample, earliest, latest)) continue;
        EXPECT_GE(sample.seconds, earliest);
        EXPECT_LE(sample.seconds, latest);
        EXPECT_GE(sample.nanoseconds, 0);
        EXPECT_LT(sample.nanoseconds, 1000000000);
    }
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace mimeon
