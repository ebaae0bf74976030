// The CSV and TSV reader on arbitrary rows under a fixed header: every input is masked or
// refused with a MaskError; a masked output has as many records as the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/mask_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool tabs = size > 0 && (data[0] & 1);
    const std::string input = std::string(tabs ? "a\tb\tc\tn\n" : "a,b,c,n\n") + std::string(bytes.substr(size > 0 ? 1 : 0));
    mask_fuzz::maskOrRefuse(tabs ? mimeon::mask::Format::tsv : mimeon::mask::Format::csv,
                            "t.a name\nt.b phone\nt.c birth_date\n", input);
    return 0;
}
