// Masks N distinct emails (argument, default ten million) as a unique email column and checks
// that no two fakes are the same text: each fake's 128-bit BLAKE2b digest is kept (16 bytes a
// value), the digests sorted and neighbours compared. Two equal fakes give equal digests; a
// digest shared by two different texts would be reported too (never seen: 2^-128 a pair).
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mask/key.h"
#include "mask/rules.h"
#include "mask/table_masker.h"

int main(int argc, char** argv) {
    using namespace mimeon::mask;
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const Key key = Key::fromBytes("one-to-one check: a key of thirty-two bytes or more");
    const Rules rules = parseRules("users.email email unique\n", "rules");
    const MaskContext context(key, rules);
    const std::string columns[] = {"email"};
    const TableMasker masker(context, "users", columns);
    std::vector<std::array<unsigned char, 16>> digests(n);
    TableMasker::Output out;
    std::string real;
    Cell cell;
    for (std::size_t i = 0; i < n; ++i) {
        real = "user" + std::to_string(i) + "@corp" + std::to_string(i % 97) + ".example";
        cell.text = real;
        masker.maskRow({&cell, 1}, i + 1, out);
        crypto_generichash(digests[i].data(), 16, reinterpret_cast<const unsigned char*>(out.text(0).data()), out.text(0).size(), nullptr, 0);
    }
    std::sort(digests.begin(), digests.end());
    const std::size_t same = static_cast<std::size_t>(std::adjacent_find(digests.begin(), digests.end()) != digests.end());
    std::size_t collisions = 0;
    for (std::size_t i = 1; i < n; ++i) collisions += digests[i] == digests[i - 1];
    std::printf("%zu distinct emails masked, %zu pairs of equal fakes\n", n, collisions);
    return same == 0 && collisions == 0 ? 0 : 1;
}
