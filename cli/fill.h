#pragma once

namespace mimeon::cli {

// `mimeon fill SCHEMA [OPTION]...`: argv[0] is "fill". Gives the exit status.
int runFill(int argc, const char* const* argv);

}  // namespace mimeon::cli
