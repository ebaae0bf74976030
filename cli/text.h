/*
 * Gives the command line's code the generator's `cat` under its own namespace, and a greedy line
 * filler for lists of words.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/message_text.h"

namespace mimeon::cli {

using generator::cat;

// `words` after `lead`, broken into lines of at most 80 columns, later lines indented by `indent`.
inline std::string wrapped(std::string_view lead, const std::vector<std::string_view>& words, std::string_view separator,
                           std::size_t indent) {
    std::string text(lead);
    std::size_t column = text.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view sep = i + 1 < words.size() ? separator : "";
        // A word counts with its separator: at column 75, five letters and a comma make 81 and
        // move down. At or before the indent no break is made, so an overlong word just overruns.
        if (column + words[i].size() + sep.size() > 80 && column > indent) {
            while (!text.empty() && text.back() == ' ') text.pop_back();
            text.append("\n").append(indent, ' ');
            column = indent;
        }
        text.append(words[i]).append(sep);
        column += words[i].size() + sep.size();
    }
    return text.append("\n");
}

}  // namespace mimeon::cli
