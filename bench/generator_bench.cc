// The generator on one core, into memory: records drawn and written into a block buffer that is
// reused, as the command line does before each write to its output.

#include <benchmark/benchmark.h>

#include "generator/format.h"
#include "generator/generator.h"
#include "generator/unique_space.h"

namespace {

using namespace mimeon::generator;

constexpr std::uint64_t recordsPerBlock = 8192;

void writeFormat(benchmark::State& state, const char* name, const Generator& generator) {
    const auto format = findFormat(name)->make({});
    ByteBuffer block;
    std::uint64_t k = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        block.clear();
        format->records(block, generator, 0, k, k + recordsPerBlock, ~std::uint64_t{0});
        k += recordsPerBlock;
        bytes += block.size();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * recordsPerBlock));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / static_cast<double>(state.iterations() * recordsPerBlock);
}

void csvIntoMemory(benchmark::State& state) { writeFormat(state, "csv", Generator(1)); }
void tsvIntoMemory(benchmark::State& state) { writeFormat(state, "tsv", Generator(1)); }
void ndjsonIntoMemory(benchmark::State& state) { writeFormat(state, "ndjson", Generator(1)); }
void jsonIntoMemory(benchmark::State& state) { writeFormat(state, "json", Generator(1)); }
void cardIntoMemory(benchmark::State& state) { writeFormat(state, "card", Generator(1)); }
void uniqueCsvIntoMemory(benchmark::State& state) {
    writeFormat(state, "csv", Generator(1, UniqueSpace(defaultFields)));
}

// The draw alone: record k's ten numbers from (seed, k).
void drawsOnly(benchmark::State& state) {
    const Generator generator(1);
    std::uint64_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(generator.draws(k++));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(csvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(tsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(ndjsonIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(jsonIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(cardIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(uniqueCsvIntoMemory)->MinWarmUpTime(0.3);
BENCHMARK(drawsOnly)->MinWarmUpTime(0.3);
BENCHMARK_MAIN();
