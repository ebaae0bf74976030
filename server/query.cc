/*
 * Turns a request's raw target into a path and parameters. The checks on the leading '/' and on
 * raw bytes run first, then the text is cut at '?', '&' and '=', and only then is each piece
 * decoded, so an encoded %26 or %3D stays data inside its name or value. One bad piece gives up
 * the whole target.
 */
#include "server/query.h"

namespace mimeon::server {

namespace {

int hexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// `text` with %HH decoded (and '+' a space in a query); std::nullopt for a '%' without two hex
// digits, and for %00 in a path.
std::optional<std::string> decoded(std::string_view text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && query) {
            out += ' ';
        } else if (c == '%') {
            // Keeps text[i + 2] in range: for "%4", i + 2 is 2 and so is the size.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            if (high == 0 && low == 0) {
                if (!query) return std::nullopt;
                // The escape's own three characters, so %00 and %2500 give the same text.
                out += "%00";
            } else {
                out += static_cast<char>(high * 16 + low);
            }
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<Target> parseTarget(std::string_view target, std::string& why) {
    if (!target.starts_with("/")) {
        why = "the request's target is not a path beginning with /";
        return std::nullopt;
    }
    for (char c : target) {
        // Unsigned, or bytes from 0x80 up could compare as negative and be refused as control
        // bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            why = "the request's target holds a control byte or a space";
            return std::nullopt;
        }
    }
    const std::size_t mark = target.find('?');
    Target out;
    const auto path = decoded(target.substr(0, mark), false);
    if (!path) {
        why = "the request's path holds a '%' that is not %HH of a byte other than 0";
        return std::nullopt;
    }
    out.path = *path;
    std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // "a=1&&b=2" gives two parameters, but "=1" is kept, with an empty name.
        if (piece.empty()) continue;
        // Only the first '=' divides: "a=b=c" is `a` with the value "b=c".
        const std::size_t equals = piece.find('=');
        const auto name = decoded(piece.substr(0, equals), true);
        // An empty string stands in for a missing value, so that std::nullopt here means only a
        // bad escape; the push below restores the difference.
        const auto value = equals == std::string_view::npos ? std::optional<std::string>(std::string())
                                                            : decoded(piece.substr(equals + 1), true);
        if (!name || !value) {
            why = "the request's query holds a '%' that is not %HH of a byte";
            return std::nullopt;
        }
        out.query.push_back({*name, equals == std::string_view::npos ? std::nullopt : std::optional<std::string>(*value)});
    }
    return out;
}

}  // namespace mimeon::server
