#pragma once

#include <cstddef>
#include <cstdint>

#include "generator/request.h"

namespace mimeon::generator {

// Positions [from, to) of a run of `count` records; position p is record first + p. A shard
// writes the run's begin bytes only if it is the first and its end bytes only if it is the last.
struct RunPlan {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool writeBegin = true;
    bool writeEnd = true;
    // The bytes a block should take when the run has no workers; 0 for the default. A host that
    // turns each block into something of its own at a cost per block (a JavaScript string) may
    // ask for larger ones. The bytes of the run are the same whatever the blocks.
    std::size_t blockBytes = 0;
};

// Slice `index` (1 to shards) of `count` records cut into `shards` equal contiguous slices.
struct Slice {
    std::uint64_t from;
    std::uint64_t to;
};
Slice shardSlice(std::uint64_t count, std::uint64_t index, std::uint64_t shards);

// The plan of a valid request: which records, which begin and end bytes. A standalone shard is
// planned as a run of its own over its slice's records.
RunPlan planOf(const RunRequest& request);

}  // namespace mimeon::generator
