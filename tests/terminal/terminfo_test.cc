// The system's terminal descriptions decide what the renderer may use: erases under a colour
// where the terminal erases with the current background (bce), REP where it repeats characters;
// neither for the others, nor for types without a description. The entries are read as ncurses
// reads them: libtinfo is asked the same of every entry, in the same places.

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "terminal/terminfo.h"

// libtinfo keeps a copy of the directories it searched each time the environment names others, to
// the end of the process: not a leak of ours, under LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so"; }

namespace mimeon {
namespace {

namespace fs = std::filesystem;

TEST(Terminfo, DescribesWhatTheTerminalCanDo) {
    struct Case {
        const char* term;
        bool erases;
        bool repeats;
    };
    const Case cases[] = {
        {"xterm-256color", true, true}, {"xterm", true, true},     {"linux", true, false},
        {"rxvt-unicode", true, false},  {"vt100", false, false},   {"screen", false, false},
        {"tmux-256color", false, false}, {"dumb", false, false},   {"no-such-terminal", false, false},
        {"", false, false},             {nullptr, false, false},   {"../x/xterm", false, false},
        {".", false, false},
    };
    for (const Case& c : cases) {
        const TerminalDescription description = describeTerminal(c.term);
        EXPECT_EQ(description.erasesWithBackground, c.erases) << (c.term ? c.term : "no TERM");
        EXPECT_EQ(description.repeatsCharacters, c.repeats) << (c.term ? c.term : "no TERM");
    }
}

// What libtinfo says of `term`, in the environment of now.
TerminalDescription asLibtinfoSays(const std::string& term) {
    TerminalDescription description;
    int error = 0;
    if (setupterm(term.c_str(), -1, &error) != OK) return description;
    auto has = [](const char* name) {
        const char* value = tigetstr(name);
        return value != nullptr && value != reinterpret_cast<const char*>(-1);
    };
    description.erasesWithBackground = tigetflag("bce") > 0 && has("el") && has("ed") && has("ech");
    description.repeatsCharacters = has("rep");
    del_curterm(cur_term);
    return description;
}

void expectAsLibtinfo(const std::string& term) {
    const TerminalDescription ours = describeTerminal(term.c_str());
    const TerminalDescription theirs = asLibtinfoSays(term);
    EXPECT_EQ(ours.erasesWithBackground, theirs.erasesWithBackground) << term;
    EXPECT_EQ(ours.repeatsCharacters, theirs.repeatsCharacters) << term;
}

// Every entry the system has (both the 16-bit and the 32-bit form of numbers among them).
TEST(Terminfo, ReadsEverySystemEntryAsLibtinfoDoes) {
    std::set<std::string> names;
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code ignored;
        for (fs::recursive_directory_iterator it(dir, ignored), end; it != end; it.increment(ignored)) {
            if (it->is_regular_file() && it->path().parent_path().filename().string().size() <= 2) {
                names.insert(it->path().filename().string());
            }
        }
    }
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) expectAsLibtinfo(name);
}

// Entries of our own, compiled by tic into directories that the environment names.
class TerminfoPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/terminfo_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* name : {"TERMINFO", "TERMINFO_DIRS", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        fs::remove_all(root_);
    }
    // Compiles `source` into root/dir and gives that directory.
    std::string compile(const std::string& dir, const std::string& source) {
        const fs::path where = root_ / dir;
        fs::create_directories(where);
        const fs::path file = root_ / (dir + ".src");
        std::ofstream(file) << source;
        const std::string command = "tic -x -o '" + where.string() + "' '" + file.string() + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return where.string();
    }
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

constexpr const char* everything =
    "mimeon-probe|a probe, bce, el=\\E[K, ed=\\E[J, ech=\\E[%p1%dX, rep=%p1%c\\E[%p2%{1}%-%db,\n";
constexpr const char* nothing = "mimeon-probe|a probe, el=\\E[K,\n";

TEST_F(TerminfoPlaces, TheFirstPlaceThatHasTheEntryCounts) {
    const std::string own = compile("own", everything);
    const std::string listed = compile("listed", nothing);
    const std::string home = root_ / "home";
    compile("home/.terminfo", "mimeon-probe|a probe, bce, el=\\E[K, ed=\\E[J, ech=\\E[%p1%dX,\n");

    setenv("TERMINFO_DIRS", ("/nowhere::" + listed).c_str(), 1);
    expectAsLibtinfo("mimeon-probe");
    EXPECT_FALSE(describeTerminal("mimeon-probe").erasesWithBackground);
    setenv("HOME", home.c_str(), 1);
    expectAsLibtinfo("mimeon-probe");
    EXPECT_TRUE(describeTerminal("mimeon-probe").erasesWithBackground);
    EXPECT_FALSE(describeTerminal("mimeon-probe").repeatsCharacters);
    setenv("TERMINFO", own.c_str(), 1);
    expectAsLibtinfo("mimeon-probe");
    EXPECT_TRUE(describeTerminal("mimeon-probe").repeatsCharacters);
    // The system's entries still come after them.
    expectAsLibtinfo("xterm-256color");
}

TEST_F(TerminfoPlaces, CancelledCapabilitiesAreAbsent) {
    setenv("TERMINFO", compile("own", "mimeon-cancelled|without, ech@, rep@, use=xterm-256color,\n"
                                      "mimeon-kept|with, use=xterm-256color,\n").c_str(), 1);
    expectAsLibtinfo("mimeon-cancelled");
    EXPECT_FALSE(describeTerminal("mimeon-cancelled").erasesWithBackground);
    EXPECT_FALSE(describeTerminal("mimeon-cancelled").repeatsCharacters);
    expectAsLibtinfo("mimeon-kept");
    EXPECT_TRUE(describeTerminal("mimeon-kept").repeatsCharacters);
}

// A file that is no compiled entry (cut short, or not one at all) is passed over for the next place.
TEST_F(TerminfoPlaces, AFileThatIsNoEntryIsPassedOver) {
    const fs::path own = root_ / "own";
    fs::create_directories(own / "x");
    std::ifstream whole("/lib/terminfo/x/xterm-256color", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 200u);
    std::ofstream(own / "x" / "xterm-256color", std::ios::binary) << bytes.substr(0, 200);
    std::ofstream(own / "x" / "xterm") << "not a terminal description\n";
    setenv("TERMINFO", own.c_str(), 1);
    for (const char* term : {"xterm-256color", "xterm"}) {
        expectAsLibtinfo(term);
        EXPECT_TRUE(describeTerminal(term).repeatsCharacters) << term;
    }
}

// Where file names ignore case, entries stand under the first letter's code in hex.
TEST_F(TerminfoPlaces, EntriesUnderTheLettersCodeAreFound) {
    const std::string own = compile("own", everything);
    fs::create_directories(fs::path(own) / "6d");
    fs::rename(fs::path(own) / "m" / "mimeon-probe", fs::path(own) / "6d" / "mimeon-probe");
    setenv("TERMINFO", own.c_str(), 1);
    EXPECT_TRUE(describeTerminal("mimeon-probe").erasesWithBackground);
    EXPECT_TRUE(describeTerminal("mimeon-probe").repeatsCharacters);
}

}  // namespace
}  // namespace mimeon
