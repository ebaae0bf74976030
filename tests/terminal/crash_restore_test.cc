// The terminal host brought down by a crash (tests/terminal/crashing_host.cc) on a real
// pseudo-terminal: the crash handlers put the modes back and send the leave sequence, a stack
// overflow included, and the process still dies as it would have.

#include <gtest/gtest.h>

#include <string>

#include "terminal/renderer.h"
#include "tests/support/pty_session.h"
#include "tests/support/vterm_screen.h"

namespace mimeon {
namespace {

class Crash : public testing::TestWithParam<const char*> {};

TEST_P(Crash, RestoresTheTerminalAndDies) {
    SessionOptions options;
    options.argv = {MIMEON_CRASHING_HOST, GetParam()};
    PtySession session(options);
    ASSERT_TRUE(session.waitFor([](const VtermScreen& screen) { return screen.rowText(1).starts_with("READY"); }))
        << session.screen().screenText();
    session.send("\r");
    const auto status = session.waitExit();
    ASSERT_TRUE(status.has_value()) << "did not end";
    // By its signal, or however a sanitizer that reported it ends the process; never as a success.
    EXPECT_TRUE(status->signaled() || status->code() != 0) << status->describe();
    EXPECT_EQ(modeDifferences(session.modesAtStart(), session.modes()), "");
    EXPECT_NE(session.output().rfind(Renderer::leaveSequence()), std::string::npos) << "no leave sequence";
}

INSTANTIATE_TEST_SUITE_P(Kinds, Crash, testing::Values("stack-overflow", "abort", "uncaught-exception"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace mimeon
