// The generator for the npm package: run requests set option by option from JavaScript's values
// as text, judged by the generator's own validation, and runs whose bytes JavaScript pulls block
// by block. Every call that can fail gives 0 and leaves its one-line message in
// mimeon_failure(). Built with Emscripten twice: the package's mimeon.wasm, with the card's tables
// only, and mimeon-us.wasm, which also draws from the national data set once its table is given
// (mimeon_table_supply).

#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/bind.h"
#include "generator/fields.h"
#include "generator/format.h"
#include "generator/request.h"
#include "generator/record.h"
#include "generator/run.h"
#if MIMEON_NATIONAL
#include <cstdlib>

#include "dataset/packed_table.h"
#include "dataset/supplied_table.h"
#endif

namespace {

namespace gen = mimeon::generator;

std::string failure;
std::string text;  // the last text handed out

const char* handOut(std::string_view value) {
    text.assign(value);
    return text.c_str();
}

struct PackageRun {
    gen::Run run;
    std::string_view bytes;  // the block handed out last
};


}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* mimeon_failure() { return failure.c_str(); }

// Format `index`'s name, summary, file extension and media type (`what` 0 to 3), as a C string
// valid until the next call, or whether it takes --fields, --table, a header, --crlf, --color, or
// needs a file (`what` 4 to 9, "1" or "0").
EMSCRIPTEN_KEEPALIVE int mimeon_format_count() { return static_cast<int>(gen::formats().size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_format_text(int index, int what) {
    const auto formats = gen::formats();
    if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) return handOut("");
    const gen::FormatDescriptor& format = formats[static_cast<std::size_t>(index)];
    const auto flag = [](bool on) { return handOut(on ? "1" : "0"); };
    switch (what) {
        case 0: return handOut(format.name);
        case 1: return handOut(format.summary);
        case 2: return handOut(format.extension);
        case 3: return handOut(format.mediaType);
        case 4: return flag(format.takesFields);
        case 5: return flag(format.takesTable);
        case 6: return flag(format.hasHeader);
        case 7: return flag(format.takesCrlf);
        case 8: return flag(format.takesColor);
        case 9: return flag(format.needsFile);
        default: return handOut("");
    }
}

// Field `index`'s name, header, SQL type and JSON type ("string" or "number") (`what` 0 to 3),
// its place among the default columns (`what` 4, from 0, or -1 for a field that is not one), and
// whether only the national data set records it (`what` 5, "1" or "0").
EMSCRIPTEN_KEEPALIVE int mimeon_field_count() { return static_cast<int>(gen::fieldTable().size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_field_text(int index, int what) {
    const auto fields = gen::fieldTable();
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return handOut("");
    const gen::FieldDescriptor& field = fields[static_cast<std::size_t>(index)];
    switch (what) {
        case 0: return handOut(field.name);
        case 1: return handOut(field.header);
        case 2: return handOut(field.sqlType);
        case 3: return handOut(field.jsonType == gen::JsonType::number ? "number" : "string");
        case 4:
            for (std::size_t place = 0; place < gen::defaultFields.size(); ++place) {
                if (gen::defaultFields[place] == field.field) return handOut(std::to_string(place));
            }
            return handOut("-1");
        case 5: return handOut(field.nationalOnly ? "1" : "0");
        default: return handOut("");
    }
}

// A new request, every option at its default; freed by mimeon_request_free.
EMSCRIPTEN_KEEPALIVE gen::RunRequest* mimeon_request_new() { return new gen::RunRequest(); }
EMSCRIPTEN_KEEPALIVE void mimeon_request_free(gen::RunRequest* request) { delete request; }

// Option `name` (the command line's long name) from its text, as the command line takes it; a
// null `value` for a flag.
EMSCRIPTEN_KEEPALIVE int mimeon_request_set(gen::RunRequest* request, const char* name, const char* value) {
    failure = gen::setRequestOption(*request, name, value ? std::optional<std::string_view>(value) : std::nullopt);
    return failure.empty() ? 1 : 0;
}

// The request's count, seed, first record number and number of fields (`which` 0 to 3) in
// decimal.
EMSCRIPTEN_KEEPALIVE const char* mimeon_request_number(const gen::RunRequest* request, int which) {
    const std::uint64_t value = which == 0   ? request->count
                                : which == 1 ? request->seed.value_or(0)
                                : which == 2 ? request->start
                                             : request->chosenFields().size();
    return handOut(std::to_string(value));
}

// Whether the request draws from the national data set: a run of it needs mimeon-us.wasm.
EMSCRIPTEN_KEEPALIVE int mimeon_request_national(const gen::RunRequest* request) { return request->dataSetName() == "us" ? 1 : 0; }

#if MIMEON_NATIONAL
// The national data set's table, `size` bytes at `bytes` (from malloc), given once before the
// first run that draws from it: as the package ships it, packed (dataset/packed_table.h), or as
// the table itself. Once given, the module keeps the bytes (and frees them when it has unpacked
// them), for the rest of its life.
EMSCRIPTEN_KEEPALIVE int mimeon_table_supply(unsigned char* bytes, int size) {
    static std::vector<unsigned char> unpacked;
    try {
        const mimeon::dataset::Bytes given(bytes, static_cast<std::size_t>(size));
        if (!mimeon::dataset::isPackedTable(given)) {
            mimeon::dataset::supplyBuiltInTable(given);
            return 1;
        }
        std::vector<unsigned char> table = mimeon::dataset::unpackTable(given);
        mimeon::dataset::supplyBuiltInTable(table);
        unpacked = std::move(table);  // the same bytes: a vector's move keeps them in place
        std::free(bytes);
        return 1;
    } catch (const std::exception& error) {
        failure = error.what();
        return 0;
    }
}
#endif

// Whether the request can run as asked (bind()), without running it.
EMSCRIPTEN_KEEPALIVE int mimeon_request_check(const gen::RunRequest* request) {
    failure = gen::bind(*request).problem.message;
    return failure.empty() ? 1 : 0;
}

// A run of the request, which needs a seed; freed by mimeon_run_free. `asArrays`, for the json
// format: without the run's begin and end bytes, each block one JSON array of its records.
EMSCRIPTEN_KEEPALIVE PackageRun* mimeon_run_new(const gen::RunRequest* request, int asArrays) {
    gen::Bound bound = gen::bind(*request);
    failure = std::move(bound.problem.message);
    if (!failure.empty()) return nullptr;
    try {
        gen::RunHost host;
        if (asArrays) host.framing = gen::RunHost::Framing::blocks;
        // text() and bytes() join the blocks into one string or array: a few large blocks cost
        // JavaScript less than many small ones (each decoded, then copied again by the join).
        // people() and records() parse each block as it comes, so theirs stay small.
        else host.blockBytes = 4u << 20;
        return new PackageRun{gen::Run(std::move(bound.run), host), {}};
    } catch (const std::exception& error) {
        failure = error.what();
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE void mimeon_run_free(PackageRun* run) { delete run; }

// The run's next block: its size in bytes, at mimeon_run_bytes(); 0 after the last; -1 on a
// failure.
EMSCRIPTEN_KEEPALIVE int mimeon_run_next(PackageRun* run) {
    try {
        for (;;) {
            const auto bytes = run->run.next();
            if (!bytes) {
                run->bytes = {};
                return 0;
            }
            if (bytes->empty()) continue;
            run->bytes = *bytes;
            return static_cast<int>(run->bytes.size());
        }
    } catch (const std::exception& error) {
        failure = error.what();
        return -1;
    }
}
EMSCRIPTEN_KEEPALIVE const char* mimeon_run_bytes(const PackageRun* run) { return run->bytes.data(); }
}
