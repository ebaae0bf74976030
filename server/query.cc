/*
 * Holds small text and reply helpers for the server: percent-decoding in place, JSON error bodies,
 * and a 64-bit hash with its hex form.
 */
#include "server/query.h"

#include "generator/escaping.h"
#include "generator/message_text.h"

namespace mimeon::server {

std::size_t unescape(char* text) {
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    char* out = text;
    for (const char* in = text; *in;) {
        // The tests run left to right, so a "%" near the end stops at the terminator instead of
        // reading past it: "%41" becomes "A" (4 * 16 + 1 = 65), while a final "%4" is copied as it
        // stands.
        if (in[0] == '%' && in[1] && in[2] && hex(in[1]) >= 0 && hex(in[2]) >= 0 && (in[1] != '0' || in[2] != '0')) {
            *out++ = static_cast<char>(hex(in[1]) * 16 + hex(in[2]));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return static_cast<std::size_t>(out - text);
}

std::string jsonString(std::string_view text) {
    return generator::cat({"\"", generator::JsonEscaping{}.inner(text, false), "\""});
}

Reply badParameter(std::string_view parameter, std::string_view message) {
    Reply reply{400, "application/json", "", {}};
    reply.body = generator::cat({"{\"error\":", jsonString(message), ",\"parameter\":", jsonString(parameter), "}\n"});
    return reply;
}

Reply failure(unsigned status, std::string_view message) {
    return {status, "application/json", generator::cat({"{\"error\":", jsonString(message), "}\n"}), {}};
}

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        // Without the cast, a byte of 0x80 or more could be sign-extended and flip the upper bits
        // of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex16(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, four bits a step: 0x1f gives fourteen zeros and then "1f".
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 15];
    return out;
}

}  // namespace mimeon::server
