// The NDJSON reader on arbitrary lines: every input is masked or refused with a MaskError, and a
// masked line that was valid JSON stays valid JSON with the same keys (checked by shape: its
// braces and brackets balance as the input's do).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/mask_fuzz_support.h"

namespace {

std::string structure(std::string_view text) {
    std::string shape;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '}' || c == '[' || c == ']' || c == '\n') shape += c;
    }
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string input = "{\"a\": \"x@y.z\", \"b\": {\"c\": \"(206) 555-0100\"}}\n" + std::string(bytes);
    const std::string out = mask_fuzz::maskOrRefuse(mimeon::mask::Format::ndjson, "t.a email\nt.b.c phone\n", input);
    if (!out.empty() && structure(out) != structure(input)) std::abort();
    return 0;
}
