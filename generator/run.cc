#include "generator/run.h"

#include <algorithm>
#include <system_error>
#include <thread>


namespace mimeon::generator {

namespace {

__extension__ using u128 = unsigned __int128;

// The bytes all blocks in flight may take together, about, and the most one block should take:
// a block that stays in a core's own cache is written and handed to the kernel fastest.
constexpr std::size_t blockBudgetBytes = 8u << 20;
constexpr std::size_t blockBytes = 256u << 10;

// `asked`: the plan's block bytes, for a run without workers (0: blockBytes).
std::uint64_t recordsPerBlock(const Format& format, std::size_t blocksInFlight, std::size_t asked) {
    const bool own = asked != 0 && blocksInFlight == 1;
    const std::size_t bytes = own ? asked : std::min(blockBytes, blockBudgetBytes / blocksInFlight);
    const std::uint64_t most = own ? std::max<std::uint64_t>(16384, asked / 16) : 16384;
    return std::clamp<std::uint64_t>(bytes / std::max<std::size_t>(format.recordBytesHint(), 1), 16, most);
}

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
    workers_.reserve(threads);
    lanes_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        lanes_.push_back(std::make_unique<Lane>());
        try {
            workers_.emplace_back([this, lane = lanes_.back().get()] { work(*lane); });
        } catch (const std::system_error&) {
            lanes_.pop_back();
            break;  // the system gives no more threads: the ones started do the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (auto& lane : lanes_) lane->ready.notify_all();
    for (auto& worker : workers_) worker.join();
}

void WorkerPool::post(Job& job, std::size_t worker) {
    if (lanes_.empty()) {
        job.done();  // no worker at all: done on the caller's thread
        return;
    }
    Lane& lane = *lanes_[worker % lanes_.size()];
    {
        std::lock_guard lock(mutex_);
        lane.queue.push_back(&job);
    }
    lane.ready.notify_one();
}

bool WorkerPool::withdraw(const Job& job) {
    std::lock_guard lock(mutex_);
    for (auto& lane : lanes_) {
        const auto at = std::find(lane->queue.begin(), lane->queue.end(), &job);
        if (at != lane->queue.end()) {
            lane->queue.erase(at);
            return true;
        }
    }
    return false;
}

void WorkerPool::work(Lane& lane) {
    for (;;) {
        Job* job;
        {
            std::unique_lock lock(mutex_);
            lane.ready.wait(lock, [&] { return stopping_ || !lane.queue.empty(); });
            if (lane.queue.empty()) return;
            job = lane.queue.front();
            lane.queue.pop_front();
        }
        job->done();
    }
}

unsigned workersFor(std::uint64_t records, unsigned threads) {
    // Fewer records than this per worker are drawn faster on one thread than handed about.
    constexpr std::uint64_t recordsPerWorker = 4096;
    return static_cast<unsigned>(std::min<std::uint64_t>(threads, std::max<std::uint64_t>(records / recordsPerWorker, 1)));
}

unsigned workersFor(const BoundRun& bound, unsigned cores) {
    return workersFor(bound.records(), bound.request().threads != 0 ? bound.request().threads : cores);
}

Slice shardSlice(std::uint64_t count, std::uint64_t index, std::uint64_t shards) {
    const auto cut = [&](std::uint64_t i) { return static_cast<std::uint64_t>(static_cast<u128>(count) * i / shards); };
    return {cut(index - 1), cut(index)};
}

RunPlan planOf(const RunRequest& request) {
    const Slice slice = shardSlice(request.count, request.shardIndex, request.shardCount);
    RunPlan plan;
    if (request.standalone) {
        plan.first = request.start + slice.from;
        plan.count = slice.to - slice.from;
        plan.from = 0;
        plan.to = plan.count;
    } else {
        plan.first = request.start;
        plan.count = request.count;
        plan.from = slice.from;
        plan.to = slice.to;
        plan.writeBegin = request.shardIndex == 1;
        plan.writeEnd = request.shardIndex == request.shardCount;
    }
    return plan;
}

// A block being drawn for a run, or drawn and waiting to be handed out. Each on cache lines of its
// own: a worker moves its buffer's end with every record it writes, and a neighbour sharing the
// line would be slowed by every one of those writes.
struct alignas(128) Run::Slot final : WorkerPool::Job {
    enum class State : std::uint8_t { idle, queued, full };
    Run* run = nullptr;
    std::size_t index = 0;  // in the run's ring
    std::uint64_t block = 0;
    State state = State::idle;
    ByteBuffer bytes;
    std::exception_ptr failure;

