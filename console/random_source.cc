#include "random_source.h"

#include <cmath>

namespace mimeon {
double timeOfDaySeconds(Clock&) { return 0; }
double integerPart(double x) { return std::floor(x); }
void RandomSource::reseedRandom(double) {}
double RandomSource::nextFraction() { return 0; }
}  // namespace mimeon
