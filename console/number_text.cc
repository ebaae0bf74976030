#include "console/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "console/run_time_error.h"

namespace mimeon {

namespace {

// The conversion value is an x87 extended-precision number: a 64-bit significand, and the
// smallest subnormal is 2^-16445. A long double with at least that precision and range holds
// it exactly (the x87 format itself on x86-64, binary128 elsewhere).
constexpr int significandBits = 64;
constexpr int lowestBitExponent = -16445;
static_assert(std::numeric_limits<long double>::digits >= significandBits);
static_assert(std::numeric_limits<long double>::min_exponent <= -16381);

constexpr int maximumUsedDigits = 18;
constexpr int exponentCap = 9999;
constexpr long long orderLimit = 4933;  // decimal orders from here on are out of range
constexpr std::uint32_t radixLimit = 65535;

// A natural number of any size, for exact decimal-to-binary scaling.
class BigNatural {
public:
    explicit BigNatural(std::uint64_t value) {
        limbs_ = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
        trim();
    }

    int bitLength() const {
        if (limbs_.empty()) return 0;
        int bits = static_cast<int>(limbs_.size() - 1) * 32;
        for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
        return bits;
    }

    bool isZero() const { return limbs_.empty(); }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void multiplyByPowerOfTen(int power) {
        for (; power >= 9; power -= 9) multiply(1'000'000'000);
        for (; power > 0; --power) multiply(10);
    }

    void shiftLeft(int bits) {
        if (isZero() || bits == 0) return;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const int part = bits % 32;
        if (part != 0) {
            std::uint32_t carry = 0;
            for (auto& limb : limbs_) {
                const std::uint32_t next = limb >> (32 - part);
                limb = (limb << part) | carry;
                carry = next;
            }
            if (carry != 0) limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), whole, 0);
    }

    void shiftRightOne() {
        std::uint32_t carry = 0;
        for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
            const std::uint32_t next = *limb << 31;
            *limb = (*limb >> 1) | carry;
            carry = next;
        }
        trim();
    }

    // *this -= other; other must not be larger.
    void subtract(const BigNatural& other) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t difference = std::int64_t{limbs_[i]} - borrow;
            if (i < other.limbs_.size()) difference -= other.limbs_[i];
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        trim();
    }

    friend int compare(const BigNatural& a, const BigNatural& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;  // least significant first
};

// digits x 10^power, rounded once to the nearest extended-precision value (ties to even).
// The quotient numerator / (denominator x 2^e) is taken to 64 bits by long division; the
// remainder decides the rounding, so the result is exact wherever it can be.
// 2^e, exactly, for e from the lowest subnormal's exponent to the highest finite one: powers of two
// multiply without rounding, so squaring builds it. (std::ldexp would do, but for long double it
// is libm's alone, and the program needs nothing else of libm: one library fewer to load.)
long double powerOfTwo(int e) {
    long double result = 1.0L;
    long double factor = e < 0 ? 0.5L : 2.0L;
    for (unsigned n = static_cast<unsigned>(e < 0 ? -e : e); n != 0; n >>= 1) {
        if ((n & 1) != 0) result *= factor;
        if (n > 1) factor *= factor;
    }
    return result;
}

long double scaleExactly(std::uint64_t digits, int power) {
    BigNatural numerator(digits);
    BigNatural denominator(1);
    if (power >= 0) {
        numerator.multiplyByPowerOfTen(power);
    } else {
        denominator.multiplyByPowerOfTen(-power);
    }
    // e makes the quotient at most 64 bits wide; below the subnormal limit it keeps fewer.
    int exponent = std::max(numerator.bitLength() - denominator.bitLength() - significandBits, lowestBitExponent);
    if (exponent >= 0) {
        denominator.shiftLeft(exponent);
    } else {
        numerator.shiftLeft(-exponent);
    }
    BigNatural divisor = denominator;
    divisor.shiftLeft(significandBits);
    if (compare(numerator, divisor) >= 0) {  // the estimate was one bit short
        denominator.shiftLeft(1);
        ++exponent;
    }

    divisor = denominator;
    divisor.shiftLeft(significandBits - 1);
    std::uint64_t quotient = 0;
    for (int bit = significandBits - 1; bit >= 0; --bit) {
        if (compare(numerator, divisor) >= 0) {
            numerator.subtract(divisor);
            quotient |= std::uint64_t{1} << bit;
        }
        divisor.shiftRightOne();
    }

    // numerator now holds the remainder: compare twice of it with the divisor.
    numerator.shiftLeft(1);
    const int half = compare(numerator, denominator);
    if (half > 0 || (half == 0 && (quotient & 1) != 0)) {
        if (quotient == std::numeric_limits<std::uint64_t>::max()) {
            quotient = std::uint64_t{1} << (significandBits - 1);
            ++exponent;
        } else {
            ++quotient;
        }
    }
    // The quotient was cut to what the result holds, so this product is exact (or overflows).
    return static_cast<long double>(quotient) * powerOfTwo(exponent);
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// 0-9, then A-Z in either case as 10-35; anything else is no digit at all.
int digitValue(char c) {
    if (isDecimalDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return std::numeric_limits<int>::max();
}

// The radix form after "&": a base letter (B, H, O or Q; otherwise octal, letter not used up),
// then digits below the base. Gives the 16-bit two's-complement value, 0 above 65535.
long double parseRadix(std::string_view text) {
    std::size_t i = 0;
    std::uint32_t base = 8;
    if (i < text.size()) {
        switch (text[i]) {
            case 'B': case 'b': base = 2; ++i; break;
            case 'H': case 'h': base = 16; ++i; break;
            case 'O': case 'o': case 'Q': case 'q': ++i; break;
            default: break;
        }
    }
    std::uint32_t value = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        const auto digit = static_cast<std::uint32_t>(digitValue(text[i]));
        if (digit >= base) break;
        if (!tooLarge) {
            value = value * base + digit;
            tooLarge = value > radixLimit;
        }
    }
    if (tooLarge) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

long double parseDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const long double signedZero = negative ? -0.0L : 0.0L;

    bool significant = false;  // a non-zero digit has been seen
    bool pointSeen = false;
    std::uint64_t used = 0;
    int usedCount = 0;
    long long order = 0;  // the decimal order of the mantissa: 0.d1d2... x 10^order
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !pointSeen) {
            pointSeen = true;
            continue;
        }
        if (!isDecimalDigit(c)) break;
        if (!significant && c == '0') {
            if (pointSeen) --order;
            continue;
        }
        significant = true;
        if (!pointSeen) ++order;
        if (usedCount < maximumUsedDigits) {
            used = used * 10 + static_cast<std::uint64_t>(c - '0');
            ++usedCount;
        }
    }

