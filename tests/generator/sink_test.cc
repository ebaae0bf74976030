#include "generator/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "generator/format.h"
#include "generator/run.h"

namespace mimeon::generator {
namespace {

TEST(FdSink, AFullDeviceIsAWriteErrorNamingTheCause) {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    FdSink sink(fd, "/dev/full");
    try {
        sink.write("some bytes");
        FAIL() << "no error";
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()), "/dev/full: No space left on device");
    }
    ::close(fd);
}

TEST(FdSink, AClosedPipeIsOutputClosed) {
    std::signal(SIGPIPE, SIG_IGN);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);
    FdSink sink(pipe[1], "pipe");
    EXPECT_THROW(sink.write("x"), OutputClosed);
    ::close(pipe[1]);
}

// Fails after a given number of writes; remembers how the run ended.
class FailingSink final : public Sink {
public:
    explicit FailingSink(int writesBeforeFailing) : left_(writesBeforeFailing) {}
    void write(std::string_view) override {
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
