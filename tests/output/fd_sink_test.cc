#include "generator/output/fd_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "generator/output/output_file.h"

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

// A reader that goes away is the end of the run, not an error, on standard output and on a FIFO
// given as the output file alike.
TEST(FdSink, AReaderThatWentAwayIsOutputClosedForAPipeAndAFifoOutput) {
    std::signal(SIGPIPE, SIG_IGN);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);
    FdSink sink(pipe[1], "pipe");
    EXPECT_THROW(sink.write("x"), OutputClosed);
    ::close(pipe[1]);

    const auto fifo = std::filesystem::temp_directory_path() / ("mimeon-fifo-" + std::to_string(::getpid()));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        FileSink out(fifo.string());
        EXPECT_EQ(out.writingPath(), fifo.string());
        out.write("read");
        ::close(reader);
        EXPECT_THROW(out.write("gone"), OutputClosed);
    }
    std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace mimeon::generator
