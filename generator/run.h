#pragma once

#include <cstdint>
#include <functional>

#include "generator/format.h"
#include "generator/generator.h"
#include "generator/sink.h"

namespace mimeon::generator {

// Positions from (inclusive) to to (exclusive) of a run of `count` records; position p is record
// first + p. A shard writes the run's begin bytes only if it is the first shard and its end
// bytes only if it is the last.
struct RunPlan {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool writeBegin = true;
    bool writeEnd = true;
    unsigned threads = 1;
};

// Slice `index` (1 to shards) of `count` records cut into `shards` equal contiguous slices.
struct Slice {
    std::uint64_t from;
    std::uint64_t to;
};
Slice shardSlice(std::uint64_t count, std::uint64_t index, std::uint64_t shards);

// Called from the writing thread after each block with the records written so far.
using Progress = std::function<void(std::uint64_t written)>;

// Writes the plan's records in order through the sink, drawing them on `threads` threads with
// a bounded number of blocks in flight; the bytes do not depend on the thread count. Calls
// sink.finish() at the end; on any exception calls sink.abandon() and rethrows.
void runPlan(const Generator& generator, const Format& format, Sink& sink, const RunPlan& plan,
             const Progress& progress = {});

}  // namespace mimeon::generator
