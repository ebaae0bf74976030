// The generator in the page: a run request set option by option from the form's texts, judged
// by the generator's own validation, and its output pulled block by block into one buffer that
// the page offers as a file. Built as a module of its own, run in a worker.

#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/fields.h"
#include "generator/format.h"
#include "generator/message_text.h"
#include "generator/request.h"
#include "generator/run.h"

namespace {

namespace gen = mimeon::generator;

// The formats the page offers: every one that is a stream of bytes. One that needs a file of its
// own (the database writer's) needs a file system; in the page it would be no file.
std::vector<const gen::FormatDescriptor*> pageFormats() {
    std::vector<const gen::FormatDescriptor*> offered;
    for (const auto& entry : gen::formats()) {
        if (!entry.needsFile) offered.push_back(&entry);
    }
    return offered;
}

// The options the form sets; the others (an output file, threads, shards) are the command line's.
constexpr std::string_view formOptions[] = {"format", "count", "seed", "start", "fields", "unique"};

// The page makes its file in memory: at most this many records.
constexpr std::uint64_t mostRecords = 100000;

gen::RunRequest request;
std::string made;
std::string failure;
std::string text;  // the last text handed to the page

const char* handOut(std::string_view value) {
    text.assign(value);
    return text.c_str();
}

}  // namespace

extern "C" {

// Format `index`'s name, summary, file extension and media type (`what` 0 to 3), as a C string
// valid until the next call; whether --fields applies to it.
EMSCRIPTEN_KEEPALIVE int mimeon_format_count() { return static_cast<int>(pageFormats().size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_format_text(int index, int what) {
    const auto formats = pageFormats();
    if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) return handOut("");
    const gen::FormatDescriptor& format = *formats[static_cast<std::size_t>(index)];
    switch (what) {
        case 0: return handOut(format.name);
        case 1: return handOut(format.summary);
        case 2: return handOut(format.extension);
        case 3: return handOut(format.mediaType);
        default: return handOut("");
    }
}
EMSCRIPTEN_KEEPALIVE int mimeon_format_takes_fields(int index) {
    const auto formats = pageFormats();
    if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) return 0;
    return formats[static_cast<std::size_t>(index)]->takesFields ? 1 : 0;
}

// Every field, by name, and its place among the default columns (from 0), or -1 for a field
// that is not one of them.
EMSCRIPTEN_KEEPALIVE int mimeon_field_count() { return static_cast<int>(gen::fieldTable().size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_field_name(int index) {
    const auto table = gen::fieldTable();
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return handOut("");
    return handOut(table[static_cast<std::size_t>(index)].name);
}
EMSCRIPTEN_KEEPALIVE int mimeon_field_default_place(int index) {
    const auto table = gen::fieldTable();
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return -1;
    for (std::size_t place = 0; place < gen::defaultFields.size(); ++place) {
        if (gen::defaultFields[place] == table[static_cast<std::size_t>(index)].field) return static_cast<int>(place);
    }
    return -1;
}

// A new request, every option at its default.
EMSCRIPTEN_KEEPALIVE void mimeon_request_new() {
    request = gen::RunRequest();
    failure.clear();
}

// Option `name` of the request from its text, as the command line takes it (a flag ignores the
// text); 0 if it is refused, with mimeon_failure() saying why in one line.
EMSCRIPTEN_KEEPALIVE int mimeon_request_set(const char* name, const char* value) {
    const std::string_view option = name;
    bool offered = false;
    for (std::string_view o : formOptions) offered = offered || o == option;
    if (!offered) {
        failure = gen::cat({"the page has no option ", gen::quoted(option)});
        return 0;
    }
    const gen::RequestOption* entry = gen::findRequestOption(option);
    const bool flag = entry && entry->value.empty();
    failure = gen::setRequestOption(request, option, flag || !value ? std::nullopt : std::optional<std::string_view>(value));
    return failure.empty() ? 1 : 0;
}

// The request's count, seed and first record number (`which` 0 to 2) in decimal, for the file's name.
EMSCRIPTEN_KEEPALIVE const char* mimeon_request_number(int which) {
    const std::uint64_t value = which == 0 ? request.count : which == 1 ? request.seed.value_or(0) : request.start;
    return handOut(std::to_string(value));
}

// The request's output: the bytes at mimeon_made_bytes(), mimeon_made_size() of them; 0 if the
// request is refused, with mimeon_failure() saying why in one line.
EMSCRIPTEN_KEEPALIVE int mimeon_make() {
    made = std::string();
    failure = gen::validate(request);
    if (failure.empty() && !request.seed) failure = "no seed";
    if (failure.empty() && (request.count < 1 || request.count > mostRecords)) {
        failure = gen::cat({"the page makes files of 1 to ", std::to_string(mostRecords), " records"});
    }
    if (!failure.empty()) return 0;
    try {
        gen::Run run(request);
        gen::pullAll(run, [](std::string_view bytes) { made.append(bytes); });
        return 1;
    } catch (const std::exception& error) {
        made = std::string();
        failure = error.what();
        return 0;
    }
}

// Gives the made bytes' memory back.
EMSCRIPTEN_KEEPALIVE void mimeon_made_free() { std::string().swap(made); }

EMSCRIPTEN_KEEPALIVE const char* mimeon_made_bytes() { return made.data(); }
EMSCRIPTEN_KEEPALIVE int mimeon_made_size() { return static_cast<int>(made.size()); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_failure() { return failure.c_str(); }
}
