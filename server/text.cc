/*
 * Turns text of any bytes into well-formed UTF-8 and JSON string literals, and words into hex.
 * Text is first scanned for bad bytes; only if some turn up is it decoded and encoded again, so
 * good text is copied as it stands.
 */
#include "server/text.h"

#include "generator/escaping.h"
#include "generator/message_text.h"

namespace mimeon::server {

// Does not check `c`: surrogates or values past U+10FFFF must be kept out by the caller, as
// forEachCodePoint does. U+20AC gives e2 82 ac.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool isWellFormedUtf8(std::string_view text) {
    bool ok = true;
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;  // the common case
    if (i == text.size()) return true;
    // Starting at `i` cannot split a sequence, since only ASCII bytes were skipped.
    forEachCodePoint(text.substr(i), [&ok](char32_t c) { ok = ok && c != 0xfffd; });
    return ok;
}

std::string wellFormedUtf8(std::string_view text) {
    if (isWellFormedUtf8(text)) return std::string(text);
    std::string out;
    // Only a first guess: each bad byte grows to the three of U+FFFD.
    out.reserve(text.size());
    forEachCodePoint(text, [&out](char32_t c) { appendUtf8(out, c); });
    return out;
}

void appendJsonString(std::string& out, std::string_view text) {
    const generator::JsonEscaping json;
    out += '"';
    if (isWellFormedUtf8(text) && json.plain(text)) out.append(text);
    else out.append(json.inner(wellFormedUtf8(text), false));
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendJsonString(out, text);
    return out;
}

std::string hex16(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the last digit back, so 0xab gives fourteen zeros, then "ab".
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 15];
    return out;
}

}  // namespace mimeon::server
