/*
 * Checks that when a sink's write throws, runPlan lets the error through, calls abandon() and does
 * not call finish(), with one thread and with four.
 */
#include "generator/sink.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/format.h"
#include "generator/run.h"

namespace mimeon::generator {
namespace {

// Fails after a given number of writes; remembers how the run ended.
class FailingSink final : public Sink {
public:
    explicit FailingSink(int writesBeforeFailing) : left_(writesBeforeFailing) {}
    void write(std::string_view) override {
        // The count is tested before it drops, so 0 fails the first write and 3 lets three through
        // and fails the fourth.
        if (left_-- == 0) throw WriteError("test: failed");
    }
    void finish() override { finished = true; }
    void abandon() noexcept override { abandoned = true; }
    bool finished = false;
    bool abandoned = false;

private:
    int left_;
};

TEST(RunPlan, AFailedWriteAbandonsTheOutputOnAnyThreadCount) {
    const Generator generator(1);
    const auto format = findFormat("csv")->make({});
    for (const unsigned threads : {1U, 4U}) {
        for (const int writes : {0, 1, 3}) {
            FailingSink sink(writes);
            RunPlan plan;
            // The run must produce at least four writes, or the case that lets three through would
            // not throw.
            plan.count = plan.to = 200'000;
            plan.threads = threads;
            EXPECT_THROW(runPlan(generator, *format, sink, plan), WriteError);
            EXPECT_TRUE(sink.abandoned);
            EXPECT_FALSE(sink.finished);
        }
    }
}

}  // namespace
}  // namespace mimeon::generator
