// The generator in the page: a run of records of a seed in one of the generator's formats, made
// into one buffer that the page offers as a file. Built as a module of its own, run in a worker.

#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "generator/byte_buffer.h"
#include "generator/format.h"
#include "generator/generator.h"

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

// Records 0 to count - 1 of the seed (its high and low 32 bits) in format `index`: the bytes at
// mimeon_made_bytes(), mimeon_made_size() of them; 0 on failure, with mimeon_failure() saying why.
EMSCRIPTEN_KEEPALIVE int mimeon_make(std::uint32_t seedHigh, std::uint32_t seedLow, std::uint32_t count, int index) {
    made = mimeon::generator::ByteBuffer();
    failure.clear();
    try {
        const auto formats = pageFormats();
        if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) throw std::invalid_argument("no such format");
        const auto format = formats[static_cast<std::size_t>(index)]->make(mimeon::generator::FormatOptions{});
        const mimeon::generator::Generator generator((std::uint64_t{seedHigh} << 32) | seedLow);
        format->begin(made, count);
        format->records(made, generator, 0, 0, count, count);
        format->end(made, count);
        return 1;
    } catch (const std::exception& error) {
        made = mimeon::generator::ByteBuffer();
        failure = error.what();
        return 0;
    }
}

EMSCRIPTEN_KEEPALIVE const char* mimeon_made_bytes() { return made.data(); }
EMSCRIPTEN_KEEPALIVE int mimeon_made_size() { return static_cast<int>(made.size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_failure() { return failure.c_str(); }
}
