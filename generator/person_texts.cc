/*
 * Turns a Record into the texts of its id, email address, user name and UUID, appending each to a
 * string the caller owns. Names pass through writeNameLetters(), which decodes UTF-8, folds
 * accented letters by a constant table and always yields at least one letter; the email address
 * and user name add the handle's digits after them. The functions share no changing state, so they
 * can be called in any order.
 */
#include "generator/person_texts.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace mimeon::generator {

namespace {

// Latin letters beyond ASCII and the letters they fold to, by code point range.
struct Fold {
    // Both ends are inclusive. One entry may cover both cases of a letter, since its replacement
    // is already in lower case.
    char32_t first;
    char32_t last;
    std::string_view letters;
};
// The ranges do not overlap, so their order does not affect the result. The gaps matter: 0xD7 and
// 0xF7, the multiplication and division signs, fold to nothing.
constexpr Fold folds[] = {
    {0xC0, 0xC5, "a"},     {0xC6, 0xC6, "ae"},    {0xC7, 0xC7, "c"},     {0xC8, 0xCB, "e"},     {0xCC, 0xCF, "i"},
    {0xD0, 0xD0, "d"},     {0xD1, 0xD1, "n"},     {0xD2, 0xD6, "o"},     {0xD8, 0xD8, "o"},     {0xD9, 0xDC, "u"},
    {0xDD, 0xDD, "y"},     {0xDE, 0xDE, "th"},    {0xDF, 0xDF, "ss"},    {0xE0, 0xE5, "a"},     {0xE6, 0xE6, "ae"},
    {0xE7, 0xE7, "c"},     {0xE8, 0xEB, "e"},     {0xEC, 0xEF, "i"},     {0xF0, 0xF0, "d"},     {0xF1, 0xF1, "n"},
    {0xF2, 0xF6, "o"},     {0xF8, 0xF8, "o"},     {0xF9, 0xFC, "u"},     {0xFD, 0xFD, "y"},     {0xFE, 0xFE, "th"},
    {0xFF, 0xFF, "y"},     {0x100, 0x105, "a"},   {0x106, 0x10D, "c"},   {0x10E, 0x111, "d"},   {0x112, 0x11B, "e"},
    {0x11C, 0x123, "g"},   {0x124, 0x127, "h"},   {0x128, 0x131, "i"},   {0x132, 0x133, "ij"},  {0x134, 0x135, "j"},
    {0x136, 0x138, "k"},   {0x139, 0x142, "l"},   {0x143, 0x14B, "n"},   {0x14C, 0x151, "o"},   {0x152, 0x153, "oe"},
    {0x154, 0x159, "r"},   {0x15A, 0x161, "s"},   {0x162, 0x167, "t"},   {0x168, 0x173, "u"},   {0x174, 0x175, "w"},
    {0x176, 0x178, "y"},   {0x179, 0x17E, "z"},   {0x17F, 0x17F, "s"},   {0x1A0, 0x1A1, "o"},   {0x1AF, 0x1B0, "u"},
    {0x1EA0, 0x1EB7, "a"}, {0x1EB8, 0x1EC7, "e"}, {0x1EC8, 0x1ECB, "i"}, {0x1ECC, 0x1EE3, "o"}, {0x1EE4, 0x1EF1, "u"},
    {0x1EF2, 0x1EF9, "y"},
};

std::string_view foldOf(char32_t c) {
    for (const Fold& f : folds) {
        if (c >= f.first && c <= f.last) return f.letters;
    }
    // An empty view makes the character vanish from the name.
    return {};
}

// The code point of the UTF-8 sequence at name[i], moving i past it; a byte that does not
// start a well-formed sequence is taken alone (and folds to nothing).
char32_t nextCodePoint(std::string_view name, std::size_t& i) {
    // Moves past the first byte before any check, so the caller's loop advances even on malformed
    // input.
    const auto lead = static_cast<unsigned char>(name[i++]);
    const std::size_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (more == 0 || i + more > name.size()) return 0xFFFD;
    // Keeps the payload bits of the first byte. For "é", bytes C3 A9: more is 1, C3 & 1F is 3, and
    // 3 << 6 | 29 gives E9, which folds to "e".
    char32_t c = lead & (0x3F >> more);
    for (std::size_t k = 0; k < more; ++k) {
        const auto next = static_cast<unsigned char>(name[i + k]);
        // Here i stands just after the first byte, so what follows is read again: an ASCII letter
        // after a broken sequence is kept.
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (next & 0x3F);
    }
    i += more;
    return c;
}

void appendNumber(std::string& out, std::int16_t value) {
    // The longest value, "-32768", takes six characters.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The number of an email address and a user name: the card's draw, or a data set's person's
// number (Record::personHandle).
void appendHandle(std::string& out, const Record& r) {
    if (r.fromCardTables) {
        appendNumber(out, r.handleNumber);
        return;
    }
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, r.personHandle).ptr);
}

}  // namespace

void appendId(std::string& out, const Record& r) {
    if (r.fromCardTables) {
        appendDecimal(out, r.number);
    } else if (r.number == std::numeric_limits<std::uint64_t>::max()) {
        out += "18446744073709551616";  // record 2^64 - 1's id, one past what 64 bits hold
    } else {
        // Record 0 has id 1. The branch above keeps this sum from wrapping to 0.
        appendDecimal(out, r.number + 1);
    }
}

void appendNameLetters(std::string& out, std::string_view name, std::size_t limit) {
    // Built in place and appended once.
    char letters[64];
    out.append(letters, writeNameLetters(letters, name, limit));
}

char* writeNameLetters(char* letters, std::string_view name, std::size_t limit) {
    // No folded letter is longer than two.
    limit = std::min(limit, std::size_t{62});
    std::size_t n = 0;
    for (std::size_t i = 0; i < name.size() && n < limit;) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
            const char lower = static_cast<char>(c | 0x20);
            // The byte is stored in any case, but n moves on only for a letter, so the next one
            // overwrites the rest: in "O'Brien" the "b" replaces the apostrophe.
            letters[n] = lower;
            n += lower >= 'a' && lower <= 'z';
            continue;
        }
        const std::string_view folded = foldOf(nextCodePoint(name, i));
        // The limit can cut a two-letter fold: with limit 1, "Æ" gives "a".
        for (std::size_t j = 0; j < folded.size() && n < limit; ++j) letters[n++] = folded[j];
    }
    // Also reached with a limit of 0, so the result is never empty.
    if (n == 0) letters[n++] = 'x';
    return letters + n;
}

void appendEmail(std::string& out, const Record& r) {
    // Each name gives at least one letter, so the dot never starts the address or stands next to
    // another dot.
    appendNameLetters(out, r.firstName, 24);
    out += '.';
    appendNameLetters(out, r.lastName, 30);
    appendHandle(out, r);
    out += '@';
    out += emailDomains[static_cast<std::size_t>(r.emailDomain)];
}

void appendUsername(std::string& out, const Record& r) {
    appendNameLetters(out, r.firstName, 1);
    appendNameLetters(out, r.lastName, 20);
    appendHandle(out, r);
}

void appendUuid(std::string& out, const Record& r) {
    char text[36];
    // Exactly 36 bytes are written with no terminator, hence the explicit length below.
    writeUuid(text, r.uuidHigh, r.uuidLow);
    out.append(text, sizeof text);
}

void appendDecimal(std::string& out, std::uint64_t value) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendDecimal(std::string& out, std::int64_t value) {
    // Enough for the lowest value: a sign and 19 digits.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace mimeon::generator
