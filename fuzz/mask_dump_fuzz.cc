// The pg_dump reader on arbitrary text around a COPY block: every input is masked or refused with
// a MaskError. Outside the masked cells the bytes are kept, so a dump whose masked columns are all
// NULL comes out as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/mask_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string input = "COPY public.t (a, b, c) FROM stdin;\n" + std::string(bytes);
    const std::string out = mask_fuzz::maskOrRefuse(mimeon::mask::Format::pgDump, "t.a email\nt.c zip\n", input);
    if (!out.empty() && out.find("\n\\.") == std::string::npos) std::abort();  // a block left open is refused
    // Only NULL cells where the masked columns are: nothing to change.
    const std::string nulls = "COPY public.t (a, b, c) FROM stdin;\n\\N\t" + std::string(bytes.substr(0, bytes.find_first_of("\t\n\\"))) + "\t\\N\n\\.\n";
    const std::string same = mask_fuzz::maskOrRefuse(mimeon::mask::Format::pgDump, "t.a email\nt.c zip\n", nulls);
    if (!same.empty() && same != nulls) std::abort();
    return 0;
}
