/*
 * Turns key files into keys, makes new key files, and computes the digests taken under those keys.
 * A secret of any accepted length is hashed with BLAKE2b into the 32 bytes of a Key, and a
 * KeyedFunction hashes a label under that Key into two SipHash keys, after which it no longer
 * needs the Key. The factories of Key and writeNewKey initialise libsodium themselves; the other
 * functions rely on that having happened. Failures leave as a MaskError, and buffers that held
 * secret bytes are wiped first.
 */
#include "mask/key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mask/error.h"
#include "mask/sodium_library.h"

namespace mimeon::mask {

namespace {

std::string quotedPath(const std::string& path) { return "'" + path + "'"; }

// `error` is an errno value, or 0 when `what` says it all. It is passed in because the clean-up
// before this call may change errno.
[[noreturn]] void failOn(const std::string& path, const char* what, int error) {
    throw MaskError("key file " + quotedPath(path) + ": " + what + (error ? std::string(": ") + std::strerror(error) : ""));
}

}  // namespace

void initSodium() {
    // sodium_init gives 1 when it has run before, so repeated calls pass; only a negative result
    // is a failure.
    if (sodium_init() < 0) {
        const std::string& why = sodiumLoadFailure();
        throw MaskError(why.empty() ? std::string("libsodium could not be initialised") : "cannot load libsodium: " + why);
    }
}

Key Key::fromBytes(std::string_view secret) {
    initSodium();
    if (secret.size() < minimumFileBytes) throw MaskError("a key needs at least 32 bytes");
    Key key;
    // Unkeyed BLAKE2b (null key, length 0): a secret of any length comes down to 32 bytes.
    crypto_generichash(key.key_.data(), key.key_.size(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       nullptr, 0);
    return key;
}

Key Key::fromFile(const std::string& path) {
    initSodium();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) failOn(path, "cannot open it", errno);
    struct stat st {};
    // Asked of the open descriptor, not the path, so the checks below concern the very file that
    // is read.
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        failOn(path, "cannot read it", error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        failOn(path, "not a regular file", 0);
    }
    // Any bit for group or others refuses the file: 0640 & 077 is 040, while 0600 gives 0.
    if ((st.st_mode & 077) != 0) {
        ::close(fd);
        failOn(path, "readable or writable by group or others; chmod 600 it", 0);
    }
    // One byte over the limit, so a file that is too long shows as 4097 bytes read without being
    // read to its end.
    unsigned char buffer[maximumFileBytes + 1];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            sodium_memzero(buffer, sizeof buffer);
            ::close(fd);
            failOn(path, "cannot read it", error);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < minimumFileBytes || got > maximumFileBytes) {
        sodium_memzero(buffer, sizeof buffer);
        failOn(path, got < minimumFileBytes ? "holds fewer than 32 bytes; make one with mimeon mask --new-key FILE"
                                            : "holds more than 4096 bytes; is it a key file?",
               0);
    }
    Key key;
    crypto_generichash(key.key_.data(), key.key_.size(), buffer, got, nullptr, 0);
    sodium_memzero(buffer, sizeof buffer);
    return key;
}

Key::~Key() { sodium_memzero(key_.data(), key_.size()); }

// Each copy wipes its own bytes in its own destructor.
Key::Key(const Key& other) : key_(other.key_) {}

Key::Digest Key::hash(std::string_view message) const {
    Digest out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(message.data()), message.size(), key_.data(),
                       key_.size());
    return out;
}

KeyedFunction::KeyedFunction(const Key& key, std::string_view name) {
    // The label goes into the derivation: another text here would change the keys, and with them
    // every digest.
    const std::string label = "mimeon mask siphash keys " + std::string(name);
    crypto_generichash(keys_.data(), keys_.size(), reinterpret_cast<const unsigned char*>(label.data()), label.size(), key.key_.data(),
                       key.key_.size());
}

KeyedFunction::KeyedFunction(const KeyedFunction& other) : keys_(other.keys_) {}

KeyedFunction::~KeyedFunction() { sodium_memzero(keys_.data(), keys_.size()); }

Key::Digest KeyedFunction::operator()(std::string_view value) const {
    static_assert(crypto_shorthash_siphashx24_BYTES == 16 && crypto_shorthash_siphashx24_KEYBYTES == 16);
    Key::Digest out{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    // Key bytes 0 to 15 give digest bytes 0 to 15; the next line does the same with bytes 16 to
    // 31.
    crypto_shorthash_siphashx24(out.data(), bytes, value.size(), keys_.data());
    crypto_shorthash_siphashx24(out.data() + 16, bytes, value.size(), keys_.data() + 16);
    return out;
}

void writeNewKey(const std::string& path) {
    initSodium();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) failOn(path, errno == EEXIST ? "already exists; a key is never overwritten" : "cannot create it", errno == EEXIST ? 0 : errno);
    // The mode asked for may be narrowed by the umask, never widened; made exact all the same.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        failOn(path, "cannot set its mode", error);
    }
    // 64 bytes lie within the 32 to 4096 that fromFile accepts.
    unsigned char secret[64];
    randombytes_buf(secret, sizeof secret);
    std::size_t done = 0;
    while (done < sizeof secret) {
        const ssize_t n = ::write(fd, secret + done, sizeof secret - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            // The partial file is removed as well, or O_EXCL would refuse the next attempt at this
            // path.
            sodium_memzero(secret, sizeof secret);
            ::close(fd);
            ::unlink(path.c_str());
            failOn(path, "cannot write it", error);
        }
        done += static_cast<std::size_t>(n);
    }
    sodium_memzero(secret, sizeof secret);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        failOn(path, "cannot write it", error);
    }
}

}  // namespace mimeon::mask
