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

// The keyed function of one declared key: BLAKE2b keyed by the key, over the declared key's name
// (its length first, so no two names and values run together) and then the value. The state after
// the name is kept, so each value costs only its own part. Wiped when it goes.
class KeyedFunction {
public:
    KeyedFunction(const Key& key, std::string_view name);
    ~KeyedFunction();
    KeyedFunction(const KeyedFunction& other);
    KeyedFunction& operator=(const KeyedFunction&) = delete;
    Key::Digest operator()(std::string_view value) const;

private:
    alignas(64) unsigned char state_[512];
};

// Writes a new key file of 64 random bytes (randombytes_buf) with mode 0600, refusing a path
// that exists (O_EXCL). Throws MaskError.
void writeNewKey(const std::string& path);

// libsodium initialised, once; throws MaskError if it cannot be.
void initSodium();

}  // namespace mimeon::mask
