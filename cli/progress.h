#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mimeon::cli {

// One line on a terminal's standard error: records done, rate and time left, redrawn a few
// times a second and cleared at the end.
class ProgressLine {
public:
    ProgressLine(int fd, std::uint64_t total);
    ~ProgressLine() { clear(); }
    void update(std::uint64_t done);
    void clear();

    // The text shown for `done` of `total` after `seconds`.
    static std::string text(std::uint64_t done, std::uint64_t total, double seconds);

private:
    using Clock = std::chrono::steady_clock;
    int fd_;
    std::uint64_t total_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point shown_ = started_;
    bool visible_ = false;
};

}  // namespace mimeon::cli
