#include "identity.h"

namespace mimeon {
std::int16_t rangedDraw(FractionSource& random, int base, int span) {
    return static_cast<std::int16_t>(base + integerPart(random.nextFraction() * span));
}
Identity drawIdentity(Clock&, FractionSource&) { return {}; }
}  // namespace mimeon
