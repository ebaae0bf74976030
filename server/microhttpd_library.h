#pragma once

#include <string>

namespace mimeon::server {

// Why libmicrohttpd could not be loaded (it is loaded when the server first starts), or an empty
// text.
std::string microhttpdFailure();

}  // namespace mimeon::server
