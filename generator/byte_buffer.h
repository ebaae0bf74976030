#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace mimeon::generator {

// A growable run of bytes that the writers fill; reused from block to block, so a steady run
// allocates nothing per record.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity) { grow(capacity); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }

    void append(std::string_view bytes) {
        if (bytes.empty()) return;
        std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void append(char byte) {
        *reserve(1) = byte;
        ++size_;
    }

    // Room for at least `bytes` more bytes; write there, then commit what was written.
    char* reserve(std::size_t bytes) {
        if (capacity_ - size_ < bytes) grow(size_ + bytes);
        return data_.get() + size_;
    }
    void commit(std::size_t bytes) { size_ += bytes; }
    // Commits up to `end`, a pointer into the space handed out by reserve.
    void commitTo(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

private:
    void grow(std::size_t needed) {
        std::size_t capacity = capacity_ == 0 ? 4096 : capacity_;
        while (capacity < needed) capacity *= 2;
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Copies `text` to `at`, in bytes that a ByteBuffer reserved; the end of the copy.
inline char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

}  // namespace mimeon::generator
