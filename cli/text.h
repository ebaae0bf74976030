#pragma once

#include <string>
#include <string_view>

#include "generator/message_text.h"

namespace mimeon::cli {

using generator::cat;

// One line of a subcommand's option list: `left` ("      --listen=ADDR:PORT") padded to 26
// columns (or two spaces after it if longer), then the help.
inline void appendOptionLine(std::string& text, std::string left, std::string_view help) {
    if (left.size() < 26) left.append(26 - left.size(), ' ');
    else left += "  ";
    text.append(left).append(help).append("\n");
}

}  // namespace mimeon::cli
