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
    // Person `index`. `state`: an index into dataset::stateCodes, or -1.
    dataset::Person person(std::uint64_t index, int state = -1, std::optional<dataset::Sex> sex = std::nullopt) const;
    // Many people at once, faster (their tables' memory fetched together): person(indices[i],
    // states[i], sexes[i]) in out[i], with only the `parts` asked for drawn or fetched beyond the
    // sex, names, birth date, place and phone: the street (not to be read without it) and the
    // place's texts fetched ahead. Each part is drawn from words of its own, so leaving one out
    // changes nothing else.
    struct Wanted {
        std::uint64_t index;
        int state = -1;
        std::optional<dataset::Sex> sex;
    };
    enum Parts : unsigned { street = 1, placeTexts = 2, allParts = 3 };
    void people(std::span<const Wanted> wanted, std::span<dataset::Person> out, unsigned parts = allParts) const;
    // A person drawn with every part as a record whose texts the generator's field table writes
    // (age and place details included).
    generator::Record record(const dataset::Person& person) const;
    const dataset::UsData& data() const { return *data_; }
    // Whether no first name or surname of the data set holds a control character or a backslash
    // (so that no name needs escaping where those are escaped).
    bool plainNames() const { return plainNames_; }
    // Whether sixteen bytes may be read from `text`, a view into the data set's tables.
    bool readable16(std::string_view text) const {
        return text.data() >= textsBegin_ && textsEnd_ - text.data() >= 16;
    }

private:
    const dataset::UsGenerator& generatorFor(int state, std::optional<dataset::Sex> sex) const;
    const dataset::UsData* data_;
    dataset::DrawOptions options_;
    dataset::UsGenerator all_;
    dataset::PreparedOptions prepared_;  // all_'s, for drawing many at once as all_ draws them
    std::uint64_t personKey_;
    bool plainNames_ = true;
    const char* textsBegin_;
    const char* textsEnd_;
    mutable std::mutex making_;
    // By state (51 and none) and sex (female, male, either).
    mutable std::array<std::unique_ptr<const dataset::UsGenerator>, 52 * 3> narrowed_;
};

}  // namespace mimeon::mask
