#pragma once

// <regex> of GCC 12 draws false -Wmaybe-uninitialized warnings from its own std::function members
// when built with the sanitizers; they are silenced for that header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
