// Any bytes from a terminal, cut by the Esc wait anywhere, settle into keys: no crash, no key
// without bytes behind it, nothing left waiting after a time-out.
#include <cstddef>
#include <cstdint>

#include "terminal/key_decoder.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the mode and whether 0xFE stands for "the wait ran out".
    const bool utf8 = (data[0] & 1) != 0;
    const bool waits = (data[0] & 2) != 0;
    mimeon::KeyDecoder decoder(utf8);
    std::size_t bytes = 0;
    std::size_t keys = 0;
    auto takeKeys = [&] {
        while (const auto key = decoder.next()) {
            ++keys;
            check(key->name == mimeon::KeyName::character ? key->code != 0 : key->code == 0);
        }
        check(keys <= bytes);
    };
    for (std::size_t i = 1; i < size; ++i) {
        if (waits && data[i] == 0xFE) {
            decoder.timeOut();
            check(!decoder.incomplete());
        } else {
            decoder.feed(data[i]);
            ++bytes;
        }
        takeKeys();
    }
    decoder.timeOut();
    check(!decoder.incomplete());
    takeKeys();
    return 0;
}
