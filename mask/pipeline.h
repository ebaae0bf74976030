#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "generator/run.h"
#include "mask/buffered.h"

namespace mimeon::mask {

// Output made in order from pieces: bytes passed through as they are, and blocks of rows that
// the generator's worker pool masks side by side (at most two a thread in flight, so memory stays
// flat). Every piece lands where it was handed in, so the output is the same on any number of
// threads; a block that throws rethrows in the pipeline's order, so the first bad row of the
// input is the one reported. With one thread, blocks are masked where they are handed in.
class Pipeline {
public:
    // The input bytes of one block of rows: small enough that two a thread stay well within
    // memory, large enough that handing one over costs nothing beside masking it.
    static constexpr std::size_t blockBytes = 256 << 10;
    // `work` writes the masked bytes of the block `bytes` into the string it is given; `bytes`
    // needs to live only during the call (workers get a copy).
    using Work = std::function<void(std::string_view bytes, std::string& out)>;

    Pipeline(unsigned threads, Gathered& out) : threads_(threads == 0 ? 1 : threads), out_(out) {
        if (threads_ > 1) pool_.emplace(threads_);
    }
    ~Pipeline() {
        for (Piece& piece : pending_) piece.result.wait();  // before the jobs and the pool go
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void bytes(std::string_view bytes) {
        if (pending_.empty()) {
            out_.bytes().append(bytes);
            out_.maybeFlush();
            return;
        }
        passed_.append(bytes);  // after the blocks in flight
        if (passed_.size() >= Buffered::block) pushPassed();
    }
    void block(std::string_view bytes, Work work) { block(bytes, nullptr, std::move(work)); }
    // The same for bytes that stay as they are while `owner` is held: workers read them there,
    // not from a copy.
    void block(std::string_view bytes, std::shared_ptr<const char[]> owner, Work work) {
        pushPassed();
        if (!pool_) {
            work(bytes, out_.bytes());
            out_.maybeFlush();
            return;
        }
        auto job = std::make_unique<Job>(std::move(work), bytes, std::move(owner));
        std::future<std::string> result = job->result.get_future();
        Job& posted = *job;
        pending_.push_back({std::move(job), std::move(result)});
        pool_->post(posted, next_++);
        drainTo(2 * threads_);
    }
    // Everything handed in, written.
    void drain() {
        pushPassed();
        drainTo(0);
    }

private:
    struct Job final : generator::WorkerPool::Job {
        Job(Work w, std::string_view bytes, std::shared_ptr<const char[]> held)
            : work(std::move(w)), owner(std::move(held)), copy(owner ? std::string() : std::string(bytes)),
              input(owner ? bytes : std::string_view(copy)) {}
        void done() noexcept override {
            try {
                std::string out;
                out.reserve(blockBytes + blockBytes / 2);
                work(input, out);
                owner.reset();  // before the result: the buffer is free once the result is seen
                result.set_value(std::move(out));
            } catch (...) {
                owner.reset();
                result.set_exception(std::current_exception());
            }
        }
        Work work;
        std::shared_ptr<const char[]> owner;  // holds `input` when it is not a copy
        std::string copy;
        std::string_view input;
        std::promise<std::string> result;
    };
    struct Piece {
        std::unique_ptr<Job> job;  // null for bytes passed through
        std::future<std::string> result;
    };

    void pushPassed() {
        if (passed_.empty()) return;
        std::promise<std::string> ready;
        ready.set_value(std::move(passed_));
        passed_.clear();
        pending_.push_back({nullptr, ready.get_future()});
    }
    void drainTo(std::size_t left) {
        while (pending_.size() > left) {
            Piece piece = std::move(pending_.front());
            pending_.pop_front();
            out_.put(piece.result.get());
        }
    }

    unsigned threads_;
    Gathered& out_;
    std::optional<generator::WorkerPool> pool_;
    std::deque<Piece> pending_;
    std::string passed_;
    std::size_t next_ = 0;
};

}  // namespace mimeon::mask
