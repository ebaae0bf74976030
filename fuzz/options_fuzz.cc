// The command-line parser on arbitrary arguments (the bytes split at NUL into argv): it must
// never crash, every mistake has a one-line message, and what it accepts is in range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "generator/bind.h"
#include "generator/fields.h"
#include "generator/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\0') {
            words.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<const char*> arguments;
    for (const std::string& word : words) arguments.push_back(word.c_str());

    const mimeon::cli::Parsed parsed = mimeon::cli::parseOptions(arguments);
    if (!parsed.error.empty()) {
        if (parsed.error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    const mimeon::generator::RunRequest& o = parsed.options.request;
    if (o.shardIndex < 1 || o.shardIndex > o.shardCount) __builtin_trap();
    if (o.chosenFields().empty() || o.chosenFields().size() > mimeon::generator::fieldTable().size()) __builtin_trap();
    if (o.threads > 1024) __builtin_trap();
    // Whatever binding says is one line too, about an option the parser knows.
    const mimeon::generator::Problem problem = mimeon::generator::bind(o).problem;
    if (problem.message.find('\n') != std::string::npos) __builtin_trap();
    if (problem && !mimeon::generator::findRequestOption(problem.option)) __builtin_trap();

    // Plain decimal digits read as the C library reads them.
    const std::string word(reinterpret_cast<const char*>(data), size);
    if (!word.empty() && word.size() <= 19 && word.find_first_not_of("0123456789") == std::string::npos) {
        const auto n = mimeon::cli::parseCount(word);
        if (!n || *n != std::strtoull(word.c_str(), nullptr, 10)) __builtin_trap();
    }
    return 0;
}
