#pragma once

#include <cstdint>
#include <string_view>

namespace mimeon::generator {

// FNV-1a, 64 bits (offset basis 0xcbf29ce484222325, prime 0x100000001b3), of the bytes as given:
// what a name or a text seed stands for wherever one must become a number that stays put.
constexpr std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace mimeon::generator
