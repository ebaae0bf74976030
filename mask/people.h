#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "dataset/us_data.h"
#include "generator/record.h"

namespace mimeon::mask {

// The one seam to the generator: the masked person is person `index` of the national data set,
// drawn as the generator draws its national records (dataset::UsGenerator of a fixed seed), the
// index being a keyed value in place of a record number. Narrowed to a state or a sex, the
// draw is that of a generator with those filters (--state, --sex), made once each. Thread-safe.
class People {
public:
    People();  // throws MaskError when the program was built without the national data set
    // Person `index`, as a record whose texts the generator's field table writes (age and place
    // details included). `state`: an index into dataset::stateCodes, or -1.
    generator::Record record(std::uint64_t index, int state = -1, std::optional<dataset::Sex> sex = std::nullopt) const;
    // Many people at once, faster (their tables' memory fetched together): record(indices[i],
    // states[i], sexes[i]) in out[i], with only the `parts` asked for drawn beyond the names, birth
    // date, place (ZIP, city, state) and phone; the others are not drawn and not to be read (each
    // part is drawn from words of its own, so leaving one out changes nothing else).
    struct Wanted {
        std::uint64_t index;
        int state = -1;
        std::optional<dataset::Sex> sex;
    };
    enum Parts : unsigned { street = 1, cityText = 2, placeDetails = 4, age = 8, allParts = 15 };
    void records(std::span<const Wanted> wanted, std::span<generator::Record> out, unsigned parts = allParts) const;
    const dataset::UsData& data() const { return *data_; }

private:
    const dataset::UsGenerator& generatorFor(int state, std::optional<dataset::Sex> sex) const;
    const dataset::UsData* data_;
    dataset::DrawOptions options_;
    dataset::UsGenerator all_;
    dataset::PreparedOptions prepared_;  // all_'s, for drawing many at once as all_ draws them
    std::uint64_t personKey_;
    mutable std::mutex making_;
    // By state (51 and none) and sex (female, male, either).
    mutable std::array<std::unique_ptr<const dataset::UsGenerator>, 52 * 3> narrowed_;
};

}  // namespace mimeon::mask
