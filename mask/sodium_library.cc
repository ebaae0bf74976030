// The libsodium functions the masking calls, each with the name and type <sodium.h> gives it,
// forwarding to libsodium's own, which is loaded the first time one of them is called: the
// interactive program and the generator, which never mask, never map the library. Where it cannot
// be loaded, sodium_init() fails and initSodium() says why.
//
// A function the masking newly calls goes in the list below and gets its forwarder.

#include "mask/sodium_library.h"

#include <sodium.h>
#include <string.h>

#include "process/shared_library.h"

namespace {

constexpr const char* libraryName = "libsodium.so.23";

#define MIMEON_SODIUM_FUNCTIONS(X)   \
    X(sodium_init)                   \
    X(crypto_generichash)            \
    X(crypto_shorthash_siphashx24)   \
    X(randombytes_buf)               \
    X(sodium_memzero)

MIMEON_LIBRARY_FUNCTIONS(libraryName, MIMEON_SODIUM_FUNCTIONS)

}  // namespace

namespace mimeon::mask {

const std::string& sodiumLoadFailure() { return library().failure; }

}  // namespace mimeon::mask

extern "C" {

int sodium_init(void) {
    const Library& sodium = library();
    return sodium.loaded() ? sodium.sodium_init() : -1;
}

// The rest are called only after sodium_init() succeeded.
int crypto_generichash(unsigned char* out, size_t outlen, const unsigned char* in, unsigned long long inlen, const unsigned char* key,
                       size_t keylen) {
    return library().crypto_generichash(out, outlen, in, inlen, key, keylen);
}

int crypto_shorthash_siphashx24(unsigned char* out, const unsigned char* in, unsigned long long inlen, const unsigned char* k) {
    return library().crypto_shorthash_siphashx24(out, in, inlen, k);
}

void randombytes_buf(void* const buf, const size_t size) { library().randombytes_buf(buf, size); }

// Wiping must happen whatever: without the library (nothing was keyed then), glibc's own.
void sodium_memzero(void* const pnt, const size_t len) {
    const Library& sodium = library();
    if (sodium.loaded()) sodium.sodium_memzero(pnt, len);
    else explicit_bzero(pnt, len);
}

}  // extern "C"
