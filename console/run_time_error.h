#pragma once

#include <exception>

namespace mimeon {

// A numbered run-time error of the console and numeric services:
// 5 argument out of range, 6 overflow, 11 division by zero.
// `place` is the pgm-ctr of the report (0 when not yet known; see app/frame.h for the numbering).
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

}  // namespace mimeon
