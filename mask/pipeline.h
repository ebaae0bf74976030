#pragma once

#include <deque>
#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "mask/buffered.h"

namespace mimeon::mask {

// Output made in order from pieces: bytes passed through as they are, and blocks of rows that
// workers mask side by side (at most two a thread in flight, so memory stays flat). Every piece
// lands where it was handed in, so the output is the same on any number of threads; a block
// that throws rethrows in the pipeline's order, so the first bad row of the input is the one
// reported. With one thread, blocks are masked where they are handed in.
class Pipeline {
public:
    // The input bytes of one block of rows: small enough that two a thread stay well within
    // memory, large enough that handing one over costs nothing beside masking it.
    static constexpr std::size_t blockBytes = 256 << 10;

    Pipeline(unsigned threads, Gathered& out) : threads_(threads == 0 ? 1 : threads), out_(out) {}
    ~Pipeline() {
        for (auto& piece : pending_) {
            if (piece.valid()) piece.wait();
        }
    }

    void bytes(std::string_view bytes) {
        if (pending_.empty()) {
            out_.bytes().append(bytes);
            out_.maybeFlush();
            return;
        }
        passed_.append(bytes);  // after the blocks in flight
        if (passed_.size() >= Buffered::block) pushPassed();
    }
    // `work` writes the masked bytes of the block `bytes` into the string it is given; `bytes`
    // needs to live only during the call (workers get a copy).
    using Work = std::function<void(std::string_view bytes, std::string& out)>;
    void block(std::string_view bytes, Work work) {
        pushPassed();
        if (threads_ == 1) {
            work(bytes, out_.bytes());
            out_.maybeFlush();
            return;
        }
        push(std::async(std::launch::async, [work = std::move(work), copy = std::string(bytes)] {
            std::string out;
            out.reserve(blockBytes + blockBytes / 2);
            work(copy, out);
            return out;
        }));
    }
    // Everything handed in, written.
    void drain() {
        pushPassed();
        while (!pending_.empty()) popFront();
    }
    unsigned threads() const { return threads_; }

private:
    void pushPassed() {
        if (passed_.empty()) return;
        std::promise<std::string> ready;
        ready.set_value(std::move(passed_));
        passed_.clear();
        push(ready.get_future());
    }
    void push(std::future<std::string> piece) {
        pending_.push_back(std::move(piece));
        while (pending_.size() > 2 * threads_) popFront();
    }
    void popFront() {
        std::future<std::string> piece = std::move(pending_.front());
        pending_.pop_front();
        out_.put(piece.get());
    }

    unsigned threads_;
    Gathered& out_;
    std::deque<std::future<std::string>> pending_;
    std::string passed_;
};

}  // namespace mimeon::mask
