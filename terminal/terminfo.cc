#include "terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#ifndef MIMEON_TERMINFO_DIRS
#define MIMEON_TERMINFO_DIRS "/etc/terminfo:/lib/terminfo:/usr/share/terminfo"
#endif

namespace mimeon {

namespace {

// The compiled form (term(5)): six little-endian 16-bit counts (the magic number, the sizes of the
// names, the booleans, the numbers, the string offsets and the string table), then those parts in
// that order, the numbers 16 bits wide (magic 0432) or 32 (01036), the numbers starting on an even
// byte. The standard capabilities stand at fixed places, in the order of term.h; what follows the
// standard part (the extended capabilities) is not needed.
constexpr int narrowNumbers = 0432;
constexpr int wideNumbers = 01036;
constexpr std::size_t headerSize = 12;
// The largest entry ncurses reads.
constexpr std::size_t largestEntry = 32768;

constexpr std::size_t backColorErase = 28;  // bce, among the booleans
constexpr std::size_t clrEol = 6;           // el, among the strings
constexpr std::size_t clrEos = 7;           // ed
constexpr std::size_t eraseChars = 37;      // ech
constexpr std::size_t repeatChar = 121;     // rep

std::optional<TerminalDescription> parse(std::string_view entry) {
    if (entry.size() < headerSize) return std::nullopt;
    auto count = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<std::uint8_t>(entry[at]) |
                                         static_cast<std::uint8_t>(entry[at + 1]) << 8);
    };
    const int magic = count(0);
    const int names = count(2), booleans = count(4), numbers = count(6), strings = count(8), table = count(10);
    if ((magic != narrowNumbers && magic != wideNumbers) || names < 0 || booleans < 0 || numbers < 0 ||
        strings < 0 || table < 0) {
        return std::nullopt;
    }
    std::size_t at = headerSize + static_cast<std::size_t>(names);
    const std::size_t booleansAt = at;
    at += static_cast<std::size_t>(booleans);
    at += at % 2;
    at += static_cast<std::size_t>(numbers) * (magic == wideNumbers ? 4 : 2);
    const std::size_t offsetsAt = at;
    const std::size_t tableAt = offsetsAt + 2 * static_cast<std::size_t>(strings);
    if (tableAt + static_cast<std::size_t>(table) > entry.size()) return std::nullopt;

    // True is 1; false, absent and cancelled are anything else.
    auto flag = [&](std::size_t index) {
        return index < static_cast<std::size_t>(booleans) && entry[booleansAt + index] == 1;
    };
    // Absent (-1) and cancelled (-2) strings have a negative offset.
    auto has = [&](std::size_t index) {
        if (index >= static_cast<std::size_t>(strings)) return false;
        const int offset = count(offsetsAt + 2 * index);
        if (offset < 0 || offset >= table) return false;
        const std::string_view rest = entry.substr(tableAt + static_cast<std::size_t>(offset),
                                                   static_cast<std::size_t>(table - offset));
        return rest.find('\0') != std::string_view::npos;
    };
    TerminalDescription description;
    description.erasesWithBackground = flag(backColorErase) && has(clrEol) && has(clrEos) && has(eraseChars);
    description.repeatsCharacters = has(repeatChar);
    return description;
}

// The entry of `term` in one directory: DIR/x/NAME, or DIR/78/NAME where file names ignore case.
std::optional<TerminalDescription> readFrom(std::string_view directory, std::string_view term) {
    if (directory.empty()) return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term.front());
    const std::string letter(1, term.front());
    const std::string hexName{hex[first >> 4], hex[first & 15]};
    for (const std::string& leaf : {letter, hexName}) {
        std::string path(directory);
        path += '/';
        path += leaf;
        path += '/';
        path += term;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::array<char, largestEntry> buffer;
        std::size_t size = 0;
        while (size < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + size, buffer.size() - size);
            if (got > 0) {
                size += static_cast<std::size_t>(got);
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        close(fd);
        if (auto description = parse(std::string_view(buffer.data(), size))) return description;
    }
    return std::nullopt;
}

// Each directory of a colon-separated list, until one has the entry.
std::optional<TerminalDescription> readFromList(std::string_view directories, std::string_view term) {
    while (true) {
        const std::size_t colon = directories.find(':');
        if (auto description = readFrom(directories.substr(0, colon), term)) return description;
        if (colon == std::string_view::npos) return std::nullopt;
        directories.remove_prefix(colon + 1);
    }
}

}  // namespace

TerminalDescription describeTerminal(const char* term) {
    if (term == nullptr) return {};
    const std::string_view name(term);
    // A name is a file name of its own, as ncurses takes it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return {};
    if (const char* own = secure_getenv("TERMINFO")) {
        if (auto description = readFrom(own, name)) return *description;
    }
    if (const char* home = secure_getenv("HOME"); home != nullptr && *home != '\0') {
        if (auto description = readFrom(std::string(home) + "/.terminfo", name)) return *description;
    }
    if (const char* list = secure_getenv("TERMINFO_DIRS")) {
        if (auto description = readFromList(list, name)) return *description;
    }
    return readFromList(MIMEON_TERMINFO_DIRS, name).value_or(TerminalDescription{});
}

}  // namespace mimeon
