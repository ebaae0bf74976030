#pragma once

#include <cstdint>

namespace mimeon::cli {

// Exit statuses of the command line.
inline constexpr int statusOk = 0;
inline constexpr int statusFailed = 1;  // a write error or another failure during the run
inline constexpr int statusUsage = 2;   // a bad option or value: nothing was written

// The generator's command line: argv[1] onwards are options. Gives the exit status.
int runCli(int argc, const char* const* argv);

// A seed from the operating system's random source.
std::uint64_t systemSeed();

}  // namespace mimeon::cli
