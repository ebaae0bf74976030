#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
char* writeUuid(char* at, std::uint64_t high, std::uint64_t low);
void appendDecimal(std::string& out, std::uint64_t value);
void appendDecimal(std::string& out, std::int64_t value);

}  // namespace mimeon::generator
