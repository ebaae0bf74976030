#include "generator/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>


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

}  // namespace
}  // namespace mimeon::generator
