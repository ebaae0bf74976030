#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

// A block of rows' bytes as they are made: the few calls of a std::string that the rows use, but
// inline, so that a cell's short texts (a digit, "true", a date) are copied without a library
// call each (std::string's append is compiled into the library).

namespace mimeon::fill {

// "00" to "99".
inline constexpr auto digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Of a number's decimal digits, how many (1 for 0).
inline std::size_t digitCount(unsigned long long v) {
    static constexpr auto powers = [] {
        std::array<unsigned long long, 20> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    // From the count of bits (1233 / 4096 is just above log10 2), then one comparison; 0 counted
    // as 1, which has as many.
    const unsigned long long x = v | 1;
    const auto guess = static_cast<std::size_t>((64 - __builtin_clzll(x)) * 1233 >> 12);
    return guess - (x < powers[guess] ? 1 : 0) + 1;
}

// A whole number's digits ending at `end`, two at a time from the end.
inline void putDigits(char* end, unsigned long long v) {
    while (v >= 100) {
        end -= 2;
        std::memcpy(end, &digitPairs[2 * (v % 100)], 2);
        v /= 100;
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, &digitPairs[2 * v], 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
}

class Block {
public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Block(Block&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), end_(std::exchange(other.end_, nullptr)), limit_(std::exchange(other.limit_, nullptr)) {}
    Block& operator=(Block&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            end_ = std::exchange(other.end_, nullptr);
            limit_ = std::exchange(other.limit_, nullptr);
        }
        return *this;
    }
    ~Block() { std::free(data_); }

    std::size_t size() const { return static_cast<std::size_t>(end_ - data_); }
    bool empty() const { return end_ == data_; }
    std::size_t capacity() const { return static_cast<std::size_t>(limit_ - data_); }
    char* data() { return data_; }
    const char* data() const { return data_; }
    operator std::string_view() const { return {data_, size()}; }
    char& operator[](std::size_t i) { return data_[i]; }
    char operator[](std::size_t i) const { return data_[i]; }
    char& back() { return end_[-1]; }

    void clear() { end_ = data_; }
    void reserve(std::size_t n) {
        if (n > capacity()) grow(n);
    }
    // Room for n more bytes at end(); then commit(k) takes k <= n of them. (Never a null
    // pointer, even for no bytes: full is grown too.)
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - end_) <= n) grow(size() + n + 1);
        return end_;
    }
    char* end() { return end_; }
    void commit(std::size_t n) { end_ += n; }
    // Shorter, or longer by bytes the caller then writes.
    void resize(std::size_t n) {
        reserve(n);
        end_ = data_ + n;
    }
    void pop_back() { --end_; }

    void append(const char* text, std::size_t n) {
        copy(room(n), text, n);
        end_ += n;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(std::size_t n, char c) {
        std::memset(room(n), c, n);
        end_ += n;
    }
    Block& operator+=(char c) {
        *room(1) = c;
        ++end_;
        return *this;
    }
    Block& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    // A whole number in decimal, as std::to_string writes it.
    void appendNumber(unsigned long long v) {
        const std::size_t digits = digitCount(v);
        putDigits(room(20) + digits, v);
        end_ += digits;
    }
    void appendNumber(long long v) {
        if (v >= 0) return appendNumber(static_cast<unsigned long long>(v));
        *room(21) = '-';
        ++end_;
        appendNumber(0ULL - static_cast<unsigned long long>(v));
    }

    // n bytes from `from` to `to`; up to 32 inline, in two copies of a fixed size that overlap
    // where n is not that size, reading and writing only the n bytes.
    static void copy(char* to, const char* from, std::size_t n) {
        if (n >= 8) {
            if (n <= 16) {
                fixed<8>(to, from);
                fixed<8>(to + n - 8, from + n - 8);
            } else if (n <= 32) {
                fixed<16>(to, from);
                fixed<16>(to + n - 16, from + n - 16);
            } else {
                std::memcpy(to, from, n);
            }
        } else if (n >= 4) {
            fixed<4>(to, from);
            fixed<4>(to + n - 4, from + n - 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }

private:
    template <std::size_t n>
    static void fixed(char* to, const char* from) {
        char bytes[n];
        std::memcpy(bytes, from, n);
        std::memcpy(to, bytes, n);
    }
    [[gnu::noinline]] void grow(std::size_t n) {
        const std::size_t size = this->size();
        std::size_t capacity = this->capacity() < 256 ? 256 : this->capacity();
        while (capacity < n) capacity *= 2;
        char* grown = static_cast<char*>(std::realloc(data_, capacity));
        if (!grown) throw std::bad_alloc();
        data_ = grown;
        end_ = grown + size;
        limit_ = grown + capacity;
    }

    char* data_ = nullptr;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

}  // namespace mimeon::fill
