#pragma once

#include <cmath>
#include <exception>

namespace mimeon {

// A numbered run-time error of the console and numeric services:
// 5 argument out of range, 6 overflow, 11 division by zero.
// `place` is the pgm-ctr of the report (0 when not yet known; see frame/frame.h for the numbering).
class RunTimeError : public std::exception {
public:
    explicit RunTimeError(int number, int place = 0) noexcept : number_(number), place_(place) {}

    int number() const noexcept { return number_; }
    int place() const noexcept { return place_; }
    void setPlace(int place) noexcept { place_ = place; }
    const char* what() const noexcept override { return "run-time error"; }

private:
    int number_;
    int place_;
};

// Runs `operation`, a computation whose result is stored at pgm-ctr `place`: an error it raises
// leaves here carrying `place`, unless an inner store already named its own.
template <typename Operation>
decltype(auto) noticedAt(int place, Operation&& operation) {
    try {
        return operation();
    } catch (RunTimeError& error) {
        if (error.place() == 0) error.setPlace(place);
        throw;
    }
}

inline constexpr int errorArgumentOutOfRange = 5;
inline constexpr int errorOverflow = 6;
inline constexpr int errorDivisionByZero = 11;

// A value stored into a single-precision variable: rounded once to the nearest float (ties to
// even), straight from the wider value. Error 6 when it would round above the largest float, that
// is from halfway between it, (2^24 - 1) x 2^104, and 2^128 on, and for a value that is not a number;
// too small a magnitude becomes a subnormal or zero silently.
inline float roundToSingle(long double value) {
    constexpr long double overflowThreshold = 0x1.fffffep127L + 0x1p103L;
    if (!(std::fabs(value) < overflowThreshold)) throw RunTimeError(errorOverflow);
    return static_cast<float>(value);
}

}  // namespace mimeon
