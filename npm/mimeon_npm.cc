// The generator for the npm package: run requests set option by option from JavaScript's values
// as text, judged by the generator's own validation, and runs whose bytes JavaScript pulls block
// by block. Every call that can fail gives 0 and leaves its one-line message in
// mimeon_failure(). Built with Emscripten twice: the package's mimeon.wasm, with the card's tables
// only, and mimeon-us.wasm, which also draws from the national data set once its table is given
// (mimeon_table_supply) and hands out its people without JSON (mimeon_people_new).

#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/bind.h"
#include "generator/byte_buffer.h"
#include "generator/fields.h"
#include "generator/format.h"
#include "generator/request.h"
#include "generator/record.h"
#include "generator/run.h"
#if MIMEON_NATIONAL
#include <cstdlib>
#include <cstring>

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


#if MIMEON_NATIONAL
// People of the national data set for people() and records(), without JSON: for each block of
// records, each field of each record as one 8-byte slot, and the texts that are not the data
// set's own in one buffer beside them. JavaScript makes each of the data set's texts into a
// string once and builds the objects from the slots (api.js). A slot holds, by the field's kind:
//   place:  the text's place's row (the low placeRowBits bits) and its length (the others), then
//           its address in the table (which never moves): city, state, ZIP code, county and time
//           zone, where every place's row and texts fit (placesFit);
//   table:  the address of the text in the table and its length in bytes: the names;
//   text:   where the text starts and ends in the block's buffer, in bytes;
//   number: the value as a double, as JSON.parse reads the json format's text of it.
enum class SlotKind : char { place = 'p', table = 't', text = 'x', number = 'n' };

SlotKind slotKind(gen::Field field) {
    switch (field) {
        case gen::Field::city:
        case gen::Field::state:
        case gen::Field::zip:
        case gen::Field::county:
        case gen::Field::timeZone: return SlotKind::place;
        case gen::Field::firstName:
        case gen::Field::lastName: return SlotKind::table;
        case gen::Field::id:
        case gen::Field::age:
        case gen::Field::latitude:
        case gen::Field::longitude: return SlotKind::number;
        default: return SlotKind::text;
    }
}

// What of a national record the fields read (Generator::NationalParts).
unsigned partsOf(const std::vector<gen::Field>& fields) {
    unsigned parts = 0;
    for (const gen::Field field : fields) {
        switch (field) {
            case gen::Field::uuid:
            case gen::Field::email:
            case gen::Field::username: parts |= gen::Generator::streams; break;
            case gen::Field::age: parts |= gen::Generator::age; break;
            case gen::Field::county:
            case gen::Field::latitude:
            case gen::Field::longitude:
            case gen::Field::timeZone: parts |= gen::Generator::placeDetails; break;
            default: break;
        }
    }
    return parts;
}

struct PeopleRun {
    std::shared_ptr<const gen::BoundRun> bound;
    std::vector<gen::Field> fields;
    std::vector<SlotKind> kinds;
    std::string layout;  // "name:kind,...", the kinds SlotKind's letters
    unsigned parts = 0;
    std::uint64_t next = 0, end = 0;  // the record numbers left
    const char* firstZip = nullptr;   // the first place row's, where the rows start
    std::vector<gen::Record> records;
    std::vector<std::uint64_t> slots;
    gen::ByteBuffer texts;
    std::string text;   // a field's text from its text function
    bool ascii = true;  // the block's texts are ASCII: their byte offsets are JavaScript's
};

constexpr std::size_t placeRowBytes = 28;  // dataset/us_data.cc's
constexpr unsigned placeRowBits = 20;

// Whether every place's row number and texts fit a place slot.
bool placesFit(const mimeon::dataset::UsData& data) {
    if (data.placeCount() >= (1U << placeRowBits)) return false;
    constexpr std::size_t longest = (std::size_t{1} << (32 - placeRowBits)) - 1;
    for (std::uint32_t row = 0; row < data.placeCount(); ++row) {
        const mimeon::dataset::Place place = data.place(row);
        for (const std::string_view text : {place.city(), place.state(), place.zip(), place.county(), place.timeZone()}) {
            if (text.size() > longest) return false;
        }
    }
    return true;
}