    int exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        bool exponentNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        for (; i < text.size() && isDecimalDigit(text[i]); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), exponentCap);
        }
        if (exponentNegative) exponent = -exponent;
    }

    if (!significant) return signedZero;  // no digit, or only zeros
    const long long decimalOrder = order + exponent;
    if (decimalOrder >= orderLimit) return negative ? -0x1p127L : 0x1p127L;
    if (decimalOrder <= -orderLimit) return signedZero;
    const long double magnitude = scaleExactly(used, static_cast<int>(decimalOrder - usedCount));
    return negative ? -magnitude : magnitude;
}

}  // namespace

long double parseNumber(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) return 0;
    text.remove_prefix(start);
    if (text.front() == '&') return parseRadix(text.substr(1));
    return parseDecimal(text);
}

std::string formatNumber(float value) {
    if (!std::isfinite(value)) throw RunTimeError(errorOverflow);
    std::string text(1, std::signbit(value) && value != 0 ? '-' : ' ');
    const double magnitude = std::fabs(static_cast<double>(value));

    std::string digits;  // d: 1 to 7 digits, the first not zero
    int order = 1;       // k: digits before the point
    if (magnitude == 0) {
        digits = "0";
    } else {
        // The exact decimal expansion of the float (a float's has at most 112 significant
        // digits, and a double holds the float exactly), then 7 digits rounded half up on the
        // eighth, which only the eighth digit itself decides.
        // to_chars, unlike printf, writes the same digits whatever the locale.
        char buffer[160];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 120);
        const std::string_view expansion(buffer, static_cast<std::size_t>(written.ptr - buffer));
        const auto exponentAt = expansion.find('e');
        std::string mantissa;
        for (const char c : expansion.substr(0, exponentAt)) {
            if (c != '.') mantissa.push_back(c);
        }
        int exponent = 0;
        const auto exponentText = expansion.substr(exponentAt + (expansion[exponentAt + 1] == '+' ? 2 : 1));
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        std::string seven = mantissa.substr(0, 7);
        if (mantissa[7] >= '5') {
            int i = 6;
            while (i >= 0 && seven[static_cast<std::size_t>(i)] == '9') {
                seven[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i < 0) {
                seven = "1000000";
                ++exponent;
            } else {
                ++seven[static_cast<std::size_t>(i)];
            }
        }
        while (seven.size() > 1 && seven.back() == '0') seven.pop_back();
        digits = seven;
        order = exponent + 1;
    }

    const int n = static_cast<int>(digits.size());
    const int k = order;
    if (n <= k && k <= 7) {
        text += digits;
        text.append(static_cast<std::size_t>(k - n), '0');
    } else if (k < n && n - k <= 7) {
        if (k > 0) {
            text += digits.substr(0, static_cast<std::size_t>(k));
            text += '.';
            text += digits.substr(static_cast<std::size_t>(k));
        } else {
            text += '.';
            text.append(static_cast<std::size_t>(-k), '0');
            text += digits;
        }
    } else {
        text += digits[0];
        if (n > 1) {
            text += '.';
            text += digits.substr(1);
        }
        text += 'E';
        text += k - 1 > 0 ? '+' : '-';
        text += std::to_string(std::abs(k - 1));
    }
    text += ' ';
    return text;
}

}  // namespace mimeon
