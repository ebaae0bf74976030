// The schema reader on arbitrary text: PostgreSQL's parser takes it or not, and what it makes of
// the tree is a schema or a SchemaError, never a crash; a schema read plans and fills or is refused.
#include <cstdint>
#include <memory>
#include <string>

#include "fill/plan.h"
#include "fill/schema.h"
#include "fill/write.h"
#include "fuzz/discard_sink.h"
#include "generator/sink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;  // the parser takes a C string
    try {
        mimeon::fill::Overrides overrides;
        const mimeon::fill::Schema schema = mimeon::fill::readPostgresSchema(text, "fuzz.sql");
        for (const auto& table : schema.tables) overrides.rows[table.name] = 5;
        const mimeon::fill::Plan plan = mimeon::fill::makePlan(schema, overrides, 1);
        mimeon::fill::writeFill(plan, {}, [](const std::string&) { return std::make_unique<fuzz_support::DiscardSink>(); });
    } catch (const mimeon::fill::SchemaError&) {
    }
    return 0;
}
