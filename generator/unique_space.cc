#include "generator/unique_space.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "generator/generator.h"
#include "identity/draw_ranges.h"

namespace mimeon::generator {

namespace {

__extension__ using u128 = unsigned __int128;

u128 toU128(Wide w) { return (static_cast<u128>(w.high) << 64) | w.low; }
Wide toWide(u128 v) { return {static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)}; }

}  // namespace

std::string decimalText(Wide wide) {
    u128 value = toU128(wide);
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

UniqueSpace::UniqueSpace(std::span<const Field> fields) {
    Draws base{};
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<std::int16_t>(drawRanges[i].base);
    u128 size = 1;
    std::string key;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < base.size(); ++i) {
        std::vector<const FieldDescriptor*> showing;
        for (Field field : fields) {
            const FieldDescriptor& d = describe(field);
            if ((d.draws & drawBit(i)) != 0) showing.push_back(&d);
        }
        std::vector<std::int16_t>& values = values_[i];
        if (showing.empty()) {
            values = {base[i]};
            continue;
        }
        // The draw's values, the other draws held at their first: two values that give the same
        // texts of every field that shows the draw are one choice.
        seen.clear();
        Draws draws = base;
        for (int v = 0; v < drawRanges[i].span; ++v) {
            draws[i] = static_cast<std::int16_t>(drawRanges[i].base + v);
            const Record record = recordFromDraws(draws);
            key.clear();
            for (const FieldDescriptor* d : showing) {
                d->text(key, record);
                key += '\0';
            }
            if (seen.insert(key).second) values.push_back(draws[i]);
        }
        size *= values.size();
    }
    size_ = toWide(size);
}

std::array<std::int16_t, 10> UniqueSpace::drawsAt(Wide wide) const {
    if (wide >= size_) throw std::out_of_range("record number past the distinct records of the fields");
    u128 index = toU128(wide);
    Draws draws{};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const std::vector<std::int16_t>& values = values_[i];
        if (values.size() == 1) {
            draws[i] = values[0];
            continue;
        }
        draws[i] = values[static_cast<std::size_t>(index % values.size())];
        index /= values.size();
    }
    return draws;
}

KeyedPermutation::KeyedPermutation(Wide size, std::uint64_t key) : size_(size) {
    unsigned bits = 0;
    const u128 whole = toU128(size);
    for (u128 top = whole > 0 ? whole - 1 : 0; top != 0; top >>= 1) ++bits;
    halfBits_ = std::max(1U, (bits + 1) / 2);
    halfMask_ = halfBits_ >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << halfBits_) - 1;
    std::uint64_t counter = key;
    for (auto& roundKey : roundKeys_) {
        counter += golden64;
        roundKey = splitMix64(counter);
    }
}

std::uint64_t KeyedPermutation::round(std::uint64_t half, unsigned which) const {
    return splitMix64(half + roundKeys_[which]) & halfMask_;
}

Wide KeyedPermutation::operator()(Wide index) const {
    // Only an index inside the range is on a cycle that comes back into it.
    if (index >= size_) throw std::out_of_range("record number past the distinct records of the fields");
    // A permutation of the 2^(2 * halfBits) values; walking its cycle from an index inside the
    // range reaches one inside again (the index itself at the latest), so this ends, after
    // fewer than four steps on average since the range holds more than a quarter of them.
    const u128 size = toU128(size_);
    u128 x = toU128(index);
    do {
        auto left = static_cast<std::uint64_t>(x >> halfBits_);
        auto right = static_cast<std::uint64_t>(x) & halfMask_;
        for (unsigned i = 0; i < roundKeys_.size(); ++i) {
            const std::uint64_t next = left ^ round(right, i);
            left = right;
            right = next;
        }
        x = (static_cast<u128>(left) << halfBits_) | right;
    } while (x >= size);
    return toWide(x);
}

}  // namespace mimeon::generator
