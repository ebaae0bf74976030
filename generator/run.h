#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "generator/bind.h"
#include "generator/byte_buffer.h"
#include "generator/format.h"
#include "generator/generator.h"
#include "generator/request.h"

namespace mimeon::generator {

// The run was cancelled (Run::cancel) before its end.
class RunCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "the run was cancelled"; }
};

// A bound run that cannot run, given to Run (one without a seed); what() is its one-line message.
class RequestError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Threads that draw blocks of records for any number of runs, reused from run to run. Threads
// that the system will not start are done without: the pool then has fewer (size() tells), and
// with none at all the runs draw on the thread that pulls.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(workers_.size()); }

    // A piece of work; done(), on a worker, must not throw.
    struct Job {
        virtual void done() noexcept = 0;
    protected:
        ~Job() = default;
    };
    // Gives the job to worker `worker` (modulo size()), which does its jobs in the order posted.
    // A run gives each of its slots to one worker, so that a slot's buffer stays in that worker's
    // cache from block to block.
    void post(Job& job, std::size_t worker);
    // Takes back a job not yet started; false if a worker has taken it already.
    bool withdraw(const Job& job);

private:
    struct Lane {
        std::deque<Job*> queue;
        std::condition_variable ready;
    };
    void work(Lane& lane);

    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Lane>> lanes_;  // one per worker started
    std::vector<std::thread> workers_;
};

// How many of `threads` workers a run of `records` records is worth: a short run is drawn faster on
// one thread than handed about.
unsigned workersFor(std::uint64_t records, unsigned threads);
// The workers a bound run is worth on a host whose process may use `cores` cores: its --threads,
// else one per core, fewer for a short run.
unsigned workersFor(const BoundRun& bound, unsigned cores);

// What only the host of a run knows: the workers it draws on, whether its output is a
// terminal, and the bytes of a block it would rather have.
struct RunHost {
    WorkerPool* pool = nullptr;
    Destination output = Destination::stream;
    // The bytes a block should take when the run has no workers; 0 for the default. A host that
    // turns each block into something of its own at a cost per block (a JavaScript string) may
    // ask for larger ones. The bytes of the run are the same whatever the blocks.
    std::size_t blockBytes = 0;
    // whole: the run's bytes; blocks: each block a whole output of its format by itself (a JSON
    // array of its records, say), and nothing before or after them, for a host that parses
    // each block as it comes.
    enum class Framing : std::uint8_t { whole, blocks } framing = Framing::whole;
};

// A run's output, handed out in order, block by block, when asked. With a pool, the pool's
// workers draw the blocks ahead of the reader, at most two per worker held at once; without one
// (or for a run too short to share), each block is drawn when it is asked for. The bytes never
// depend on the pool. A run must end (or be destroyed) before its pool.
class Run {
public:
    // The run of a bound request, which the run keeps; throws RequestError if it has no seed.
    explicit Run(std::shared_ptr<const BoundRun> bound, const RunHost& host = {});
    // The same with a format and generator made by the caller.
    Run(std::shared_ptr<const Format> format, Generator generator, const RunPlan& plan, WorkerPool* pool = nullptr);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The next bytes of the output, valid until the next call; std::nullopt after the last.
    // Throws RunCancelled once cancel() was called, and what drawing a block threw.
    std::optional<std::string_view> next();
    // From any thread: the blocks in flight are dropped and next() throws RunCancelled.
    void cancel() noexcept;

    // The records of this run and how many next() has handed out so far.
    std::uint64_t records() const { return plan_.to - plan_.from; }
    std::uint64_t recordsDone() const { return done_; }
    const Format& format() const { return *format_; }
    const Generator& generator() const { return *generator_; }

private:
    Run(std::shared_ptr<const Format> format, const Generator* generator, const RunPlan& plan, WorkerPool* pool);
    struct Slot;
    struct Range {
        std::uint64_t from;
        std::uint64_t to;
    };
    Range blockRange(std::uint64_t block) const;
    void fill(std::uint64_t block, ByteBuffer& out) const;
    void schedule(Slot& slot, std::uint64_t block);
    void draw(Slot& slot) noexcept;

    std::shared_ptr<const BoundRun> bound_;  // null for a run of the caller's format and generator
    bool blocksWhole_ = false;               // RunHost::Framing::blocks
    std::shared_ptr<const Format> format_;
    std::optional<Generator> ownGenerator_;  // the caller's, for a run not of a bound request
    const Generator* generator_;             // ownGenerator_'s or bound_'s
    RunPlan plan_;
    WorkerPool* pool_;
    std::size_t workers_ = 0;  // of the pool's, those this run's slots go to
    std::uint64_t blockRecords_ = 1;
    std::uint64_t blocks_ = 0;
    std::uint64_t nextBlock_ = 0;  // the block next() hands out next
    std::uint64_t done_ = 0;
    enum class Stage : std::uint8_t { begin, blocks, end, over } stage_ = Stage::begin;
    ByteBuffer own_;  // begin and end bytes, and the blocks drawn without a pool
    std::vector<std::unique_ptr<Slot>> slots_;  // block b is drawn into slot b mod slots
    std::size_t handedOut_ = 0;                 // the slot whose bytes next() gave last, + 1; 0 for none
    // Whom a drawn block wakes: the slot the reader waits for, every slot (the run is ending), or
    // none; the reader is woken for its own block only.
    static constexpr std::size_t nobody = ~std::size_t{0}, everyone = nobody - 1;
    std::size_t waitingFor_ = nobody;
    std::atomic<unsigned> waking_{0};  // workers telling a drawn block after the lock is released
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> cancelled_{false};
};

// The whole of a run into a function of the bytes (a host's writer), block by block.
template <typename Write>
void pullAll(Run& run, Write&& write) {
    while (const auto bytes = run.next()) write(*bytes);
}

}  // namespace mimeon::generator
