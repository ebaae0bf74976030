#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "generator/record.h"

namespace mimeon::generator {

// The domains of email addresses: only the ones reserved for examples (RFC 2606), so that no
// message sent to a generated address can reach a mailbox.
inline constexpr std::array<std::string_view, 3> emailDomains{"example.com", "example.net", "example.org"};

// The letters of a name for an address or a user name: ASCII letters in lower case, accented
// Latin letters folded to theirs ("José" to "jose", "Øster" to "oster", "Straße" to "strasse"),
// everything else left out (the apostrophe of "O'Brien", the spaces of "De La Cruz", hyphens,
// combining marks, other scripts). At most `limit` letters; "x" when none are left.
void appendNameLetters(std::string& out, std::string_view name, std::size_t limit);
// The same letters written at `at` (at most 62 of them, whatever the limit); returns the end.
char* writeNameLetters(char* at, std::string_view name, std::size_t limit);

// "bill.harris4821@example.net": the first name's letters (at most 24), a dot, the last name's
// (at most 30), the record's number and domain. Valid by RFC 5321 (a dot-atom of at most 59
// characters) and by the HTML form's email syntax.
void appendEmail(std::string& out, const Record& record);
// "bharris4821": the first name's first letter, the last name's letters (at most 20) and the
// number: at most 25 characters, each a lower-case letter or a digit, starting with a letter.
void appendUsername(std::string& out, const Record& record);
// "3f2c9a1e-5b7d-4c1a-9e8f-0a1b2c3d4e5f": the 128 bits in lower-case hex, version 4 layout.
void appendUuid(std::string& out, const Record& record);
// The same 36 bytes at `at`, from the UUID's high and low 64 bits; returns the end.
inline char* writeUuid(char* at, std::uint64_t high, std::uint64_t low);
void appendDecimal(std::string& out, std::uint64_t value);
// The id of a record: the card's is its record number; a data set's person's counts from 1
// (record k's id is k + 1).
void appendId(std::string& out, const Record& r);
void appendDecimal(std::string& out, std::int64_t value);

namespace uuid_text {

#if defined(__SSE2__) && defined(__x86_64__)
// The sixteen lower-case hex digits of a word, most significant first: the bytes in text order,
// each byte's two nibbles side by side, then '0' added, and 'a' - '0' - 10 more to those above 9.
inline __m128i hexDigits(std::uint64_t word) {
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(word)));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i nibbles = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), nibble), _mm_and_si128(bytes, nibble));
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}
#else
// The eight lower-case hex digits of a 32-bit word, most significant first, as the bytes of a
// 64-bit word in memory order: each nibble spread into a byte of its own, then '0' added, and
// 'a' - '0' - 10 more where the nibble is 10 or more.
inline std::uint64_t hexDigits(std::uint32_t word) {
    std::uint64_t x = word;
    x = ((x & 0xFFFF0000ULL) << 16) | (x & 0xFFFFULL);
    x = ((x & 0x0000FF000000FF00ULL) << 8) | (x & 0x000000FF000000FFULL);
    x = ((x & 0x00F000F000F000F0ULL) << 4) | (x & 0x000F000F000F000FULL);
    const std::uint64_t letters = ((x + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL;
    x += 0x3030303030303030ULL + letters * ('a' - '0' - 10);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}
#endif

}  // namespace uuid_text

inline char* writeUuid(char* at, std::uint64_t high, std::uint64_t low) {
#if defined(__SSE2__) && defined(__x86_64__)
    // Each word's sixteen digits stored where its last ones belong, then its first ones over
    // them one place on, and the dashes.
    const __m128i h = uuid_text::hexDigits(high);
    const __m128i l = uuid_text::hexDigits(low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 2), h);   // digits 12 to 15 at 14
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 20), l);  // digits 4 to 15 at 24
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), h);       // digits 0 to 7 at 0
    const auto h8 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(h, 8)));
    const auto l0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(l));
    std::memcpy(at + 9, &h8, 4);
    std::memcpy(at + 19, &l0, 4);
#else
    // The 32 digits in order, then cut 8-4-4-4-12.
    char digits[32];
    const std::uint64_t words[4] = {uuid_text::hexDigits(static_cast<std::uint32_t>(high >> 32)),
                                    uuid_text::hexDigits(static_cast<std::uint32_t>(high)),
                                    uuid_text::hexDigits(static_cast<std::uint32_t>(low >> 32)),
                                    uuid_text::hexDigits(static_cast<std::uint32_t>(low))};
    std::memcpy(digits, words, sizeof digits);
    std::memcpy(at, digits, 8);
    std::memcpy(at + 9, digits + 8, 4);
    std::memcpy(at + 14, digits + 12, 4);
    std::memcpy(at + 19, digits + 16, 4);
    std::memcpy(at + 24, digits + 20, 12);
#endif
    at[8] = '-';
    at[13] = '-';
    at[18] = '-';
    at[23] = '-';
    return at + 36;
}

}  // namespace mimeon::generator
