#include "mask/people.h"

#include <stdexcept>

#include "dataset/states.h"
#include "generator/generator.h"
#include "mask/error.h"

namespace mimeon::mask {

namespace {

// Every masking run draws from the same seed: what varies is the keyed index.
constexpr std::uint64_t maskSeed = 0;

const dataset::UsData& builtInData() {
    if (!dataset::UsData::builtInPresent()) throw MaskError("the national data set is not built into this program");
    return dataset::UsData::builtIn();
}

}  // namespace

People::People()
    : data_(&builtInData()),
      options_(data_->referenceDate()),
      all_(maskSeed, options_, *data_),
      prepared_(data_->prepare(options_)),
      personKey_(dataset::splitMix64(maskSeed + dataset::golden64)) {}

void People::records(std::span<const Wanted> wanted, std::span<generator::Record> out, unsigned parts) const {
    // Person k of all_ is drawn from keyedPersonWords(its key, k) (dataset/us_data.h).
    constexpr std::size_t chunk = 64;
    std::array<dataset::PersonWords, chunk> words;
    std::array<dataset::Person, chunk> people;
    std::array<std::size_t, chunk> at;
    const dataset::CivilDate asOf = options_.asOf;
    const unsigned drawn = ((parts & street) ? dataset::UsData::drawStreet : 0U) |
                           ((parts & (cityText | placeDetails)) ? dataset::UsData::fetchPlaceTexts : 0U);
    // Without the street, its three words (the last) are not made.
    const std::size_t wordCount = (parts & street) ? dataset::wordsPerPerson : dataset::wordsPerPerson - 3;
    const unsigned recorded = ((parts & placeDetails) ? generator::Generator::placeDetails : 0U) |
                              ((parts & age) ? generator::Generator::age : 0U);
    for (std::size_t from = 0; from < wanted.size();) {
        std::size_t n = 0;
        for (; from < wanted.size() && n < chunk; ++from) {
            const Wanted& w = wanted[from];
            if (w.state >= 0 || w.sex) {
                out[from] = record(w.index, w.state, w.sex);
                continue;
            }
            words[n] = dataset::keyedPersonWords(personKey_, w.index, wordCount);
            at[n++] = from;
        }
        data_->drawMany(std::span(words.data(), n), prepared_, std::span(people.data(), n), drawn);
        for (std::size_t i = 0; i < n; ++i) out[at[i]] = generator::nationalRecordOf(people[i], {asOf.year, asOf.month, asOf.day}, recorded);
    }
}

const dataset::UsGenerator& People::generatorFor(int state, std::optional<dataset::Sex> sex) const {
    if (state < 0 && !sex) return all_;
    const std::size_t slot = static_cast<std::size_t>(state + 1) * 3 + (sex ? static_cast<std::size_t>(*sex) : 2);
    std::lock_guard lock(making_);
    auto& made = narrowed_[slot];
    if (!made) {
        dataset::DrawOptions options = options_;
        if (state >= 0) options.states = {std::string(dataset::stateCodes[static_cast<std::size_t>(state)])};
        options.sex = sex;
        try {
            made = std::make_unique<const dataset::UsGenerator>(maskSeed, options, *data_);
        } catch (const std::invalid_argument&) {
            made = std::make_unique<const dataset::UsGenerator>(maskSeed, options_, *data_);  // nobody there: unnarrowed
        }
    }
    return *made;
}

generator::Record People::record(std::uint64_t index, int state, std::optional<dataset::Sex> sex) const {
    const dataset::Person p = generatorFor(state, sex).person(index);
    const dataset::CivilDate asOf = options_.asOf;
    return generator::nationalRecordOf(p, {asOf.year, asOf.month, asOf.day});
}

}  // namespace mimeon::mask
