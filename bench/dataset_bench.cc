// The national data set's draw on one core: person k of a seed, every field drawn (sex, birth
// date, first name, surname, place, phone, street), nothing written.

#include <benchmark/benchmark.h>

#include <vector>

#include "dataset/us_data.h"

namespace {

using namespace mimeon::dataset;

void usPersonDraw(benchmark::State& state) {
    const UsData& data = UsData::builtIn();
    const UsGenerator generator(1, DrawOptions{data.referenceDate(), false});
    // The tables are built on first use: draw enough people beforehand to build them all.
    for (std::uint64_t k = 0; k < 200000; ++k) benchmark::DoNotOptimize(generator.person(k));
    std::uint64_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(generator.person(k++));
    state.SetItemsProcessed(state.iterations());
}

// The draw with the texts of the default fields read, as a writer reads them: first and last
// name, street, city, state, ZIP code, phone, birth date.
void usDefaultFields(benchmark::State& state) {
    const UsData& data = UsData::builtIn();
    const UsGenerator generator(1, DrawOptions{data.referenceDate(), false});
    for (std::uint64_t k = 0; k < 200000; ++k) benchmark::DoNotOptimize(generator.person(k));
    std::uint64_t k = 0;
    for (auto _ : state) {
        const Person p = generator.person(k++);
        std::size_t bytes = p.firstName.size() + p.lastName.size() + p.streetName.size() + p.streetType.size() +
                            p.place.city().size() + p.place.state().size() + p.place.zip().size();
        bytes += static_cast<std::size_t>(p.firstName[0] + p.lastName[0] + p.streetName[0] + p.place.city()[0] +
                                          p.place.zip()[4] + p.phone.line + p.birthDate.day);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

// People drawn 64 at a time, as the writers draw them.
void usPeopleInBatches(benchmark::State& state) {
    const UsData& data = UsData::builtIn();
    const UsGenerator generator(1, DrawOptions{data.referenceDate(), false});
    std::vector<Person> people(64);
    for (std::uint64_t k = 0; k < 200000; k += people.size()) generator.people(k, people);
    std::uint64_t k = 0;
    for (auto _ : state) {
        generator.people(k, people);
        k += people.size();
        benchmark::DoNotOptimize(people.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * people.size()));
}

// Loading the built-in table: what a run of one person pays before its first draw (the place
// and surname tables, one year's names).
void usFirstPerson(benchmark::State& state) {
    for (auto _ : state) {
        const UsData data(UsData::builtInBytes());
        benchmark::DoNotOptimize(data.draw(keyedPersonWords(splitMix64(1 + golden64), 0), DrawOptions{data.referenceDate(), false}));
    }
}

}  // namespace

BENCHMARK(usPersonDraw)->MinWarmUpTime(0.3);
BENCHMARK(usDefaultFields)->MinWarmUpTime(0.3);
BENCHMARK(usPeopleInBatches)->MinWarmUpTime(0.3);
BENCHMARK(usFirstPerson)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
