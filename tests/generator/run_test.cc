#include "generator/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "generator/format.h"
#include "generator/generator.h"

namespace mimeon::generator {
namespace {

constexpr std::uint64_t lastRecord = std::numeric_limits<std::uint64_t>::max();

std::string pulled(Run& run, std::size_t maxPulls = std::numeric_limits<std::size_t>::max()) {
    std::string bytes;
    for (std::size_t i = 0; i < maxPulls; ++i) {
        const auto block = run.next();
        if (!block) break;
        bytes += *block;
    }
    return bytes;
}

// The bytes of records [first + from, first + to) written one by one, with the run's begin and end.
std::string oneByOne(const Format& format, const Generator& generator, const RunPlan& plan) {
    ByteBuffer out;
    if (plan.writeBegin) format.begin(out, plan.count);
    for (std::uint64_t p = plan.from; p < plan.to; ++p) format.record(out, generator.record(plan.first + p), p, plan.count);
    if (plan.writeEnd) format.end(out, plan.count);
    return std::string(out.view());
}

// Runs as long as record numbers go: the block arithmetic must not wrap, on a pool or not.
TEST(Run, ReachesTheLastRecordNumbers) {
    const std::shared_ptr<const Format> csv = findFormat("csv")->make({});
    const Generator generator(3);
    WorkerPool pool(4);
    for (WorkerPool* p : {static_cast<WorkerPool*>(nullptr), &pool}) {
        // The whole range of record numbers: its first blocks come out.
        RunPlan all;
        all.count = all.to = lastRecord;
        generator::Run whole(csv, generator, all, p);
        const std::string head = pulled(whole, 3);
        EXPECT_GT(head.size(), 100'000u);
        EXPECT_EQ(head.substr(0, 11), "first_name,");
        // The last 50,000 numbers: every record, up to record 2^64 - 2.
        RunPlan tail;
        tail.first = lastRecord - 50'000;
        tail.count = tail.to = 50'000;
        generator::Run end(csv, generator, tail, p);
        EXPECT_EQ(pulled(end), oneByOne(*csv, generator, tail));
        EXPECT_EQ(end.recordsDone(), 50'000u);
    }
}

// A shard of the request with --standalone is a whole run of its own records: its bytes are
// those of a run from its first record.
TEST(Run, StandaloneShardsAreCompleteRuns) {
    RunRequest request;
    request.seed = 8;
    request.count = 25'001;
    request.shardCount = 4;
    request.standalone = true;
    for (const char* format : {"json", "sql", "csv"}) {
        request.format = format;
        std::uint64_t next = 0;
        for (std::uint64_t i = 1; i <= 4; ++i) {
            request.shardIndex = i;
            generator::Run shard(bind(request).run);
            RunRequest alone = request;
            alone.shardIndex = alone.shardCount = 1;
            alone.standalone = false;
            alone.start = next;
            alone.count = shard.records();
            generator::Run expected(bind(alone).run);
            EXPECT_EQ(pulled(shard), pulled(expected)) << format << " shard " << i;
            next += alone.count;
        }
        EXPECT_EQ(next, 25'001u);
    }
}

// A request the library refuses never binds: the problem names its option. One bound without a
// seed does not run.
TEST(Run, RefusesAnInvalidRequest) {
    RunRequest request;
    request.seed = 1;
    request.format = "json";
    request.crlf = true;
    const Bound refused = bind(request);
    EXPECT_EQ(refused.run, nullptr);
    EXPECT_EQ(refused.problem.option, "crlf");
    EXPECT_EQ(refused.problem.message, "--crlf does not apply to --format json");
    request.crlf = false;
    request.seed.reset();
    const Bound unseeded = bind(request);
    ASSERT_NE(unseeded.run, nullptr);
    EXPECT_THROW(generator::Run{unseeded.run}, RequestError);
}

// A format whose writing fails: the failure comes out of next(), on a pool or not.
class FailingFormat final : public Format {
public:
    void begin(ByteBuffer& out, std::uint64_t) const override { out.append("begin\n"); }
    void record(ByteBuffer& out, const Record&, std::uint64_t p, std::uint64_t) const override {
        if (p == 30'000) throw std::runtime_error("record 30000");
        out.append("r\n");
    }
    void end(ByteBuffer&, std::uint64_t) const override {}
};

TEST(Run, AFailureWhileDrawingComesOutOfNext) {
    WorkerPool pool(3);
    for (WorkerPool* p : {static_cast<WorkerPool*>(nullptr), &pool}) {
        RunPlan plan;
        plan.count = plan.to = 100'000;
        generator::Run run(std::make_shared<FailingFormat>(), Generator(1), plan, p);
        EXPECT_THROW(pulled(run), std::runtime_error);
    }
}

// Cancelled from another thread while the pulling thread reads: next() throws RunCancelled, and
// the run, with blocks still in flight on the pool, ends cleanly; the pool goes on to the next run.
TEST(Run, CancelStopsARunInFlightAndThePoolIsReused) {
    WorkerPool pool(4);
    const std::shared_ptr<const Format> csv = findFormat("csv")->make({});
    RunPlan plan;
    plan.count = plan.to = lastRecord;
    {
        generator::Run run(csv, Generator(2), plan, &pool);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            run.cancel();
        });
        EXPECT_THROW(pulled(run), RunCancelled);
        canceller.join();
        EXPECT_THROW(run.next(), RunCancelled);
    }
    {
        // Dropped part-way without cancel, as a host does when its writer fails.
        generator::Run run(csv, Generator(2), plan, &pool);
        EXPECT_FALSE(pulled(run, 5).empty());
    }
    RunPlan small;
    small.count = small.to = 40'000;
    generator::Run again(csv, Generator(2), small, &pool);
    EXPECT_EQ(pulled(again), oneByOne(*csv, Generator(2), small));
}

// A pool whose threads could not all start does the work with fewer; with none, runs draw on the
// pulling thread.
TEST(WorkerPool, RunsOnWhateverThreadsItHas) {
    WorkerPool none(0);
    EXPECT_EQ(none.size(), 0u);
    const std::shared_ptr<const Format> csv = findFormat("csv")->make({});
    RunPlan plan;
    plan.count = plan.to = 50'000;
    generator::Run run(csv, Generator(4), plan, &none);
    EXPECT_EQ(pulled(run), oneByOne(*csv, Generator(4), plan));
}

}  // namespace
}  // namespace mimeon::generator
