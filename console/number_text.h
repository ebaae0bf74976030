#pragma once

// The two conversions between numbers and their text: a reply's text to its number, and a number
// to the text the console prints for it.

#include <string>
#include <string_view>

namespace mimeon {

// The conversion value of a reply: what the text at its start says as a number, held with a
// 64-bit significand in the range of the x87 extended format. Never fails; ignores whatever
// follows the number.
long double parseNumber(std::string_view text);

// A number as the console prints it: a sign place (blank or '-'), at most 7 significant digits,
// plain or with an exponent, and a trailing blank. Error 6 for an infinity or a NaN.
std::string formatNumber(float value);

}  // namespace mimeon
