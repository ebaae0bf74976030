/*
 * Finds a data set of people by name, checks filters against it and draws records from it. A
 * DataSet carries a pointer to the people and, for a folder, the holder that owns them;
 * peopleGenerator() hands both to a Generator, which keeps the holder. A record number then leads
 * to that person of the seeded draw or, after drawDistinct() with a space that needs a
 * permutation, to one of the space's combinations. Both paths pass through nationalRecord(), which
 * has personRecord() copy the person's fields and adds the number and streams.
 */
#include "generator/national.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "dataset/us_data.h"
#include "dataset/user_data.h"
#include "generator/fields.h"
#include "generator/message_text.h"
#include "generator/national_space.h"

namespace mimeon::generator {

namespace {

// The subject of a message about a data set: "the national data set", "the data set in 'people'".
std::string subjectOf(const DataSet& set, std::string_view name) {
    return set.kind == DataSet::Kind::folder ? cat({"the data set in ", quoted(name)}) : std::string("the national data set");
}

}  // namespace

DataSet nationalDataSet() {
    const dataset::UsData& us = dataset::UsData::builtIn();
    return {DataSet::Kind::national, &us, nullptr, us.referenceDate()};
}

DataSet readFolderDataSet(const std::string& folder) {
    auto read = dataset::loadUserDataSet(folder, folderReferenceDate);
    // The raw pointer is taken before `read` is moved from. It stays valid because the DataSet's
    // folder member then owns the same object.
    const dataset::UsData* people = read->data.get();
    return {DataSet::Kind::folder, people, std::move(read), folderReferenceDate};
}

std::optional<DataSet> builtInNationalDataSet() {
    if (!dataset::UsData::builtInPresent()) return std::nullopt;
    return nationalDataSet();
}

FoundDataSet findStandardDataSet(std::string_view name) {
    FoundDataSet found;
    // The two fixed names are matched before the file system is asked, so a folder called us is
    // reached only by another spelling of its path, such as ./us.
    if (name == "card") {
        found.set = DataSet{};
    } else if (name == "us") {
        found.set = builtInNationalDataSet();
        if (!found.set) found.problem = {"data", "--data us: the national data set is not built into this program"};
    } else if (!dataset::isFolder(std::string(name))) {
        found.problem = {"data", cat({"--data: ", quoted(name), " is not card, us or a folder"})};
    } else {
        try {
            found.set = readFolderDataSet(std::string(name));
        } catch (const dataset::UserDataError& problem) {
            found.problem = {"data", cat({"--data ", name, ": ", problem.what()})};
            // Set only on this path, where the folder was found but reading it threw
            // UserDataError. Exceptions of other types pass through to the caller.
            found.named = true;
        }
    }
    return found;
}

// Lets the data set check the options itself and turns its exception into a Problem; an empty
// Problem means that it threw none. set.people must not be null.
Problem peopleFilterProblem(const DataSet& set, std::string_view setName, const dataset::DrawOptions& options) {
    try {
        set.people->check(options);
    } catch (const dataset::DrawOptionsError& problem) {
        using Option = dataset::DrawOptionsError::Option;
        const Option option = problem.option();
        const std::string_view name = option == Option::sex      ? "sex"
                                      : option == Option::minAge ? "min-age"
                                      : option == Option::maxAge ? "max-age"
                                                                 : "state";
        if (option == Option::minAge || option == Option::maxAge) {
            const dataset::UsData& people = *set.people;
            // The counts hold one entry for each year of age from minAge() up: from 18 with 83
            // entries, the oldest is 18 + 83 - 1 = 100. Only the female counts are read, which
            // relies on the male ones having the same length.
            const int oldest = people.minAge() + static_cast<int>(people.ageCounts(dataset::Sex::female).size()) - 1;
            const std::string ages = cat({std::to_string(people.minAge()), " to ", std::to_string(oldest), " years old"});
            // A folder's subject ends in a quoted name, after which a possessive 's would be hard
            // to read, so the words are ordered differently.
            if (set.kind == DataSet::Kind::folder) {
                return {name, cat({"--", name, ": the people of ", subjectOf(set, setName), " are ", ages})};
            }
            return {name, cat({"--", name, ": ", subjectOf(set, setName), "'s people are ", ages})};
        }
        return {name, cat({"--", name, ": ", subjectOf(set, setName), problem.predicate()})};
    }
    return {};
}

// Tells whether two different pairs of first name and surname can give the same full name. With
// first names Mary and Mary Ann and surnames Lee and Ann Lee, the surname pass puts Ann in
// `before`; the first-name pass then splits Mary Ann into Mary, a first name, and Ann, found in
// `before`, and returns true. Names of both sexes are pooled, so a clash between a female and a
// male name counts too.
bool namesJoinAmbiguously(const DataSet& set) {
    // Two pairs join alike only where a first name is another and more ("Mary" and "Mary Ann")
    // and a surname is that more and another ("Ann Lee" and "Lee"): both hold a space.
    const dataset::UsData& people = *set.people;
    const auto spaced = [](std::string_view name) { return name.find(' ') != std::string_view::npos; };
    std::vector<std::string_view> spacedFirst, spacedSurnames;
    for (const dataset::Sex sex : {dataset::Sex::female, dataset::Sex::male}) {
        for (std::uint32_t i = 0; i < people.firstNameCount(sex); ++i) {
            if (spaced(people.firstName(sex, i))) spacedFirst.push_back(people.firstName(sex, i));
        }
    }
    // With no spaced first name the body never runs, so the one test below covers both early
    // exits, before the larger sets are built.
    for (std::uint32_t i = 0; i < people.surnameCount() && !spacedFirst.empty(); ++i) {
        if (spaced(people.surname(i))) spacedSurnames.push_back(people.surname(i));
    }
    if (spacedSurnames.empty()) return false;
    std::unordered_set<std::string_view> firstNames, surnames;
    for (const dataset::Sex sex : {dataset::Sex::female, dataset::Sex::male}) {
        for (std::uint32_t i = 0; i < people.firstNameCount(sex); ++i) firstNames.insert(people.firstName(sex, i));
    }
    for (std::uint32_t i = 0; i < people.surnameCount(); ++i) surnames.insert(people.surname(i));
    // The "more" that a surname is followed by another surname: "Ann" of "Ann Lee".
    std::unordered_set<std::string_view> before;
    for (const std::string_view surname : spacedSurnames) {
        // Each space is tried, since a name may split in several places: De La Cruz gives De if La
        // Cruz is a surname, and De La if Cruz is one.
        for (std::size_t space = surname.find(' '); space != std::string_view::npos; space = surname.find(' ', space + 1)) {
            if (surnames.contains(surname.substr(space + 1))) before.insert(surname.substr(0, space));
        }
    }
    for (const std::string_view name : spacedFirst) {
        for (std::size_t space = name.find(' '); space != std::string_view::npos; space = name.find(' ', space + 1)) {
            if (firstNames.contains(name.substr(0, space)) && before.contains(name.substr(space + 1))) return true;
        }
    }
    return false;
}

std::shared_ptr<const NationalSpace> peopleSpace(std::span<const Field> fields, const DataSet& set,
                                                 const dataset::DrawOptions& options) {
    return std::make_shared<const NationalSpace>(fields, *set.people, options);
}

Generator peopleGenerator(std::uint64_t seed, const DataSet& set, const dataset::DrawOptions& options,
                          std::shared_ptr<const NationalSpace> space) {
    // The generator gets its own share of set.folder, so the folder's people stay alive after
    // `set` is gone.
    Generator generator(seed, options, *set.people, set.folder);
    if (space) generator.drawDistinct(std::move(space));
    return generator;
}

Generator::Generator(std::uint64_t seed, const dataset::DrawOptions& options, const dataset::UsData& people,
                     std::shared_ptr<const dataset::UserDataSet> holder)
    : Generator(seed) {
    // The delegated constructor has already set handleKey_, which the permutation's key below
    // needs. mode_ stays plain here and in drawDistinct(): national_ and nationalSpace_ decide how
    // these records are drawn.
    userData_ = std::move(holder);
    national_ = std::make_shared<const dataset::UsGenerator>(seed, options, people);
    nationalAsOf_ = options.asOf;
    personHandles_ = KeyedPermutation(Wide{0, personHandleSpan}, splitMix64(handleKey_ ^ personHandleTag));
}

void Generator::drawDistinct(std::shared_ptr<const NationalSpace> space) {
    if (space->everyRecord()) return;  // every record differs already: drawn as without --unique
    // The size is read before the space is moved away. A non-null nationalSpace_ is what switches
    // records to combinations; when the early return leaves it null, nationalPeople() still gives
    // the draw.
    permutation_ = KeyedPermutation(space->size(), splitMix64(key_));
    nationalSpace_ = std::move(space);
}

namespace {

// A person's own fields as a record's; of the `parts` (Generator::NationalParts), the county, time
// zone and coordinates only with placeDetails, the age only with age (the streams are the caller's).
Record personRecord(const dataset::Person& p, CivilDate asOf, unsigned parts) {
    const bool place = (parts & Generator::placeDetails) != 0, age = (parts & Generator::age) != 0;
    Record r;
    r.fromCardTables = false;
    r.phoneLineDigits = 4;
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
    // This text is a view into the constant areaCodeTexts table, not into the data set: code 206
    // gives "(206)".
    r.areaCode = areaCodeText(p.phone.areaCode);
    r.phonePrefix = static_cast<std::int16_t>(p.phone.exchange);
    r.phoneLine = static_cast<std::int16_t>(p.phone.line);
    r.birthYear = static_cast<std::int16_t>(p.birthDate.year);
    r.birthMonth = static_cast<std::int16_t>(p.birthDate.month);
    r.birthDay = static_cast<std::int16_t>(p.birthDate.day);
    if (age) r.age = static_cast<std::int16_t>(ageAt(p.birthDate, asOf));
    return r;
}

}  // namespace

Record nationalRecordOf(const dataset::Person& p, CivilDate asOf) { return personRecord(p, asOf, Generator::allNationalParts); }

Record Generator::nationalRecord(const dataset::Person& p, std::uint64_t k, unsigned parts) const {
    Record r = personRecord(p, nationalAsOf_, parts);
    r.number = k;
    if ((parts & streams) == 0) return r;
    const Handle handle = handleOf(k);
    // handleNumber comes from a small range and may repeat between records; personHandle is the
    // number that does not repeat within a seed.
    r.handleNumber = handle.number;
    r.personHandle = personHandleOf(k);
    r.emailDomain = handle.domain;
    const Uuid id = uuid(k);
    r.uuidHigh = id.high;
    r.uuidLow = id.low;
    return r;
}

void Generator::nationalRecords(std::uint64_t k, std::span<Record> out, unsigned parts) const {
    // Permuted positions are not a run of consecutive persons that could be drawn together, so
    // these records are made one at a time.
    if (nationalSpace_) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = record(k + i);
        return;
    }
    constexpr std::size_t chunk = 64;
    std::array<dataset::Person, chunk> people;
    // Persons pass through a fixed buffer of 64, so 150 records are drawn as 64, 64 and 22.
    // Numbers continue across chunks: with k = 1000 the second chunk starts at record 1064.
    for (std::size_t from = 0; from < out.size(); from += chunk) {
        const std::size_t n = std::min(chunk, out.size() - from);
        national_->people(k + from, std::span<dataset::Person>(people.data(), n));
        for (std::size_t i = 0; i < n; ++i) out[from + i] = nationalRecord(people[i], k + from + i, parts);
    }
}

Record Generator::nationalRecordAt(std::uint64_t k) const {
    if (nationalSpace_) {
        const NationalSpace::Combination c = nationalSpace_->at(permutation_(Wide{0, k}));
        Record r = nationalRecord(c.person, k);
        // The combination's number and domain replace those nationalRecord() took from the
        // streams, so this has to come after that call; otherwise combinations that differ only
        // there could come out alike. The UUID still follows from k.
        r.handleNumber = c.handleNumber;
        r.personHandle = static_cast<std::uint64_t>(c.handleNumber);
        r.emailDomain = c.emailDomain;
        return r;
    }
    return nationalRecord(national_->person(k), k);
}

}  // namespace mimeon::generator
