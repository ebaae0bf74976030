/*
 * Compresses a block of bytes in memory as gzip or as brotli, through zlib and the brotli encoder,
 * whose functions are reached through tables of the loaded libraries. Both functions go the same
 * way: check that the library is loaded, size a buffer for the worst case, compress in one call,
 * then cut the buffer to the length written.
 */
#include "server/compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include "process/shared_library.h"

namespace mimeon::server {

namespace {

namespace zlib {
// deflateInit2_ is the function behind zlib's deflateInit2 macro, so the call below passes the
// version and the struct size itself.
#define MIMEON_ZLIB_FUNCTIONS(X) X(deflateInit2_) X(deflate) X(deflateEnd) X(deflateBound)
MIMEON_LIBRARY_FUNCTIONS("libz.so.1", MIMEON_ZLIB_FUNCTIONS)
}  // namespace zlib

namespace brotli {
#define MIMEON_BROTLI_FUNCTIONS(X) X(BrotliEncoderCompress) X(BrotliEncoderMaxCompressedSize)
MIMEON_LIBRARY_FUNCTIONS("libbrotlienc.so.1", MIMEON_BROTLI_FUNCTIONS)
}  // namespace brotli

}  // namespace

std::optional<std::string> gzipped(std::string_view bytes) {
    const auto& z = zlib::library();
    if (!z.loaded()) return std::nullopt;
    z_stream stream{};
    // Window bits 15 + 16: a gzip header and trailer around the deflate stream.
    if (z.deflateInit2_(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                        static_cast<int>(sizeof(z_stream))) != Z_OK) {
        return std::nullopt;
    }
    std::string out(z.deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call must finish the stream: Z_FINISH gives Z_STREAM_END only when all the output
    // fitted.
    const int result = z.deflate(&stream, Z_FINISH);
    const std::size_t size = stream.total_out;
    z.deflateEnd(&stream);
    // Empty input ends here too, since a gzip header and trailer alone are longer than nothing.
    if (result != Z_STREAM_END || size >= bytes.size()) return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::string> brotlied(std::string_view bytes) {
    const auto& b = brotli::library();
    if (!b.loaded()) return std::nullopt;
    // The encoder reads size as the room in the buffer and overwrites it with the length written.
    std::size_t size = b.BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) return std::nullopt;
    std::string out(size, '\0');
    if (!b.BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                 reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                 reinterpret_cast<std::uint8_t*>(out.data())) ||
        size >= bytes.size()) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

}  // namespace mimeon::server
