#pragma once

#include <string>

namespace mimeon::mask {

// Why libsodium could not be loaded (it is loaded on first use); empty once it is.
const std::string& sodiumLoadFailure();

}  // namespace mimeon::mask
