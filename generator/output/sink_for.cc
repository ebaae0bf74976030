/*
 * Picks a run's sink, testing first for a format that needs its own file, then for an output path,
 * with standard output as the fallback.
 */
#include "generator/output/sink_for.h"

#include "generator/output/fd_sink.h"
#include "generator/output/output_file.h"
#include "generator/output/sqlite_sink.h"

namespace mimeon::generator {

std::unique_ptr<Sink> sinkFor(const BoundRun& bound) {
    const RunRequest& request = bound.request();
    if (bound.format().needsFile) {
        // The path is dereferenced unchecked, so such a run must have one.
        return std::make_unique<SqliteSink>(*request.output, bound.formatOptions(Destination::stream),
                                            request.replace ? ExistingFile::replace : ExistingFile::appendTo);
    }
    if (request.output) return std::make_unique<FileSink>(*request.output);
    return std::make_unique<StdoutSink>();
}

}  // namespace mimeon::generator
