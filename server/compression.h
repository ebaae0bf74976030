#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mimeon::server {

// A page file's bytes compressed once, when the page is read, at each format's highest level:
// gzip (RFC 1952, by zlib) and brotli (RFC 7932, by Google's encoder), Debian's libraries, loaded
// when the server first reads a page (as libz.so.1 and libbrotlienc.so.1) so that no other command
// maps them. std::nullopt where the library is missing or the bytes do not get smaller.
std::optional<std::string> gzipped(std::string_view bytes);
std::optional<std::string> brotlied(std::string_view bytes);

}  // namespace mimeon::server
