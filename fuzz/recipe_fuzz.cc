// The recipe reader on arbitrary bytes: it gives overrides or a RecipeError, never anything else;
// the overrides a plan takes give rows without a crash, a plan it cannot make a SchemaError.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "fill/plan.h"
#include "fill/recipe.h"
#include "fill/schema.h"
#include "fill/write.h"
#include "fuzz/discard_sink.h"
#include "generator/sink.h"

namespace {

constexpr std::string_view schemaText =
    "CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy');\n"
    "CREATE TABLE users (id serial PRIMARY KEY, email text UNIQUE, phone text, score numeric(6,2) CHECK (score >= 0),\n"
    "  mood mood, born date, seen timestamptz, n smallint CHECK (n BETWEEN 1 AND 9), ok boolean, ref uuid);\n"
    "CREATE TABLE orders (id bigserial PRIMARY KEY, user_id int NOT NULL REFERENCES users, total real,\n"
    "  line smallint NOT NULL, note varchar(12), UNIQUE (user_id, line));\n";

const mimeon::fill::Schema& schema() {
    static const mimeon::fill::Schema read = mimeon::fill::readPostgresSchema(schemaText, "fuzz.sql");
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mimeon::fill::Overrides overrides;
    try {
        overrides = mimeon::fill::readRecipe(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const mimeon::fill::RecipeError&) {
        return 0;
    }
    // Few rows, so each input is quick.
    for (auto& [table, rows] : overrides.rows) rows %= 40;
    for (auto& [table, per] : overrides.perParent) {
        per.high %= 8;
        per.low = std::min(per.low, per.high);
    }
    try {
        const mimeon::fill::Plan plan = mimeon::fill::makePlan(schema(), overrides, 7);
        mimeon::fill::explainPlan(plan);
        mimeon::fill::writeFill(plan, {}, [](const std::string&) { return std::make_unique<fuzz_support::DiscardSink>(); });
    } catch (const mimeon::fill::SchemaError&) {
    }
    return 0;
}
