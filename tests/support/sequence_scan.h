#pragma once

// The erases (EL, ED, ECH) made under a colour in what was written to a terminal: a terminal that
// does not erase with the current background (no bce) fills those with its default colours, so
// it must be sent none; and the REPs, which a terminal without rep would show as junk.

#include <string>
#include <string_view>

namespace mimeon {

// Every EL, ED or ECH in `bytes` sent while an SGR other than a plain reset (CSI m, CSI 0 m) was in
// force, each as "[<parameters><final>" followed by a blank; empty when there is none.
inline std::string erasesUnderAColour(std::string_view bytes) {
    std::string found;
    bool coloured = false;  // the terminal starts in its default colours
    for (std::size_t at = 0; (at = bytes.find("\x1b[", at)) != std::string_view::npos;) {
        std::size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end >= bytes.size()) break;
        const std::string_view parameters = bytes.substr(at + 2, end - at - 2);
        if (bytes[end] == 'm') coloured = !(parameters.empty() || parameters == "0");
        if (coloured && (bytes[end] == 'K' || bytes[end] == 'J' || bytes[end] == 'X')) {
            found += std::string(bytes.substr(at + 1, end - at)) + " ";
        }
        at = end;
    }
    return found;
}

// How many REPs (CSI <count> b) `bytes` holds.
inline int repeatsIn(std::string_view bytes) {
    int count = 0;
    for (std::size_t at = 0; (at = bytes.find("\x1b[", at)) != std::string_view::npos;) {
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
        if (end < bytes.size() && end > at + 2 && bytes[end] == 'b') ++count;
        at = end;
    }
    return count;
}

}  // namespace mimeon
