/*
 * Draws masked people from the built-in national data set, by index. The constructor sets up one
 * unnarrowed generator, with the options and key that let batches be drawn from the same seed.
 * people() draws unnarrowed requests in batches and hands narrowed ones to person(), which takes
 * its generator from generatorFor(), where narrowed generators are built on first use and kept
 * under a mutex.
 */
#include "mask/people.h"

#include <algorithm>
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

// The initialisers run in the members' declared order and lean on it: options_ needs data_, and
// all_ and prepared_ need options_.
People::People()
    : data_(&builtInData()),
      options_(data_->referenceDate()),
      all_(maskSeed, options_, *data_),
      prepared_(data_->prepare(options_)),
      personKey_(dataset::splitMix64(maskSeed + dataset::golden64)),
      textsBegin_(reinterpret_cast<const char*>(data_->bytes().data())),
      textsEnd_(textsBegin_ + data_->bytes().size()) {
    const auto plain = [](std::string_view name) {
        // Without the cast, a UTF-8 byte such as 0xC3 is negative where char is signed and would
        // pass for a control character.
        return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\\'; });
    };
    for (const dataset::Sex sex : {dataset::Sex::female, dataset::Sex::male}) {
        for (std::uint32_t i = 0; i < data_->firstNameCount(sex) && plainNames_; ++i) plainNames_ = plain(data_->firstName(sex, i));
    }
    for (std::uint32_t i = 0; i < data_->surnameCount() && plainNames_; ++i) plainNames_ = plain(data_->surname(i));
}

void People::people(std::span<const Wanted> wanted, std::span<dataset::Person> out, unsigned parts) const {
    // Person k of all_ is drawn from keyedPersonWords(its key, k) (dataset/us_data.h).
    constexpr std::size_t chunk = 64;
    std::array<dataset::PersonWords, chunk> words;
    std::array<std::size_t, chunk> at;
    std::array<dataset::Person, chunk> drawn;
    const unsigned drawnParts = ((parts & street) ? dataset::UsData::drawStreet : 0U) |
                                ((parts & placeTexts) ? dataset::UsData::fetchPlaceTexts : 0U);
    // Without the street, its three words (the last) are not made.
    const std::size_t wordCount = (parts & street) ? dataset::wordsPerPerson : dataset::wordsPerPerson - 3;
    for (std::size_t from = 0; from < wanted.size();) {
        std::size_t n = 0;
        for (; from < wanted.size() && n < chunk; ++from) {
            const Wanted& w = wanted[from];
            if (w.state >= 0 || w.sex) {
                out[from] = person(w.index, w.state, w.sex);
                continue;
            }
            words[n] = dataset::keyedPersonWords(personKey_, w.index, wordCount);
            at[n++] = from;
        }
        // The positions in at rise, so last minus first equals n - 1 only without gaps: 5, 6, 7
        // gives 2 and is drawn in place, while 5, 7, 8 gives 3 and goes through drawn, since
        // drawing in place would overwrite the narrowed person already at 6.
        if (n > 0 && at[n - 1] - at[0] == n - 1) {  // side by side (none narrowed among them): drawn in place
            data_->drawMany(std::span(words.data(), n), prepared_, out.subspan(at[0], n), drawnParts);
            continue;
        }
        data_->drawMany(std::span(words.data(), n), prepared_, std::span(drawn.data(), n), drawnParts);
        for (std::size_t i = 0; i < n; ++i) out[at[i]] = drawn[i];
    }
}

const dataset::UsGenerator& People::generatorFor(int state, std::optional<dataset::Sex> sex) const {
    if (state < 0 && !sex) return all_;
    // State -1 takes the first three slots; state 4 with either sex is 5 * 3 + 2 = 17, and state
    // 50 reaches 155, the last slot.
    const std::size_t slot = static_cast<std::size_t>(state + 1) * 3 + (sex ? static_cast<std::size_t>(*sex) : 2);
    // Held while building too, so no two threads build the same slot; the returned reference
    // outlives the lock because a filled slot is never replaced.
    std::lock_guard lock(making_);
    auto& made = narrowed_[slot];
    if (!made) {
        dataset::DrawOptions options = options_;
        if (state >= 0) options.states = {std::string(dataset::stateCodes[static_cast<std::size_t>(state)])};
        options.sex = sex;
        try {
            made = std::make_unique<const dataset::UsGenerator>(maskSeed, options, *data_);
        } catch (const std::invalid_argument&) {
            // Kept in the slot, so the failed narrowing is not tried again on later calls.
            made = std::make_unique<const dataset::UsGenerator>(maskSeed, options_, *data_);  // nobody there: unnarrowed
        }
    }
    return *made;
}

dataset::Person People::person(std::uint64_t index, int state, std::optional<dataset::Sex> sex) const {
    return generatorFor(state, sex).person(index);
}

generator::Record People::record(const dataset::Person& p) const {
    const dataset::CivilDate asOf = options_.asOf;
    return generator::nationalRecordOf(p, {asOf.year, asOf.month, asOf.day});
}

}  // namespace mimeon::mask
