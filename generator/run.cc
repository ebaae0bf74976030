#include "generator/run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mimeon::generator {

namespace {

// The bytes all blocks in flight may take together, about, and the most one block should take:
// a block that stays in a core's own cache is written and handed to the kernel fastest.
constexpr std::size_t blockBudgetBytes = 8u << 20;
constexpr std::size_t blockBytes = 256u << 10;

std::uint64_t recordsPerBlock(const Format& format, std::size_t blocksInFlight) {
    const std::size_t bytes = std::min(blockBytes, blockBudgetBytes / blocksInFlight);
    return std::clamp<std::uint64_t>(bytes / std::max<std::size_t>(format.recordBytesHint(), 1), 16, 16384);
}

// Positions [from, to) of the run into `out`.
void fill(const Generator& generator, const Format& format, const RunPlan& plan, std::uint64_t from, std::uint64_t to,
          ByteBuffer& out) {
    format.records(out, generator, plan.first, from, to, plan.count);
}

void runOnOneThread(const Generator& generator, const Format& format, Sink& sink, const RunPlan& plan,
                    const Progress& progress, ByteBuffer& buffer) {
    const std::uint64_t block = recordsPerBlock(format, 1);
    for (std::uint64_t from = plan.from; from < plan.to;) {
        const std::uint64_t to = from + std::min(block, plan.to - from);
        fill(generator, format, plan, from, to, buffer);
        sink.write(buffer.view());
        buffer.clear();
        from = to;
        if (progress) progress(from - plan.from);
    }
}

// Workers draw blocks into a ring of slots, two per worker; block b goes to slot b mod slots,
// and the one writer takes the slots in block order, so at most `slots` blocks are ever held.
class OrderedRun {
public:
    OrderedRun(const Generator& generator, const Format& format, const RunPlan& plan, unsigned threads)
        : generator_(generator), format_(format), plan_(plan), slots_(2 * static_cast<std::size_t>(threads)) {
        block_ = recordsPerBlock(format, slots_.size());
        blocks_ = (plan.to - plan.from + block_ - 1) / block_;
        for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].block = i;  // the first block each slot takes
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }

    ~OrderedRun() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        for (auto& slot : slots_) slot.changed.notify_all();
        for (auto& worker : workers_) worker.join();
    }

    void writeAll(Sink& sink, const Progress& progress) {
        for (std::uint64_t b = 0; b < blocks_; ++b) {
            Slot& slot = slots_[b % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                slot.changed.wait(lock, [&] { return slot.full; });
                if (slot.failure) std::rethrow_exception(slot.failure);
            }
            sink.write(slot.bytes.view());
            {
                std::lock_guard lock(mutex_);
                slot.bytes.clear();
                slot.full = false;
                slot.block = b + slots_.size();
            }
            slot.changed.notify_all();
            if (progress) progress(std::min(plan_.to - plan_.from, (b + 1) * block_));
        }
    }

private:
    struct Slot {
        ByteBuffer bytes;
        std::uint64_t block = 0;  // the block this slot waits for or holds
        bool full = false;
        std::exception_ptr failure;
        std::condition_variable changed;
    };

    void work() {
        for (;;) {
            std::uint64_t b;
            {
                std::lock_guard lock(mutex_);
                if (stopped_ || next_ >= blocks_) return;
                b = next_++;
            }
            Slot& slot = slots_[b % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                slot.changed.wait(lock, [&] { return stopped_ || (slot.block == b && !slot.full); });
                if (stopped_) return;
            }
            // The slot is this worker's alone until it is marked full.
            const std::uint64_t from = plan_.from + b * block_;
            const std::uint64_t to = std::min(plan_.to, from + block_);
            std::exception_ptr failure;
            try {
                fill(generator_, format_, plan_, from, to, slot.bytes);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                slot.failure = failure;
                slot.full = true;
            }
            slot.changed.notify_all();
        }
    }

    const Generator& generator_;
    const Format& format_;
    const RunPlan& plan_;
    std::vector<Slot> slots_;
    std::uint64_t block_ = 1;
    std::uint64_t blocks_ = 0;
    std::uint64_t next_ = 0;
    bool stopped_ = false;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

}  // namespace

Slice shardSlice(std::uint64_t count, std::uint64_t index, std::uint64_t shards) {
    const auto cut = [&](std::uint64_t i) {
        return static_cast<std::uint64_t>(static_cast<uint128>(count) * i / shards);
    };
    return {cut(index - 1), cut(index)};
}

void runPlan(const Generator& generator, const Format& format, Sink& sink, const RunPlan& plan,
             const Progress& progress) {
    try {
        ByteBuffer buffer;
        if (plan.writeBegin) {
            format.begin(buffer, plan.count);
            sink.write(buffer.view());
            buffer.clear();
        }
        const std::uint64_t records = plan.to - plan.from;
        const unsigned threads = static_cast<unsigned>(std::clamp<std::uint64_t>(plan.threads, 1, std::max<std::uint64_t>(records / 4096, 1)));
        if (threads <= 1) {
            runOnOneThread(generator, format, sink, plan, progress, buffer);
        } else {
            OrderedRun run(generator, format, plan, threads);
            run.writeAll(sink, progress);
        }
        if (plan.writeEnd) {
            format.end(buffer, plan.count);
            sink.write(buffer.view());
        }
        sink.finish();
    } catch (...) {
        sink.abandon();
        throw;
    }
}

}  // namespace mimeon::generator
