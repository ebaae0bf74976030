/*
 * Checks FileSink by what is on disk before and after finish() or abandon(), not by its internals.
 * Each test gets an empty directory of its own, so a listing of it reveals leftover temporary
 * files. Ordinary paths must keep their old content until finish() and get it back untouched after
 * abandon(); links and devices must survive being written through. One test changes the umask,
 * which belongs to the whole process, and restores it before its checks.
 */
#include "generator/output/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mimeon::generator {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test programs running at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() /
               ("mimeon-output-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "people.csv").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A missing file also reads as an empty string, so a test for absence has to use fs::exists or
    // files().
    static std::string bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The order is unspecified, so compare whole lists only when at most one entry is expected.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }
    // Follows symbolic links, and keeps the permission, set-id and sticky bits without the file
    // type.
    static unsigned mode(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(OutputFileTest, TheOldFileStaysUntilTheEndThenTheNewOneTakesItsPlaceAndMode) {
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the sink opens.
    std::ofstream(path_) << "old\n";
    chmod(path_.c_str(), 0640);
    FileSink out(path_);
    // A rename can replace a file in one step only within one file system, which the same
    // directory ensures.
    EXPECT_EQ(fs::path(out.writingPath()).parent_path(), dir_);
    out.write("new ");
    out.write(std::string(100'000, 'x'));
    EXPECT_EQ(bytes(path_), "old\n");
    out.finish();
    EXPECT_EQ(bytes(path_), "new " + std::string(100'000, 'x'));
    EXPECT_EQ(mode(path_), 0640u);
    EXPECT_EQ(files(), std::vector<std::string>{"people.csv"});
}

// The umask is the process's: an output that changed it even for a moment would give the files
// that another thread creates meanwhile the wrong mode.
TEST_F(OutputFileTest, ANewFileGetsTheModeTheUmaskGivesAndTheUmaskIsLeftAlone) {
    // With this mask a file asked for with 0666 gets 0640, the mode both threads' files are
    // checked for.
    const mode_t mask = umask(027);
    std::atomic<bool> done{false};
    std::atomic<int> created{0};
    std::atomic<int> wrong{0};
    std::thread other([&] {
        const std::string probe = (dir_ / "probe").string();
        while (!done.load()) {
            // O_EXCL makes sure the probe is newly created, as the umask has no effect on the mode
            // of an existing file.
            const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0) continue;
            struct stat st {};
            fstat(fd, &st);
            if ((st.st_mode & 07777) != 0640) ++wrong;
            ++created;
            ::close(fd);
            ::unlink(probe.c_str());
        }
    });
    // Goes on past 3000 rounds until the other thread has made 100 probes; otherwise a slow start
    // of that thread could let the test pass having compared nothing.
    for (int i = 0; i < 3000 || created.load() < 100; ++i) {
        FileSink out(path_);
        out.write("a\n");
        out.abandon();
    }
    // The thread has to end before the old mask comes back, or its last probes could get another
    // mode and count as wrong.
    done = true;
    other.join();
    {
        // Earlier rounds were all abandoned, so no file exists here and the mode comes from the
        // umask, not from a predecessor.
        FileSink out(path_);
        out.write("a\n");
        out.finish();
    }
    umask(mask);
    EXPECT_EQ(mode(path_), 0640u);
    EXPECT_EQ(wrong.load(), 0) << "of " << created.load();
}

TEST_F(OutputFileTest, AbandonedTheOldFileIsAsItWasAndTheTemporaryIsGone) {
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "old file" : "no file");
        fs::remove(path_);
        if (existed) std::ofstream(path_) << "old\n";
        {
            FileSink out(path_);
            out.write("half of it");
            out.abandon();
            out.abandon();  // twice, as a failed finish and the destructor may
        }
        EXPECT_EQ(fs::exists(path_), existed);
        if (existed) {
            EXPECT_EQ(bytes(path_), "old\n");
        }
        EXPECT_EQ(files().size(), existed ? 1u : 0u);
    }
}

// Creation, writing and finishing all sit in one try block, so the test fixes the message but not
// the step that reports it. The final check shows that no failure left a file in the directory.
TEST_F(OutputFileTest, FailuresNameThePathAndTheCause) {
    struct Case {
        std::string name;
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases{
        {"missing directory", (dir_ / "nosuch" / "people.csv").string(),
         "cannot create '" + (dir_ / "nosuch" / "people.csv").string() + "': No such file or directory"},
        {"a directory", dir_.string(), "cannot write '" + dir_.string() + "': Is a directory"},
        {"full device", "/dev/full", "cannot write '/dev/full': No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FileSink out(c.path);
            out.write(std::string(1 << 16, 'x'));
            out.finish();
            ADD_FAILURE() << "no error";
        } catch (const OutputError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(OutputFileTest, WritingThroughASymbolicLinkReplacesTheFileItPointsTo) {
    // The target lives in another directory than the link, so a file put in the link's place would
    // be noticed.
    fs::create_directory(dir_ / "real");
    const std::string real = (dir_ / "real" / "people.csv").string();
    std::ofstream(real) << "old\n";
    fs::create_symlink(real, path_);
    FileSink out(path_);
    out.write("new\n");
    out.finish();
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(bytes(real), "new\n");
    EXPECT_EQ(fs::directory_iterator(dir_ / "real")->path().filename(), "people.csv");
}

TEST_F(OutputFileTest, ADanglingSymbolicLinkIsKeptAndTheFileItNamesWritten) {
    fs::create_directory(dir_ / "real");
    // Taken relative to the working directory instead, this target would put the file somewhere
    // else and the last check would read nothing.
    fs::create_symlink("real/people.csv", path_);  // relative to the link's directory
    FileSink out(path_);
    out.write("new\n");
    out.finish();
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(bytes((dir_ / "real" / "people.csv").string()), "new\n");
}

// Replacing the path by a new file would turn the device into a regular file, given enough rights;
// the final S_ISCHR check rules that out.
TEST_F(OutputFileTest, ADeviceIsWrittenDirectlyNotReplaced) {
    FileSink out("/dev/null");
    EXPECT_EQ(out.writingPath(), "/dev/null");
    out.write("gone");
    out.finish();
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace mimeon::generator
