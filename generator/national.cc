/*
 * Handles requests whose data is the built-in national set or a folder's: checks them, counts
 * their distinct records and builds the generators that draw their people. The filter check, the
 * count and the draw all take their options from nationalOptionsOf(), so they agree on dates and
 * filters. A generator asks its UsGenerator for person k or, when nationalSpace_ is set, reaches a
 * numbered combination through a keyed permutation. Both paths turn the person into a record with
 * personRecord().
 */
#include "generator/national.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "dataset/us_data.h"
#include "dataset/user_data.h"
#include "generator/fields.h"
#include "generator/message_text.h"
#include "generator/national_space.h"

namespace mimeon::generator {

namespace {

// The date a folder's data set counts ages from without --as-of.
constexpr dataset::CivilDate folderReferenceDate{2025, 1, 1};

}  // namespace

// The folder is tested before the fields, so a wrong path is reported first. Sex is let through
// for a folder although it may be marked nationalOnly.
std::string dataSetProblem(const RunRequest& r) {
    if (isFolderData(r)) {
        if (!dataset::isFolder(r.data)) return cat({"--data: ", quoted(r.data), " is not card, us or a folder"});
        for (Field f : r.chosenFields()) {
            if (describe(f).nationalOnly && f != Field::sex) {
                return cat({"--fields: the data set in ", quoted(r.data), " does not record ", fieldName(f)});
            }
        }
    } else if (!dataset::UsData::builtInPresent()) {
        return cat({"--data ", r.data, ": the national data set is not built into this program"});
    }
    return {};
}

std::string dataSetFilterProblem(const RunRequest& r) {
    try {
        // prepare() is called for what it throws and its result is dropped. `set` stays in scope
        // to keep a folder's data alive through the call.
        const auto set = isFolderData(r) ? userDataSetOf(r) : nullptr;
        (set ? *set->data : dataset::UsData::builtIn()).prepare(nationalOptionsOf(r));
    } catch (const dataset::UserDataError& problem) {
        return cat({"--data ", r.data, ": ", problem.what()});
    } catch (const std::invalid_argument& problem) {
        // The exception names no option, so one is picked from the request: --sex if a sex was
        // asked for and the text mentions it, else the ages if either bound was given, else
        // --state. A sex, a minimum age and a message without the word sex give
        // --min-age/--max-age.
        return cat({r.sex && std::string_view(problem.what()).find("sex") != std::string_view::npos ? "--sex: "
                    : r.minAge || r.maxAge                                                         ? "--min-age/--max-age: "
                                                                                                   : "--state: ",
                    problem.what()});
    }
    return {};
}

DistinctRecords dataSetDistinctRecords(const RunRequest& r) {
    const auto set = isFolderData(r) ? userDataSetOf(r) : nullptr;
    // The space keeps a pointer to the data set, so `set` is declared first and outlives it.
    const NationalSpace space(r.chosenFields(), set ? *set->data : dataset::UsData::builtIn(), nationalOptionsOf(r));
    return {space.size(), space.sizeText()};
}

Generator dataSetGenerator(const RunRequest& request) {
    const auto set = request.data == "us" ? nullptr : userDataSetOf(request);
    // The seed is dereferenced without a test, so the request must already hold one.
    if (request.unique) return Generator(*request.seed, nationalOptionsOf(request), set, request.chosenFields());
    return Generator(*request.seed, nationalOptionsOf(request), set);
}

std::shared_ptr<const dataset::UserDataSet> userDataSetOf(const RunRequest& r) {
    return dataset::loadUserDataSet(r.data, folderReferenceDate);
}

dataset::DrawOptions nationalOptionsOf(const RunRequest& r) {
    dataset::DrawOptions options;
    const CivilDate asOf = r.asOf ? *r.asOf : CivilDate{};
    // --as-of wins, then the fixed date for a folder, then the built-in set's own date.
    options.asOf = r.asOf              ? dataset::CivilDate{asOf.year, asOf.month, asOf.day}
                   : isFolderData(r) ? folderReferenceDate
                                     : dataset::UsData::builtIn().referenceDate();
    options.safePhones = r.safePhones;
    // Any letter but F counts as male. Filters the request leaves unset keep DrawOptions' own
    // defaults.
    if (r.sex) options.sex = *r.sex == 'F' ? dataset::Sex::female : dataset::Sex::male;
    if (r.minAge) options.minAge = static_cast<int>(*r.minAge);
    if (r.maxAge) options.maxAge = static_cast<int>(*r.maxAge);
    options.states = r.states;
    return options;
}

Generator::Generator(std::uint64_t seed, const dataset::DrawOptions& options) : Generator(seed, options, nullptr) {}

Generator::Generator(std::uint64_t seed, const dataset::DrawOptions& options,
                     std::shared_ptr<const dataset::UserDataSet> set)
    : Generator(seed) {
    userData_ = std::move(set);
    // `set` has been moved from by now, so the choice tests userData_.
    national_ = std::make_shared<const dataset::UsGenerator>(seed, options, userData_ ? *userData_->data : dataset::UsData::builtIn());
    nationalAsOf_ = {options.asOf.year, options.asOf.month, options.asOf.day};
}

Generator::Generator(std::uint64_t seed, const dataset::DrawOptions& options, std::shared_ptr<const dataset::UserDataSet> set,
                     std::span<const Field> uniqueFields)
    : Generator(seed, options, std::move(set)) {
    auto space = std::make_shared<const NationalSpace>(uniqueFields, national_->data(), options);
    // Leaving nationalSpace_ null is what makes the record methods take the plain path.
    if (space->everyRecord()) return;  // every record differs already: drawn as without --unique
    // The size is read before the space is moved from. It must be the range at() accepts, as the
    // permuted number goes straight there.
    permutation_ = KeyedPermutation(space->size(), splitMix64(key_));
    nationalSpace_ = std::move(space);
}

namespace {

// A person's own fields as a record's; the county, time zone and coordinates only with `place`,
// the age only with `age`.
Record personRecord(const dataset::Person& p, CivilDate asOf, bool place, bool age) {
    Record r;
    r.national = true;
    r.sex = dataset::sexLetter(p.sex);
    r.firstName = p.firstName;
    r.lastName = p.lastName;
    r.houseNumber = static_cast<std::int16_t>(p.houseNumber);
    r.street = p.streetName;
    r.streetType = p.streetType;
    r.city = p.place.city();
    r.state = p.place.state();
    r.zip = p.place.zip();
    if (place) {
        r.county = p.place.county();
        r.timeZone = p.place.timeZone();
        r.latitude = p.place.latitude();
        r.longitude = p.place.longitude();
    }
    r.areaCode = areaCodeText(p.phone.areaCode);
    r.phonePrefix = static_cast<std::int16_t>(p.phone.exchange);
    r.phoneLine = static_cast<std::int16_t>(p.phone.line);
    r.birthYear = static_cast<std::int16_t>(p.birthDate.year);
    r.birthMonth = static_cast<std::int16_t>(p.birthDate.month);
    r.birthDay = static_cast<std::int16_t>(p.birthDate.day);
    if (age) r.age = static_cast<std::int16_t>(ageAt({p.birthDate.year, p.birthDate.month, p.birthDate.day}, asOf));
    return r;
}

}  // namespace

// Fills in every place detail and the age, since NationalSpace may compare any of their texts.
// Handle number and email domain are left to the caller.
Record nationalRecordOf(const dataset::Person& p, CivilDate asOf) { return personRecord(p, asOf, true, true); }

Record Generator::nationalRecord(const dataset::Person& p, std::uint64_t k, unsigned parts) const {
    Record r = personRecord(p, nationalAsOf_, (parts & placeDetails) != 0, (parts & age) != 0);
    r.number = k;
    // Without `streams` the handle, email domain and UUID keep the values a new Record has.
    if ((parts & streams) == 0) return r;
    const Handle handle = handleOf(k);
    r.handleNumber = handle.number;
    r.emailDomain = handle.domain;
    const Uuid id = uuid(k);
    r.uuidHigh = id.high;
    r.uuidLow = id.low;
    return r;
}

void Generator::nationalRecords(std::uint64_t k, std::span<Record> out, unsigned parts) const {
    // The permutation scatters consecutive numbers, so they cannot be drawn as one run: record()
    // makes each, and `parts` plays no role.
    if (nationalSpace_) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = record(k + i);
        return;
    }
    constexpr std::size_t chunk = 64;
    std::array<dataset::Person, chunk> people;
    for (std::size_t from = 0; from < out.size(); from += chunk) {
        // The last chunk may be short: 150 records are drawn as 64, 64 and 22.
        const std::size_t n = std::min(chunk, out.size() - from);
        national_->people(k + from, std::span<dataset::Person>(people.data(), n));
        for (std::size_t i = 0; i < n; ++i) out[from + i] = nationalRecord(people[i], k + from + i, parts);
    }
}

Record Generator::nationalRecordAt(std::uint64_t k) const {
    if (nationalSpace_) {
        const NationalSpace::Combination c = nationalSpace_->at(permutation_(Wide{0, k}));
        Record r = nationalRecord(c.person, k);
        // Handle and domain are digits of the space, so the combination's values replace any
        // derived from k; otherwise two records could show the same texts. The record number stays
        // k.
        r.handleNumber = c.handleNumber;
        r.emailDomain = c.emailDomain;
        return r;
    }
    return nationalRecord(national_->person(k), k);
}

}  // namespace mimeon::generator
