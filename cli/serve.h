#pragma once

namespace mimeon::cli {

// `mimeon serve [OPTION]...`: argv[0] is "serve". Runs the HTTP server until SIGTERM or SIGINT;
// gives the exit status.
int runServe(int argc, const char* const* argv);

}  // namespace mimeon::cli
