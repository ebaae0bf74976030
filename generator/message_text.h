#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mimeon::generator {

// The parts one after another: messages are built with this rather than chains of +.
inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text.append(part);
    return text;
}

// A value or a path as a message shows it: in quotes, with any byte that is not printable ASCII
// (a line break, an escape sequence) written as \xHH, so the message stays one harmless line.
inline std::string quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "'";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    out += '\'';
    return out;
}

}  // namespace mimeon::generator
