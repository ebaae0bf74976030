// The generator on one core, into memory: records drawn and written into a block buffer that is
// reused, as the command line does before each write to its output.

#include <benchmark/benchmark.h>

#include "generator/fields.h"
#include "generator/filters.h"
#include "generator/format.h"
#include "generator/format_from_texts.h"
#include "generator/generator.h"
#include "generator/unique_space.h"

namespace {

using namespace mimeon::generator;

constexpr std::uint64_t recordsPerBlock = 8192;

void writeFormat(benchmark::State& state, const Format& format, const Generator& generator) {
    ByteBuffer block;
    std::uint64_t k = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        block.clear();
        format.records(block, generator, 0, k, k + recordsPerBlock, ~std::uint64_t{0});
        k += recordsPerBlock;
        bytes += block.size();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * recordsPerBlock));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / static_cast<double>(state.iterations() * recordsPerBlock);
}

void writeFormat(benchmark::State& state, const char* name, const Generator& generator, const FormatOptions& options = {}) {
    writeFormat(state, *findFormat(name)->make(options), generator);
}

void csvIntoMemory(benchmark::State& state) { writeFormat(state, "csv", Generator(1)); }
void tsvIntoMemory(benchmark::State& state) { writeFormat(state, "tsv", Generator(1)); }
void ndjsonIntoMemory(benchmark::State& state) { writeFormat(state, "ndjson", Generator(1)); }
void jsonIntoMemory(benchmark::State& state) { writeFormat(state, "json", Generator(1)); }
void cardIntoMemory(benchmark::State& state) { writeFormat(state, "card", Generator(1)); }
void uniqueCsvIntoMemory(benchmark::State& state) { writeFormat(state, "csv", Generator(1, UniqueSpace(defaultFields))); }

// The card's eight fields and the five of a users table (id, uuid, email, username, age), beside
// csvIntoMemory's eight; and the same written from the fields' text functions, the loop that the
// writers keep for fields that have no pieces.
FormatOptions everyField() {
    FormatOptions options;
    options.fields.clear();
    for (const FieldDescriptor& field : fieldTable()) options.fields.push_back(field.field);
    return options;
}
void everyFieldCsvIntoMemory(benchmark::State& state) { writeFormat(state, "csv", Generator(1), everyField()); }
void everyFieldTsvIntoMemory(benchmark::State& state) { writeFormat(state, "tsv", Generator(1), everyField()); }
void everyFieldNdjsonIntoMemory(benchmark::State& state) { writeFormat(state, "ndjson", Generator(1), everyField()); }
void everyFieldJsonIntoMemory(benchmark::State& state) { writeFormat(state, "json", Generator(1), everyField()); }
void everyFieldCsvFromTextsIntoMemory(benchmark::State& state) {
    writeFormat(state, *makeFormatFromTexts("csv", everyField()), Generator(1));
}
// The same with a filtered draw: three states, an age window.
Filters threeStatesAged45To55() {
    mimeon::dataset::DrawOptions choice(cardReferenceDate);
    choice.states = {"CA", "TX", "NY"};
    choice.minAge = 45;
    choice.maxAge = 55;
    Filters filters;
    makeFilters(choice, filters);
    return filters;
}
void filteredEveryFieldCsvIntoMemory(benchmark::State& state) {
    writeFormat(state, "csv", Generator(1, threeStatesAged45To55()), everyField());
}
void filteredCsvIntoMemory(benchmark::State& state) { writeFormat(state, "csv", Generator(1, threeStatesAged45To55())); }

// The draw alone: record k's ten numbers from (seed, k).
void drawsOnly(benchmark::State& state) {
    const Generator generator(1);
    std::uint64_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(generator.draws(k++));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(csvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(everyFieldCsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(everyFieldCsvFromTextsIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(filteredCsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(filteredEveryFieldCsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(tsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(ndjsonIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(jsonIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(everyFieldTsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(everyFieldNdjsonIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(everyFieldJsonIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(cardIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(uniqueCsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(drawsOnly)->MinWarmUpTime(0.3);
BENCHMARK_MAIN();
