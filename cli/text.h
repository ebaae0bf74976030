#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mimeon::cli {

// The parts one after another: messages are built with this rather than chains of +.
inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text.append(part);
    return text;
}

}  // namespace mimeon::cli
