#pragma once

#include <optional>
#include <string>
#include <vector>

#include "generator/sink.h"
#include "mask/stream.h"

namespace mimeon::mask {

// The readers and writers of each format (maskStream picks one). None calls finish().
void maskDelimited(char delimiter, Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options);
void maskPgDump(Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options);
void maskNdjson(Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options);

// A table named by a CSV, TSV or NDJSON input: every rule must name it.
void checkOnlyTable(const std::string& table, const Rules& rules);

}  // namespace mimeon::mask

namespace mimeon::mask {

// What --suggest looks at: a table's columns and its first rows, decoded (a NULL as nullopt).
struct SampledTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
};
SampledTable sampleDelimited(char delimiter, Input& input, const std::string& table, std::size_t rows);
std::vector<SampledTable> sampleDump(Input& input, std::size_t rows);

}  // namespace mimeon::mask
