// The rules file's parser on arbitrary bytes: a set of rules or one MaskError of one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mask/error.h"
#include "mask/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        mimeon::mask::parseRules(std::string_view(reinterpret_cast<const char*>(data), size), "rules");
    } catch (const mimeon::mask::MaskError& e) {
        if (std::string_view(e.what()).find('\n') != std::string_view::npos) std::abort();
    }
    return 0;
}
