#include "generator/unique_space.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "dataset/card_draws.h"
#include "generator/generator.h"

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

namespace {

AllDraws baseDraws(const Filters& filters) {
    AllDraws base{};
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<std::int16_t>(rangeOfDraw(i).base);
    if (!filters.cities.empty()) base[drawCity] = filters.cities.front();
    return base;
}

void setDate(AllDraws& draws, int index) {
    const CivilDate date = cardDate(index);
    draws[drawBirthYear] = static_cast<std::int16_t>(date.year - 1900);
    draws[drawBirthMonth] = static_cast<std::int16_t>(date.month);
    draws[drawBirthDay] = static_cast<std::int16_t>(date.day);
}

// The texts of the fields, each closed by a NUL byte.
void appendKey(std::string& key, const std::vector<const FieldDescriptor*>& showing, const Record& record) {
    key.clear();
    for (const FieldDescriptor* d : showing) {
        d->text(key, record);
        key += '\0';
    }
}

}  // namespace

UniqueSpace::UniqueSpace(std::span<const Field> fields, Filters filters) : filters_(std::move(filters)) {
    for (Field field : fields) {
        if ((describe(field).draws & drawBit(recordNumberDraw)) != 0) everyRecord_ = true;
    }
    if (everyRecord_) {
        // The record number tells every record apart: there are as many as numbers, and no
        // digits to work out (a generator draws such records as without --unique).
        size_ = Wide{1, 0};
        return;
    }
    AllDraws base = baseDraws(filters_);
    const auto showingDraws = [&](DrawSet draws) {
        std::vector<const FieldDescriptor*> showing;
        for (Field field : fields) {
            const FieldDescriptor& d = describe(field);
            if ((d.draws & draws) != 0) showing.push_back(&d);
        }
        return showing;
    };
    // Where the fields do not tell apart every date, or a window leaves some, the dates are one
    // digit: the first date of each group that gives the same texts.
    const DrawSet dateDraws = drawBit(drawBirthDay) | drawBit(drawBirthMonth) | drawBit(drawBirthYear);
    const std::vector<const FieldDescriptor*> showingDates = showingDraws(dateDraws);
    std::string key;
    std::unordered_set<std::string> seen;
    if (!showingDates.empty()) {
        const int first = filters_.dateCount != 0 ? filters_.firstDate : 0;
        const int count = filters_.dateCount != 0 ? filters_.dateCount : cardDateCount;
        AllDraws draws = base;
        for (int i = first; i < first + count; ++i) {
            setDate(draws, i);
            appendKey(key, showingDates, recordFromAllDraws(draws, filters_));
            if (seen.insert(key).second) dates_.push_back(static_cast<std::int16_t>(i));
        }
        // Every date told apart and none left out: the card's own three digits, as before.
        if (filters_.dateCount == 0 && dates_.size() == static_cast<std::size_t>(cardDateCount)) dates_.clear();
        else setDate(base, dates_.front());
    }
    u128 size = 1;
    for (std::size_t i = 0; i < base.size(); ++i) {
        std::vector<std::int16_t>& values = values_[i];
        const bool dateDigit = !dates_.empty() && (dateDraws & drawBit(i)) != 0;
        const std::vector<const FieldDescriptor*> showing = showingDraws(drawBit(i));
        if (showing.empty() || dateDigit) {
            values = {base[i]};
            continue;
        }
        // The draw's values, the other draws held at their first: two values that give the same
        // texts of every field that shows the draw are one choice.
        seen.clear();
        AllDraws draws = base;
        const bool cityFiltered = i == drawCity && !filters_.cities.empty();
        const int span = cityFiltered ? static_cast<int>(filters_.cities.size()) : rangeOfDraw(i).span;
        for (int v = 0; v < span; ++v) {
            draws[i] = cityFiltered ? filters_.cities[static_cast<std::size_t>(v)] : static_cast<std::int16_t>(rangeOfDraw(i).base + v);
            appendKey(key, showing, recordFromAllDraws(draws, filters_));
            if (seen.insert(key).second) values.push_back(draws[i]);
        }
        size *= values.size();
    }
    if (!dates_.empty()) size *= dates_.size();
    size_ = toWide(size);
}

AllDraws UniqueSpace::drawsAt(Wide wide) const {
    if (wide >= size_) throw std::out_of_range("record number past the distinct records of the fields");
    u128 index = toU128(wide);
    AllDraws draws{};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const std::vector<std::int16_t>& values = values_[i];
        if (values.size() == 1) {
            draws[i] = values[0];
            continue;
        }
        draws[i] = values[static_cast<std::size_t>(index % values.size())];
        index /= values.size();
    }
    // The date digit comes after the others: the card's own digits keep their places.
    if (!dates_.empty()) setDate(draws, dates_[static_cast<std::size_t>(index % dates_.size())]);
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

// Inlined into the rounds below: a call per round cost a tenth of a fill's time.
[[gnu::always_inline]] inline std::uint64_t KeyedPermutation::round(std::uint64_t half, unsigned which) const {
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

void KeyedPermutation::run(std::uint64_t first, std::span<Wide> out) const {
    if (out.empty()) return;
    if (Wide{0, first + (out.size() - 1)} >= size_) throw std::out_of_range("record number past the distinct records of the fields");
    const u128 size = toU128(size_);
    // Each lane walks one index's cycle; a lane whose value falls inside the range hands it out
    // and takes the next index, so no lane waits for the longest walk of a group.
    constexpr std::size_t lanes = 8;
    std::array<u128, lanes> x{};
    std::array<std::size_t, lanes> slot{};  // where each lane's value goes in `out`
    unsigned open = 0;                       // the lanes with an index to walk
    std::size_t next = 0;                    // the next index to hand a lane
    for (std::size_t i = 0; i < lanes && next < out.size(); ++i, ++next) {
        x[i] = first + next;
        slot[i] = next;
        open |= 1U << i;
    }
    while (open != 0) {
        // Every lane's rounds together, open or not: no branch between them.
        std::array<std::uint64_t, lanes> left, right;
        for (std::size_t i = 0; i < lanes; ++i) {
            left[i] = static_cast<std::uint64_t>(x[i] >> halfBits_);
            right[i] = static_cast<std::uint64_t>(x[i]) & halfMask_;
        }
        for (unsigned r = 0; r < roundKeys_.size(); ++r) {
            for (std::size_t i = 0; i < lanes; ++i) {
                const std::uint64_t following = left[i] ^ round(right[i], r);
                left[i] = right[i];
                right[i] = following;
            }
        }
        for (std::size_t i = 0; i < lanes; ++i) {
            x[i] = (static_cast<u128>(left[i]) << halfBits_) | right[i];
            if ((open >> i & 1U) == 0 || x[i] >= size) continue;
            out[slot[i]] = toWide(x[i]);
            if (next < out.size()) {
                x[i] = first + next;
                slot[i] = next++;
            } else {
                open &= ~(1U << i);
            }
        }
    }
}

}  // namespace mimeon::generator