std::uint64_t slotOf(std::uint32_t low, std::uint32_t high) { return low | std::uint64_t{high} << 32; }
std::uint32_t addressOf(std::string_view text) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(text.data())); }

std::string_view placeText(const gen::Record& r, gen::Field field) {
    switch (field) {
        case gen::Field::city: return r.city;
        case gen::Field::state: return r.state;
        case gen::Field::zip: return r.zip;
        case gen::Field::county: return r.county;
        default: return r.timeZone;
    }
}
double numberOf(const gen::Record& r, gen::Field field) {
    switch (field) {
        // A data set's ids count from 1 (ids past 2^53 are made again in JavaScript, exactly).
        case gen::Field::id: return static_cast<double>(r.number) + 1;
        case gen::Field::age: return r.age;
        // The quotient of two exact integers, rounded once: the double nearest the decimal text.
        case gen::Field::latitude: return r.latitude / 10000.0;
        default: return r.longitude / 10000.0;
    }
}

char* putDigits(char* at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    return at + width;
}
int digitsOf(unsigned value) { return value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1; }
char* putText(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// The street address, phone or birth date of a data set's person as their text functions write
// them (generator/field_table.h), for the values a data set's people have; null for others.
char* quickText(char* at, const gen::Record& r, gen::Field field) {
    switch (field) {
        case gen::Field::streetAddress:
            if (r.houseNumber < 1 || r.houseNumber > 9999 || r.street.size() > 200 || r.streetType.size() > 50) return nullptr;
            at = putDigits(at, static_cast<unsigned>(r.houseNumber), digitsOf(static_cast<unsigned>(r.houseNumber)));
            *at++ = ' ';
            at = putText(at, r.street);
            if (r.streetType.empty()) return at;
            *at++ = ' ';
            return putText(at, r.streetType);
        case gen::Field::phone:
            if (r.areaCode.size() > 8 || r.phonePrefix < 100 || r.phonePrefix > 999 || r.phoneLine < 0 || r.phoneLine > 9999 ||
                r.phoneLineDigits != 4) {
                return nullptr;
            }
            at = putText(at, r.areaCode);
            *at++ = ' ';
            at = putDigits(at, static_cast<unsigned>(r.phonePrefix), 3);
            *at++ = '-';
            return putDigits(at, static_cast<unsigned>(r.phoneLine), 4);
        case gen::Field::birthDate:
            if (r.birthYear < 1000 || r.birthYear > 9999 || r.birthMonth < 0 || r.birthMonth > 99 || r.birthDay < 0 || r.birthDay > 99) {
                return nullptr;
            }
            at = putDigits(at, static_cast<unsigned>(r.birthYear), 4);
            *at++ = '-';
            at = putDigits(at, static_cast<unsigned>(r.birthMonth), 2);
            *at++ = '-';
            return putDigits(at, static_cast<unsigned>(r.birthDay), 2);
        case gen::Field::sex: *at++ = r.sex; return at;
        default: return nullptr;
    }
}
// The most bytes quickText writes.
constexpr std::size_t quickTextBytes = 4 + 1 + 200 + 1 + 50;

// The next block of at most `most` records into the run's slots and texts; their number.
std::size_t fillPeople(PeopleRun& run, std::size_t most) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(most, run.end - run.next));
    run.records.resize(n);
    const gen::Generator& generator = *run.bound->generator();
    generator.nationalRecords(run.next, std::span<gen::Record>(run.records.data(), n), run.parts);
    run.next += n;
    const std::size_t width = run.fields.size();
    run.slots.resize(n * width);
    run.texts.clear();
    std::uint64_t* slot = run.slots.data();
    for (const gen::Record& r : run.records) {
        const auto row = static_cast<std::uint32_t>(static_cast<std::size_t>(r.zip.data() - run.firstZip) / placeRowBytes);
        for (std::size_t j = 0; j < width; ++j) {
            const gen::Field field = run.fields[j];
            switch (run.kinds[j]) {
                case SlotKind::place: {
                    const std::string_view text = placeText(r, field);
                    *slot = slotOf(row | static_cast<std::uint32_t>(text.size()) << placeRowBits, addressOf(text));
                    break;
                }
                case SlotKind::table: {
                    const std::string_view text = field == gen::Field::firstName ? r.firstName : r.lastName;
                    *slot = slotOf(addressOf(text), static_cast<std::uint32_t>(text.size()));
                    break;
                }
                case SlotKind::number: {
                    const double value = numberOf(r, field);
                    std::memcpy(slot, &value, sizeof value);
                    break;
                }
                case SlotKind::text: {
                    const std::size_t from = run.texts.size();
                    char* at = run.texts.reserve(quickTextBytes);
                    if (char* end = quickText(at, r, field)) {
                        run.texts.commitTo(end);
                    } else {
                        run.text.clear();
                        gen::describe(field).text(run.text, r);
                        run.texts.append(run.text);
                    }
                    *slot = slotOf(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(run.texts.size()));
                    break;
                }
            }
            ++slot;
        }
    }
    unsigned char high = 0;
    for (const char c : run.texts.view()) high |= static_cast<unsigned char>(c);
    run.ascii = high < 0x80;
    return n;
}
#endif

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

