#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mimeon::mask {

// The secret the masking is keyed by. Read from a key file of at least 32 random bytes, which
// only its owner may read (as ssh asks of a private key), and reduced with BLAKE2b to 32 bytes.
// The bytes are wiped (sodium_memzero) when the object goes, and never shown: no function gives
// them out but the keyed hash below.
class Key {
public:
    static constexpr std::size_t minimumFileBytes = 32;
    static constexpr std::size_t maximumFileBytes = 4096;
    static constexpr std::size_t bytes = 32;

    // Throws MaskError naming the file (missing, readable by group or others, too short).
    static Key fromFile(const std::string& path);
    // For tests: a key from given bytes (at least 32).
    static Key fromBytes(std::string_view secret);
    ~Key();
    Key(const Key& other);
    Key& operator=(const Key&) = delete;

    // Keyed BLAKE2b (libsodium's crypto_generichash) of `message`: 32 bytes.
    using Digest = std::array<unsigned char, 32>;
    Digest hash(std::string_view message) const;

private:
    friend class KeyedFunction;
    Key() = default;
    std::array<unsigned char, bytes> key_{};
};

// The keyed function of one declared key: SipHash-2-4 with a 128-bit output (libsodium's
// crypto_shorthash_siphashx24), a pseudorandom function made for short inputs, under two 128-bit
// keys derived from the key and the declared key's name with keyed BLAKE2b; the two outputs
// side by side are the 256-bit digest. So each declared key has keys of its own, and a value
// costs two short hashes (about 30 ns), where BLAKE2b would cost ten times that. Wiped when it goes.
class KeyedFunction {
public:
    KeyedFunction(const Key& key, std::string_view name);
    ~KeyedFunction();
    KeyedFunction(const KeyedFunction& other);
    KeyedFunction& operator=(const KeyedFunction&) = delete;
    Key::Digest operator()(std::string_view value) const;

private:
    std::array<unsigned char, 32> keys_{};  // two SipHash keys
};

// Writes a new key file of 64 random bytes (randombytes_buf) with mode 0600, refusing a path
// that exists (O_EXCL). Throws MaskError.
void writeNewKey(const std::string& path);

// libsodium initialised, once; throws MaskError if it cannot be.
void initSodium();

}  // namespace mimeon::mask
