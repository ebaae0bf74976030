#pragma once

// Debian's Emscripten 3.1.6 comes with libc++ 13, which lacks two C++20 pieces the program uses:
// std::bit_cast, std::to_chars for floating point and std::make_unique_for_overwrite. The browser build includes this header
// first in every file; with a newer library it adds nothing.

#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <charconv>
#include <cstdio>
#include <memory>
#include <system_error>
#include <type_traits>

namespace std {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}

// The digits printf gives, which are the exact ones; the page never changes the C locale, so
// the point is always ".".
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
    const char* conversion = format == chars_format::scientific ? "%.*e" : format == chars_format::fixed ? "%.*f" : "%.*g";
    const auto room = static_cast<size_t>(last - first);
    char buffer[512];
    const int length = snprintf(buffer, sizeof buffer, conversion, precision, value);
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer || static_cast<size_t>(length) > room) {
        return {last, errc::value_too_large};
    }
    for (int i = 0; i < length; ++i) first[i] = buffer[i];
    return {first + length, errc{}};
}

template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}

}  // namespace std

#endif
