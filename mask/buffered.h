#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "generator/sink.h"
#include "mask/error.h"
#include "mask/stream.h"

namespace mimeon::mask {

// An input read in blocks into one buffer that holds at least the unfinished record. The buffer
// grows only for a record longer than what it holds, up to maxRecord.
class Buffered {
public:
    static constexpr std::size_t block = 1 << 20;
    static constexpr std::size_t maxRecord = std::size_t{256} << 20;
    explicit Buffered(Input& input) : input_(input) {}
    // What is read and not yet consumed.
    std::string_view view() const { return {data_.get() + start_, end_ - start_}; }
    // Reads more after what is there; false at the end of the input.
    bool more() {
        if (eof_) return false;
        if (start_ > 0) {  // what is consumed makes room
            std::memmove(data_.get(), data_.get() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (end_ == capacity_) {
            if (capacity_ >= maxRecord) throw MaskError("a record longer than 256 MiB");
            const std::size_t grown = capacity_ == 0 ? block : capacity_ * 2;
            std::unique_ptr<char[]> bigger(new char[grown]);
            if (end_ > 0) std::memcpy(bigger.get(), data_.get(), end_);
            data_ = std::move(bigger);
            capacity_ = grown;
        }
        const std::size_t n = input_.read(data_.get() + end_, capacity_ - end_);
        end_ += n;
        if (n == 0) eof_ = true;
        return n > 0;
    }
    void consume(std::size_t n) { start_ += n; }
    bool atEnd() const { return eof_ && start_ == end_; }
    bool exhausted() const { return eof_; }  // nothing more to read

private:
    Input& input_;
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0, start_ = 0, end_ = 0;
    bool eof_ = false;
};

// Output gathered and handed to the sink in blocks; held back entirely while `hold` is set.
class Gathered {
public:
    explicit Gathered(generator::Sink& sink) : sink_(sink) {}
    std::string& bytes() { return out_; }
    void maybeFlush() {
        if (!hold && out_.size() >= Buffered::block) flush();
    }
    void flush() {
        if (!out_.empty()) sink_.write(out_);
        out_.clear();
    }
    // A whole piece: handed to the sink as it is, after what is gathered, unless held.
    void put(std::string_view bytes) {
        if (hold || bytes.size() < Buffered::block / 4) {
            out_.append(bytes);
            maybeFlush();
            return;
        }
        flush();
        sink_.write(bytes);
    }
    bool hold = false;

private:
    generator::Sink& sink_;
    std::string out_;
};

// The line breaks in `bytes`, counted in runs of 255 bytes with a byte-wide count each (which
// the compiler turns into whole vector compares), not one wide count per byte.
inline std::size_t countLines(std::string_view bytes) {
    std::size_t total = 0;
    const char* p = bytes.data();
    for (std::size_t left = bytes.size(); left > 0;) {
        const std::size_t run = left < 255 ? left : 255;
        unsigned char n = 0;
        for (std::size_t i = 0; i < run; ++i) n = static_cast<unsigned char>(n + (p[i] == '\n'));
        total += n;
        p += run;
        left -= run;
    }
    return total;
}

// Columns that look personal by name and have no rule: said, or refused when strict.
void checkUnruled(const std::string& table, std::span<const std::string> columns, const Rules& rules, const StreamOptions& options);

}  // namespace mimeon::mask
