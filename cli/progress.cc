/*
 * Draws a status line that overwrites itself on a file descriptor. update may be called for every
 * block of output, since it returns early until the redraw interval has passed; clear wipes the
 * line so an error message can take its place. They share visible_, which keeps clear silent when
 * nothing is drawn.
 */
#include "cli/progress.h"

#include "cli/text.h"

#include <unistd.h>

#include <cstdio>

namespace mimeon::cli {

namespace {

constexpr auto redrawEvery = std::chrono::milliseconds(250);

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;  // the progress line is a courtesy; never an error of the run
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The unit is picked before rounding: 1500 gives "1.5k", but 999999 gives "1000.0k".
std::string scaled(double value) {
    char text[32];
    if (value >= 1e9) std::snprintf(text, sizeof text, "%.2fG", value / 1e9);
    else if (value >= 1e6) std::snprintf(text, sizeof text, "%.2fM", value / 1e6);
    else if (value >= 1e3) std::snprintf(text, sizeof text, "%.1fk", value / 1e3);
    else std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// Rounds to whole seconds first, so 59.6 prints as "1m00s"; from an hour up seconds are dropped,
// and 3725 prints as "1h02m".
std::string duration(double seconds) {
    const auto s = static_cast<std::uint64_t>(seconds + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%lluh%02llum", static_cast<unsigned long long>(s / 3600), static_cast<unsigned long long>(s / 60 % 60));
    else if (s >= 60) std::snprintf(text, sizeof text, "%llum%02llus", static_cast<unsigned long long>(s / 60), static_cast<unsigned long long>(s % 60));
    else std::snprintf(text, sizeof text, "%llus", static_cast<unsigned long long>(s));
    return text;
}

}  // namespace

ProgressLine::ProgressLine(int fd, std::uint64_t total) : fd_(fd), total_(total) {}

// For 500 of 2000 after 2 seconds the rate is 250, leaving 1500 / 250 = 6 seconds. The guards
// avoid dividing by zero and keep the unsigned total - done from wrapping.
std::string ProgressLine::text(std::uint64_t done, std::uint64_t total, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string line = cat({scaled(static_cast<double>(done)), " of ", scaled(static_cast<double>(total)), " records"});
    if (total > 0) {
        char percent[16];
        std::snprintf(percent, sizeof percent, " (%.0f%%)", 100.0 * static_cast<double>(done) / static_cast<double>(total));
        line += percent;
    }
    line.append(", ").append(scaled(rate)).append(" records/s");
    if (rate > 0 && done < total) line.append(", ").append(duration(static_cast<double>(total - done) / rate)).append(" left");
    return line;
}

void ProgressLine::update(std::uint64_t done) {
    const auto now = Clock::now();
    if (now - shown_ < redrawEvery) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // Erasing to the line's end after the text removes what a longer previous line left.
    writeAll(fd_, cat({"\r", text(done, total_, seconds), "\x1b[K"}));
    visible_ = true;
}

void ProgressLine::clear() {
    if (!visible_) return;
    writeAll(fd_, "\r\x1b[K");
    visible_ = false;
}

}  // namespace mimeon::cli