// A run of people() for the request (which draws from the national data set and has a seed);
// freed by mimeon_people_free. Its fields and their kinds: mimeon_people_layout.
EMSCRIPTEN_KEEPALIVE PeopleRun* mimeon_people_new(const gen::RunRequest* request) {
    gen::Bound bound = gen::bind(*request);
    failure = std::move(bound.problem.message);
    if (!failure.empty()) return nullptr;
    if (!bound.run->generator() || !bound.run->generator()->national()) {
        failure = "mimeon: people of the national data set only, with a seed";
        return nullptr;
    }
    try {
        auto run = std::make_unique<PeopleRun>();
        const mimeon::dataset::UsData& data = bound.run->generator()->nationalData();
        static const bool fit = placesFit(data);  // the module's one data set
        run->fields = bound.run->request().chosenFields();
        for (const gen::Field field : run->fields) {
            SlotKind kind = slotKind(field);
            if (kind == SlotKind::place && !fit) kind = SlotKind::text;
            run->kinds.push_back(kind);
            if (!run->layout.empty()) run->layout += ',';
            run->layout.append(gen::fieldName(field)).append(1, ':').append(1, static_cast<char>(kind));
        }
        run->parts = partsOf(run->fields);
        run->firstZip = data.place(0).zip().data();
        const gen::RunPlan& plan = bound.run->plan();
        run->next = plan.first + plan.from;
        run->end = plan.first + plan.to;
        run->bound = std::move(bound.run);
        return run.release();
    } catch (const std::exception& error) {
        failure = error.what();
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE void mimeon_people_free(PeopleRun* run) { delete run; }
EMSCRIPTEN_KEEPALIVE const char* mimeon_people_layout(const PeopleRun* run) { return run->layout.c_str(); }

// The run's next block of at most `most` people: their number (0 after the last, -1 on a
// failure); their slots at mimeon_people_slots, their texts' bytes at mimeon_people_texts (as
// many as mimeon_people_text_bytes says; negative when they are not all ASCII).
EMSCRIPTEN_KEEPALIVE int mimeon_people_next(PeopleRun* run, int most) {
    try {
        return static_cast<int>(fillPeople(*run, static_cast<std::size_t>(most)));
    } catch (const std::exception& error) {
        failure = error.what();
        return -1;
    }
}
EMSCRIPTEN_KEEPALIVE const std::uint64_t* mimeon_people_slots(const PeopleRun* run) { return run->slots.data(); }
EMSCRIPTEN_KEEPALIVE const char* mimeon_people_texts(const PeopleRun* run) { return run->texts.data(); }
EMSCRIPTEN_KEEPALIVE int mimeon_people_text_bytes(const PeopleRun* run) {
    const int size = static_cast<int>(run->texts.size());
    return run->ascii ? size : -size - 1;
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
