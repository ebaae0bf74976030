// The generator in the page: a run of records of a seed in one of the generator's formats, made
// into one buffer that the page offers as a file. Built as a module of its own, run in a worker.

#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "generator/byte_buffer.h"
#include "generator/format.h"
#include "generator/generator.h"
#include "generator/message_text.h"
#include "generator/record.h"
#include "generator/unique_space.h"

namespace {

// The formats the page offers: every one that is a stream of bytes. One that needs a file of its
// own (the database writer's) needs a file system; in the page it would be no file.
std::vector<const mimeon::generator::FormatDescriptor*> pageFormats() {
    std::vector<const mimeon::generator::FormatDescriptor*> offered;
    for (const auto& entry : mimeon::generator::formats()) {
        if (!entry.needsFile) offered.push_back(&entry);
    }
    return offered;
}

mimeon::generator::ByteBuffer made;
std::string failure;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int mimeon_format_count() { return static_cast<int>(pageFormats().size()); }

// The name and the one-line summary of format `index`, as C strings that live as long as the module.
EMSCRIPTEN_KEEPALIVE const char* mimeon_format_name(int index) {
    static std::string names[16];
    const auto formats = pageFormats();
    if (index < 0 || static_cast<std::size_t>(index) >= formats.size() || index >= 16) return "";
    return (names[index] = std::string(formats[static_cast<std::size_t>(index)]->name)).c_str();
}
EMSCRIPTEN_KEEPALIVE const char* mimeon_format_summary(int index) {
    static std::string summaries[16];
    const auto formats = pageFormats();
    if (index < 0 || static_cast<std::size_t>(index) >= formats.size() || index >= 16) return "";
    return (summaries[index] = std::string(formats[static_cast<std::size_t>(index)]->summary)).c_str();
}

EMSCRIPTEN_KEEPALIVE int mimeon_format_takes_fields(int index) {
    const auto formats = pageFormats();
    if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) return 0;
    return formats[static_cast<std::size_t>(index)]->takesFields ? 1 : 0;
}

// The columns, in their default order.
EMSCRIPTEN_KEEPALIVE int mimeon_field_count() { return static_cast<int>(mimeon::generator::fieldNames.size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_field_name(int index) {
    static std::string names[mimeon::generator::fieldNames.size()];
    if (index < 0 || static_cast<std::size_t>(index) >= mimeon::generator::fieldNames.size()) return "";
    return (names[index] = std::string(mimeon::generator::fieldNames[static_cast<std::size_t>(index)])).c_str();
}

// Records start to start + count - 1 of the seed (each number as its high and low 32 bits) in
// format `index`, the columns `fields` (names separated by commas; null for the default ones),
// pairwise distinct in them if `unique`: the bytes at mimeon_made_bytes(), mimeon_made_size() of
// them; 0 on failure, with mimeon_failure() saying why in one line.
EMSCRIPTEN_KEEPALIVE int mimeon_make(std::uint32_t seedHigh, std::uint32_t seedLow, std::uint32_t startHigh,
                                     std::uint32_t startLow, std::uint32_t count, int index, const char* fields, int unique) {
    namespace gen = mimeon::generator;
    made = gen::ByteBuffer();
    failure.clear();
    try {
        const auto formats = pageFormats();
        if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) throw std::invalid_argument("no such format");
        gen::FormatOptions options;
        if (fields) {
            options.fields.clear();
            std::string_view rest = fields;
            for (;;) {
                const std::size_t comma = rest.find(',');
                const std::string_view name = rest.substr(0, comma);
                const auto field = gen::fieldFromName(name);
                if (!field) throw std::invalid_argument(gen::cat({"unknown column ", gen::quoted(name)}));
                for (gen::Field f : options.fields) {
                    if (f == *field) throw std::invalid_argument(gen::cat({"the column ", gen::quoted(name), " is named twice"}));
                }
                options.fields.push_back(*field);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        const std::uint64_t start = (std::uint64_t{startHigh} << 32) | startLow;
        if (count > 0 && start > std::numeric_limits<std::uint64_t>::max() - (count - 1)) {
            throw std::invalid_argument("the records go past record 18446744073709551615");
        }
        const std::uint64_t seed = (std::uint64_t{seedHigh} << 32) | seedLow;
        gen::UniqueSpace space(options.fields);
        if (unique && static_cast<gen::uint128>(start) + count > space.size()) {
            throw std::invalid_argument(gen::cat({"the columns chosen allow only ", gen::decimalText(space.size()),
                                                  " distinct records, and these go up to record ",
                                                  gen::decimalText(static_cast<gen::uint128>(start) + count - 1)}));
        }
        const gen::Generator generator = unique ? gen::Generator(seed, space) : gen::Generator(seed);
        const auto format = formats[static_cast<std::size_t>(index)]->make(options);
        format->begin(made, count);
        format->records(made, generator, start, 0, count, count);
        format->end(made, count);
        return 1;
    } catch (const std::exception& error) {
        made = gen::ByteBuffer();
        failure = error.what();
        return 0;
    }
}

EMSCRIPTEN_KEEPALIVE const char* mimeon_made_bytes() { return made.data(); }
EMSCRIPTEN_KEEPALIVE int mimeon_made_size() { return static_cast<int>(made.size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_failure() { return failure.c_str(); }
}
