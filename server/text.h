#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/fnv1a.h"

// The texts an answer is written with: UTF-8 made well-formed, JSON strings, hex digits.

namespace mimeon::server {

// FNV-1a, 64 bits, of the bytes: what a text seed stands for, and the tag of a page's file.
using generator::fnv1a64;
// The 16 lower-case hex digits of a word, most significant first.
std::string hex16(std::uint64_t value);

// The Unicode code points of `text` read as UTF-8, each byte that is not part of a well-formed
// sequence (a stray continuation, a sequence cut short, an overlong form, a surrogate, past
// U+10FFFF) read as U+FFFD, the replacement character: what every echoed text is written as, so
// that an answer is well-formed UTF-8 whatever bytes a client sent.
template <typename Each>
void forEachCodePoint(std::string_view text, Each&& each);
// Whether `text` is well-formed UTF-8 already (U+FFFD itself counts as a byte that is not, which
// only makes the caller write it again the same).
bool isWellFormedUtf8(std::string_view text);
// `text` as well-formed UTF-8: the same code points, written back.
std::string wellFormedUtf8(std::string_view text);
// The UTF-8 bytes of code point `c` appended to `out`.
void appendUtf8(std::string& out, char32_t c);

// A JSON string literal of `text` (as well-formed UTF-8), quotes included; or appended to `out`.
std::string jsonString(std::string_view text);
void appendJsonString(std::string& out, std::string_view text);

template <typename Each>
void forEachCodePoint(std::string_view text, Each&& each) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        std::size_t length = b < 0x80                 ? 1
                             : b >= 0xc2 && b <= 0xdf ? 2
                             : b >= 0xe0 && b <= 0xef ? 3
                             : b >= 0xf0 && b <= 0xf4 ? 4
                                                      : 0;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1f : length == 3 ? b & 0x0f : b & 0x07;
        bool ok = length != 0 && static_cast<std::size_t>(end - p) >= length;
        for (std::size_t i = 1; ok && i < length; ++i) {
            ok = (p[i] & 0xc0) == 0x80;
            c = c << 6 | (p[i] & 0x3f);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (ok && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10ffff)) || (c >= 0xd800 && c <= 0xdfff)))
            ok = false;
        if (!ok) {
            each(char32_t{0xfffd});
            ++p;
            continue;
        }
        each(c);
        p += length;
    }
}

}  // namespace mimeon::server
