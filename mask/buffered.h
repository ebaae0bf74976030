#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/sink.h"
#include "mask/error.h"
#include "mask/stream.h"

namespace mimeon::mask {

// An input read in blocks into one buffer that holds at least the unfinished record. The buffer
// grows only for a record longer than what it holds, up to maxRecord. Bytes of the view may be
// held past their consumption by owning the buffer (owner()): while someone does, the next read
// goes into a new buffer, the unfinished record copied over, and the held bytes stay as they are.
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
        if (held(data_)) {  // another buffer, the unfinished record at its start
            std::shared_ptr<char[]> fresh = spare();
            std::memcpy(fresh.get(), data_.get() + start_, end_ - start_);
            retired_.push_back(std::move(data_));
            data_ = std::move(fresh);
            end_ -= start_;
            start_ = 0;
        } else if (start_ > 0) {  // what is consumed makes room
            std::memmove(data_.get(), data_.get() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (end_ == capacity_) {
            if (capacity_ >= maxRecord) throw MaskError("a record longer than 256 MiB");
            const std::size_t grown = capacity_ == 0 ? block : capacity_ * 2;
            std::shared_ptr<char[]> bigger(new char[grown]);
            if (end_ > 0) std::memcpy(bigger.get(), data_.get(), end_);
            data_ = std::move(bigger);
            capacity_ = grown;
            retired_.clear();  // of the old size
        }
        const std::size_t n = input_.read(data_.get() + end_, capacity_ - end_);
        end_ += n;
        if (n == 0) eof_ = true;
        return n > 0;
    }
    void consume(std::size_t n) { start_ += n; }
    // The buffer under view(): its bytes stay as they are while this is held.
    std::shared_ptr<const char[]> owner() const { return data_; }
    bool atEnd() const { return eof_ && start_ == end_; }
    bool exhausted() const { return eof_; }  // nothing more to read

private:
    // Whether someone else holds `buffer`; when not, their last release is seen, and what they
    // read in it before.
    static bool held(const std::shared_ptr<char[]>& buffer) {
        const bool shared = buffer && buffer.use_count() > 1;
        std::atomic_thread_fence(std::memory_order_acquire);
        return shared;
    }
    // A buffer of the current size that nobody holds: a retired one, else a new one (so the
    // buffers in use are as many as the bytes held need, and their memory is not fetched anew).
    std::shared_ptr<char[]> spare() {
        for (auto& r : retired_) {
            if (held(r)) continue;
            std::shared_ptr<char[]> free = std::move(r);
            r = std::move(retired_.back());
            retired_.pop_back();
            return free;
        }
        return std::shared_ptr<char[]>(new char[capacity_]);
    }
    Input& input_;
    std::vector<std::shared_ptr<char[]>> retired_;  // earlier buffers, some still held
    std::shared_ptr<char[]> data_;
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
