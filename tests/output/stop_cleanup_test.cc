/*
 * Tests the bookkeeping for a stop by signal: which files are deleted, and when the stop is put
 * off so that open work can be undone. Both are process-wide state held by scoped objects, so the
 * tests open and close scopes and check what is still in force after each.
 */
#include "generator/output/stop_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace mimeon::generator {
namespace {

namespace fs = std::filesystem;

TEST(StopCleanup, RemovesWhatIsRegisteredWhileItIsRegistered) {
    const fs::path dir = fs::temp_directory_path() / ("mimeon-stop-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string kept = (dir / "kept").string();
    const std::string removed = (dir / "removed").string();
    const std::string released = (dir / "released").string();
    for (const auto& path : {kept, removed, released}) std::ofstream(path) << "x";
    {
        RemoveOnStop first(removed);
        // Held in an optional so that its registration can end before that of first. Releasing it
        // leaves the file in place and merely takes it off the list.
        std::optional<RemoveOnStop> second(std::in_place, released);
        second.reset();
        removeStopTemporaries();
    }
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::exists(released));
    removeStopTemporaries();  // nothing registered any more
    EXPECT_TRUE(fs::exists(released));
    fs::remove_all(dir);
}

TEST(StopCleanup, AFirstStopIsDeferredOnlyWhileWorkInPlaceIsOpen) {
    EXPECT_FALSE(deferStop(SIGTERM));  // nothing to undo: the host ends the process now
    EXPECT_EQ(stopRequested(), 0);
    {
        DeferStop transaction;
        EXPECT_TRUE(deferStop(SIGUSR1));
        EXPECT_EQ(stopRequested(), SIGUSR1);
        EXPECT_FALSE(deferStop(SIGTERM));  // a second stop is not deferred
        EXPECT_EQ(stopRequested(), SIGUSR1);
        // end() hands over the noted signal and clears it, so a second call gives 0.
        EXPECT_EQ(transaction.end(), SIGUSR1);
        EXPECT_EQ(stopRequested(), 0);
        EXPECT_EQ(transaction.end(), 0);
    }
    {
        DeferStop outer;
        {
            // Closed without end(), so it does not consume the signal.
            DeferStop inner;
            EXPECT_TRUE(deferStop(SIGHUP));
        }
        EXPECT_EQ(stopRequested(), SIGHUP);  // still to be seen by the one left
        EXPECT_EQ(outer.end(), SIGHUP);
    }
    EXPECT_FALSE(deferStop(SIGTERM));
}

}  // namespace
}  // namespace mimeon::generator
