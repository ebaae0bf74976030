#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "generator/sink.h"
#include "mask/error.h"
#include "mask/stream.h"

namespace mimeon::mask {

// An input read in blocks into one buffer that holds at least the unfinished record.
class Buffered {
public:
    static constexpr std::size_t block = 1 << 20;
    static constexpr std::size_t maxRecord = std::size_t{256} << 20;
    explicit Buffered(Input& input) : input_(input) {}
    // What is read and not yet consumed.
    std::string_view view() const { return std::string_view(buffer_).substr(start_); }
    // Reads another block after what is there; false at the end of the input.
    bool more() {
        if (eof_) return false;
        if (start_ > 0 && start_ >= buffer_.size() / 2) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        if (buffer_.size() - start_ > maxRecord) throw MaskError("a record longer than 256 MiB");
        const std::size_t had = buffer_.size();
        buffer_.resize(had + block);
        const std::size_t n = input_.read(buffer_.data() + had, block);
        buffer_.resize(had + n);
        if (n == 0) eof_ = true;
        return n > 0;
    }
    void consume(std::size_t n) { start_ += n; }
    bool atEnd() const { return eof_ && start_ == buffer_.size(); }

private:
    Input& input_;
    std::string buffer_;
    std::size_t start_ = 0;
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
    bool hold = false;

private:
    generator::Sink& sink_;
    std::string out_;
};

// Columns that look personal by name and have no rule: said, or refused when strict.
void checkUnruled(const std::string& table, std::span<const std::string> columns, const Rules& rules, const StreamOptions& options);

}  // namespace mimeon::mask
