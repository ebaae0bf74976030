#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace mimeon::generator {

// How one format writes texts: a whole value, or the parts of a value around a number (" Oak
// St." after the house number, "(206) " before the phone prefix) with any quoting placed so
// that the whole value is one field.
struct Escaping {
    virtual ~Escaping() = default;
    virtual std::string whole(std::string_view text) const = 0;
    // The bytes before and after a number that stands between `before` and `after`.
    virtual std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const = 0;
};

// RFC 4180: a field holding a comma, quote or line break is quoted, its quotes doubled.
struct CsvEscaping final : Escaping {
    static bool needsQuotes(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }
    static std::string doubled(std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        return out;
    }
    std::string whole(std::string_view text) const override {
        return needsQuotes(text) ? std::string("\"").append(doubled(text)).append("\"") : std::string(text);
    }
    std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const override {
        if (!needsQuotes(before) && !needsQuotes(after)) return {std::string(before), std::string(after)};
        return {std::string("\"").append(doubled(before)), doubled(after).append("\"")};
    }
};

// Tab-separated values: a tab, line break or backslash inside a value is written as \t, \n,
// \r or \\, the convention of PostgreSQL's text format and of most TSV readers.
struct TsvEscaping final : Escaping {
    std::string whole(std::string_view text) const override {
        std::string out;
        for (char c : text) {
            switch (c) {
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\\': out += "\\\\"; break;
                default: out += c;
            }
        }
        return out;
    }
    std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const override {
        return {whole(before), whole(after)};
    }
};

// Inside a JSON string: quote, backslash and control characters escaped (RFC 8259).
struct JsonEscaping final : Escaping {
    std::string whole(std::string_view text) const override {
        std::string out;
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
        return out;
    }
    std::pair<std::string, std::string> around(std::string_view before, std::string_view after) const override {
        return {whole(before), whole(after)};
    }
};

}  // namespace mimeon::generator
