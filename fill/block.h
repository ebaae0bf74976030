#pragma once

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

class Block {
public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Block(Block&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)) {}
    Block& operator=(Block&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~Block() { std::free(data_); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    char* data() { return data_; }
    const char* data() const { return data_; }
    operator std::string_view() const { return {data_, size_}; }
    char& operator[](std::size_t i) { return data_[i]; }
    char operator[](std::size_t i) const { return data_[i]; }
    char& back() { return data_[size_ - 1]; }

    void clear() { size_ = 0; }
    void reserve(std::size_t n) {
        if (n > capacity_) grow(n);
    }
    // Room for n more bytes at end(); then commit(k) takes k <= n of them. (Never a null
    // pointer, even for no bytes: full is grown too.)
    char* room(std::size_t n) {
        if (capacity_ - size_ <= n) grow(size_ + n + 1);
        return data_ + size_;
    }
    char* end() { return data_ + size_; }
    void commit(std::size_t n) { size_ += n; }
    // Shorter, or longer by bytes the caller then writes.
    void resize(std::size_t n) {
        reserve(n);
        size_ = n;
    }
    void pop_back() { --size_; }

    void append(const char* text, std::size_t n) {
        copy(room(n), text, n);
        size_ += n;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(std::size_t n, char c) {
        std::memset(room(n), c, n);
        size_ += n;
    }
    Block& operator+=(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    Block& operator+=(std::string_view text) {
        append(text);
        return *this;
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
        std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
        while (capacity < n) capacity *= 2;
        char* grown = static_cast<char*>(std::realloc(data_, capacity));
        if (!grown) throw std::bad_alloc();
        data_ = grown;
        capacity_ = capacity;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace mimeon::fill
