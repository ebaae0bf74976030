#pragma once

namespace mimeon::cli {

// `mimeon mask [OPTION]... [INPUT]`: argv[0] is "mask". Gives the exit status.
int runMask(int argc, const char* const* argv);

}  // namespace mimeon::cli
