#pragma once

#include <string>
#include <string_view>

namespace mimeon::generator {

// How one format writes a value's text. A value may be written in parts (the texts around a
// number: " Oak St." after the house number), so the escaping is split: whether the whole value
// is wrapped (CSV's quotes, decided on all of its text), each part's characters escaped, and
// the bytes that open and close a wrapped value.
struct Escaping {
    virtual ~Escaping() = default;
    virtual bool wraps(std::string_view text) const = 0;
    virtual std::string inner(std::string_view text, bool wrapped) const = 0;
    virtual std::string_view open() const { return {}; }
    virtual std::string_view close() const { return {}; }
    // Whether the text is written as it is (nothing to wrap or escape). Decided byte by byte, so
    // texts that are each written as they are stay so when joined.
    virtual bool plain(std::string_view text) const = 0;

    // A whole value, as one text.
    std::string whole(std::string_view text) const {
        const bool wrapped = wraps(text);
        std::string out(wrapped ? open() : std::string_view());
        out += inner(text, wrapped);
        if (wrapped) out += close();
        return out;
    }
};

// Whether `text` has none of the bytes a table marks, one lookup a byte.
struct ByteSet {
    bool has[256] = {};
    constexpr explicit ByteSet(std::string_view bytes) {
        for (char c : bytes) has[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool none(std::string_view text) const {
        bool found = false;
        for (char c : text) found |= has[static_cast<unsigned char>(c)];
        return !found;
    }
};

// RFC 4180: a field holding a comma, quote or line break is quoted, its quotes doubled.
struct CsvEscaping final : Escaping {
    bool wraps(std::string_view text) const override { return text.find_first_of(",\"\r\n") != std::string_view::npos; }
    bool plain(std::string_view text) const override {
        static constexpr ByteSet special(",\"\r\n");
        return special.none(text);
    }
    std::string inner(std::string_view text, bool wrapped) const override {
        if (!wrapped) return std::string(text);
        std::string out;
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        return out;
    }
    std::string_view open() const override { return "\""; }
    std::string_view close() const override { return "\""; }
};

// Tab-separated values: a tab, line break or backslash inside a value is written as \t, \n,
// \r or \\, the convention of PostgreSQL's text format and of most TSV readers.
struct TsvEscaping final : Escaping {
    bool wraps(std::string_view) const override { return false; }
    bool plain(std::string_view text) const override {
        static constexpr ByteSet special("\t\n\r\\");
        return special.none(text);
    }
    std::string inner(std::string_view text, bool) const override {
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
};

// Inside a JSON string: quote, backslash and control characters escaped (RFC 8259).
struct JsonEscaping final : Escaping {
    bool wraps(std::string_view) const override { return false; }
    bool plain(std::string_view text) const override {
        static constexpr ByteSet special(std::string_view("\"\\\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                                                          "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f", 34));
        return special.none(text);
    }
    std::string inner(std::string_view text, bool) const override {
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
};

// Inside a SQL string literal: a quote doubled, every other byte as it is (standard SQL, which
// PostgreSQL and SQLite both read so).
struct SqlEscaping final : Escaping {
    bool wraps(std::string_view) const override { return false; }
    bool plain(std::string_view text) const override { return text.find('\'') == std::string_view::npos; }
    std::string inner(std::string_view text, bool) const override {
        std::string out;
        for (char c : text) {
            if (c == '\'') out += '\'';
            out += c;
        }
        return out;
    }
};

// Every byte as it is: values that a reader takes apart by their lengths or a terminator that
// no value holds.
struct NoEscaping final : Escaping {
    bool wraps(std::string_view) const override { return false; }
    bool plain(std::string_view) const override { return true; }
    std::string inner(std::string_view text, bool) const override { return std::string(text); }
};

inline const CsvEscaping csvEscaping;
inline const TsvEscaping tsvEscaping;
inline const JsonEscaping jsonEscaping;
inline const SqlEscaping sqlEscaping;
inline const NoEscaping noEscaping;

}  // namespace mimeon::generator