    void done() noexcept override { run->draw(*this); }
};

namespace {

const Generator* generatorOf(const BoundRun& bound) {
    if (!bound.generator()) throw RequestError("the request has no seed");
    return bound.generator();
}

RunPlan hostPlan(const BoundRun& bound, const RunHost& host) {
    RunPlan plan = bound.plan();
    plan.blockBytes = host.blockBytes;
    if (host.framing == RunHost::Framing::blocks) plan.writeBegin = plan.writeEnd = false;
    return plan;
}

}  // namespace

Run::Run(std::shared_ptr<const BoundRun> bound, const RunHost& host)
    : Run(bound->makeFormat(host.output), generatorOf(*bound), hostPlan(*bound, host), host.pool) {
    bound_ = std::move(bound);
    blocksWhole_ = host.framing == RunHost::Framing::blocks;
}

Run::Run(std::shared_ptr<const Format> format, Generator generator, const RunPlan& plan, WorkerPool* pool)
    : Run(std::move(format), nullptr, plan, pool) {
    ownGenerator_.emplace(std::move(generator));
    generator_ = &*ownGenerator_;
}

Run::Run(std::shared_ptr<const Format> format, const Generator* generator, const RunPlan& plan, WorkerPool* pool)
    : format_(std::move(format)), generator_(generator), plan_(plan), pool_(pool) {
    const std::uint64_t records = plan_.to - plan_.from;
    const std::uint64_t workers = pool_ ? workersFor(records, pool_->size()) : 0;
    const std::size_t inFlight = workers > 1 ? 2 * static_cast<std::size_t>(workers) : 1;
    blockRecords_ = recordsPerBlock(*format_, inFlight, plan_.blockBytes);
    blocks_ = records / blockRecords_ + (records % blockRecords_ != 0 ? 1 : 0);
    workers_ = static_cast<std::size_t>(workers);
    if (workers > 1) {
        for (std::size_t i = 0; i < inFlight; ++i) {
            slots_.push_back(std::make_unique<Slot>());
            slots_.back()->run = this;
            slots_.back()->index = i;
        }
    }
}

Run::~Run() {
    if (slots_.empty()) return;
    cancelled_.store(true);
    for (auto& slot : slots_) {
        if (pool_->withdraw(*slot)) {
            std::lock_guard lock(mutex_);
            slot->state = Slot::State::idle;
        }
    }
    // A worker may still be drawing a block into a slot: wait for it.
    std::unique_lock lock(mutex_);
    waitingFor_ = everyone;
    changed_.wait(lock, [&] {
        return std::none_of(slots_.begin(), slots_.end(), [](const auto& slot) { return slot->state == Slot::State::queued; });
    });
    lock.unlock();
    while (waking_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

Run::Range Run::blockRange(std::uint64_t block) const {
    const std::uint64_t from = plan_.from + block * blockRecords_;  // block < blocks_, so this stays below plan_.to
    return {from, from + std::min(blockRecords_, plan_.to - from)};
}

void Run::fill(std::uint64_t block, ByteBuffer& out) const {
    const Range range = blockRange(block);
    if (!blocksWhole_) {
        format_->records(out, *generator_, plan_.first, range.from, range.to, plan_.count);
        return;
    }
    // The block's records as a run of their own.
    const std::uint64_t records = range.to - range.from;
    format_->begin(out, records);
    format_->records(out, *generator_, plan_.first + range.from, 0, records, records);
    format_->end(out, records);
}

void Run::schedule(Slot& slot, std::uint64_t block) {
    {
        std::lock_guard lock(mutex_);
        slot.block = block;
        slot.bytes.clear();
        slot.failure = nullptr;
        slot.state = Slot::State::queued;
    }
    // Slot i to worker i modulo the workers: two slots each, as the ring is two per worker.
    pool_->post(slot, slot.index % workers_);
}

void Run::draw(Slot& slot) noexcept {
    // The slot is this worker's alone until it is marked full.
    if (!cancelled_.load(std::memory_order_relaxed)) {
        try {
            fill(slot.block, slot.bytes);
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }
    bool wake;
    {
        std::lock_guard lock(mutex_);
        slot.state = Slot::State::full;
        wake = waitingFor_ == slot.index || waitingFor_ == everyone;
        if (wake) waking_.fetch_add(1, std::memory_order_relaxed);
    }
    // Told after the lock is released, so that the reader does not wake only to wait for it; the
    // run's destructor waits for the telling to end before the condition goes.
    if (wake) {
        changed_.notify_all();
        waking_.fetch_sub(1, std::memory_order_release);
    }
}

void Run::cancel() noexcept {
    cancelled_.store(true);
    std::lock_guard lock(mutex_);  // a next() waiting now sees the flag when woken
    changed_.notify_all();
}

std::optional<std::string_view> Run::next() {
    for (;;) {
        if (cancelled_.load()) throw RunCancelled();
        switch (stage_) {
            case Stage::begin:
                // The first blocks go to the workers only now: making a run draws nothing.
                for (std::size_t i = 0; i < slots_.size() && i < blocks_; ++i) schedule(*slots_[i], i);
                stage_ = Stage::blocks;
                own_.clear();
                if (plan_.writeBegin) format_->begin(own_, plan_.count);
                if (!own_.empty()) return own_.view();
                break;
            case Stage::blocks: {
                if (handedOut_ != 0) {
                    // The bytes handed out last are read: their slot takes its next block.
                    Slot& slot = *slots_[handedOut_ - 1];
                    handedOut_ = 0;
                    const std::uint64_t block = slot.block + slots_.size();
                    if (block < blocks_ && block > slot.block) schedule(slot, block);
                    else {
                        std::lock_guard lock(mutex_);
                        slot.state = Slot::State::idle;
                    }
                }
                if (nextBlock_ == blocks_) {
                    stage_ = Stage::end;
                    break;
                }
                const std::uint64_t block = nextBlock_++;
                done_ = blockRange(block).to - plan_.from;
                if (slots_.empty()) {
                    own_.clear();
                    fill(block, own_);
                    return own_.view();
                }
                const std::size_t index = static_cast<std::size_t>(block % slots_.size());
                Slot& slot = *slots_[index];
                {
                    std::unique_lock lock(mutex_);
                    waitingFor_ = index;
                    changed_.wait(lock, [&] { return slot.state == Slot::State::full || cancelled_.load(); });
                    waitingFor_ = nobody;
                }
                if (cancelled_.load()) throw RunCancelled();
                handedOut_ = index + 1;
                if (slot.failure) std::rethrow_exception(slot.failure);
                return slot.bytes.view();
            }
            case Stage::end:
                stage_ = Stage::over;
                own_.clear();
                if (plan_.writeEnd) format_->end(own_, plan_.count);
                if (!own_.empty()) return own_.view();
                break;
            case Stage::over: return std::nullopt;
        }
    }
}

}  // namespace mimeon::generator
