// Text-to-number conversion on arbitrary bytes: it must never fail, and wherever its rules agree
// with a plain correctly rounded conversion (at most 18 digits, decimal order within the limits)
// it must give the same value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "console/number_text.h"
#include "console/run_time_error.h"

namespace {

void checkAnyText(std::string_view text) {
    const long double value = mimeon::parseNumber(text);
    if (!std::isfinite(value)) __builtin_trap();
    try {
        const float single = mimeon::roundToSingle(value);
        if (!std::isfinite(single)) __builtin_trap();
    } catch (const mimeon::RunTimeError& error) {
        if (error.number() != mimeon::errorOverflow || std::fabs(value) < 0x1.fffffep127L) __builtin_trap();
    }
}

// Digits and exponent taken from the bytes, written as "<digits>e<exponent>".
void checkAgainstStrtold(const std::uint8_t* data, std::size_t size) {
    if (size < 10) return;
    std::uint64_t mantissa = 0;
    std::memcpy(&mantissa, data, sizeof mantissa);
    mantissa %= 1'000'000'000'000'000'000ULL;
    std::uint16_t rawOrder = 0;
    std::memcpy(&rawOrder, data + 8, sizeof rawOrder);
    char text[64];
    const int digits = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(mantissa));
    const int order = static_cast<int>(rawOrder % 9865) - 4932;  // -4932 to 4932
    std::snprintf(text + digits, sizeof text - static_cast<std::size_t>(digits), "e%d", order - digits);
    if (mimeon::parseNumber(text) != std::strtold(text, nullptr)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkAnyText(std::string_view(reinterpret_cast<const char*>(data), size));
    // strtold is the reference only where it rounds to the same 64 bits (long double is x87).
    if (std::numeric_limits<long double>::digits == 64) checkAgainstStrtold(data, size);
    return 0;
}
