#include "generator/format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "generator/filters.h"
#include "generator/format_from_texts.h"
#include "generator/generator.h"
#include "generator/run.h"
#include "generator/sink.h"
#include "identity/identity.h"
#include "identity/identity_card.h"
#include "tests/support/scripted_keyboard.h"

namespace mimeon::generator {
namespace {

// The bytes of a plan, pulled from a run on a pool of `threads` (none for one).
std::string bytesOf(std::shared_ptr<const Format> format, const Generator& generator, const RunPlan& plan, unsigned threads = 1) {
    std::optional<WorkerPool> pool;
    if (threads > 1) pool.emplace(threads);
    Run run(std::move(format), generator, plan, pool ? &*pool : nullptr);
    std::string bytes;
    pullAll(run, [&](std::string_view b) { bytes += b; });
    return bytes;
}

std::string runOf(const std::string& name, const FormatOptions& options, const Generator& generator, std::uint64_t count,
                  unsigned threads = 1, std::uint64_t first = 0) {
    RunPlan plan;
    plan.first = first;
    plan.count = count;
    plan.to = count;
    return bytesOf(findFormat(name)->make(options), generator, plan, threads);
}

// The fixture `name`; MIMEON_UPDATE_GOLDEN=1 writes it from `actual` first.
std::string golden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(MIMEON_GOLDEN_DIR) + "/" + name;
    if (std::getenv("MIMEON_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << actual;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct GoldenCase {
    const char* file;
    const char* format;
    std::uint64_t seed;
    std::uint64_t count;
    FormatOptions options;
    std::uint64_t first = 0;
};

TEST(Formats, MatchTheirGoldenOutputs) {
    FormatOptions fewFields;
    fewFields.fields = {Field::birthDate, Field::phone, Field::zip, Field::firstName};
    FormatOptions bare;
    bare.header = false;
    bare.crlf = true;
    FormatOptions colored;
    colored.color = true;
    const std::vector<GoldenCase> cases{
        {"seed7.csv", "csv", 7, 6, {}},
        {"seed7.tsv", "tsv", 7, 6, {}},
        {"seed7.ndjson", "ndjson", 7, 6, {}},
        {"seed7.json", "json", 7, 6, {}},
        {"seed7.card", "card", 7, 3, {}},
        {"seed7_color.card", "card", 7, 1, colored},
        {"seed18446744073709551615_fields.csv", "csv", 18446744073709551615ULL, 6, fewFields},
        {"seed18446744073709551615_fields.json", "json", 18446744073709551615ULL, 3, fewFields},
        {"seed0_crlf_no_header.csv", "csv", 0, 4, bare},
        {"seed0_empty.json", "json", 0, 0, {}},
        {"seed0_empty.csv", "csv", 0, 0, {}},
        // A two-digit phone prefix (99) and a three-digit line number (999), printed as drawn.
        {"seed7_record188.csv", "csv", 7, 1, bare, 188},
        {"seed7_record13932.card", "card", 7, 1, {}, 13932},
    };
    for (const GoldenCase& c : cases) {
        const std::string actual = runOf(c.format, c.options, Generator(c.seed), c.count, 1, c.first);
        EXPECT_EQ(actual, golden(c.file, actual)) << c.file;
    }
}

// The card's text is what the interactive card shows on its first eleven rows.
// The text writers build their fields from tables of pieces; each field must still read exactly
// as its one plain definition gives it, the phone's groups and the dates included.
TEST(Formats, FieldsReadAsTheirPlainTexts) {
    const Generator generator(77);
    FormatOptions options;
    options.header = false;
    const std::string tsv = runOf("tsv", options, generator, 20000);
    std::istringstream lines(tsv);
    std::string line;
    std::uint64_t k = 0;
    for (; std::getline(lines, line); ++k) {
        const Record r = generator.record(k);
        std::string expected;
        for (Field field : defaultFields) {
            if (field != defaultFields.front()) expected += '\t';
            appendFieldText(expected, r, field);
        }
        ASSERT_EQ(line, expected) << "record " << k;
    }
    EXPECT_EQ(k, 20000u);
}

TEST(Formats, CardIsTheScreenCardAsText) {
    const Generator generator(2026);
    const auto card = findFormat("card")->make({});
    for (std::uint64_t k = 0; k < 200; ++k) {
        const Record r = generator.record(k);
        ByteBuffer out;
        card->record(out, r, k, 200);

        Identity identity;
        identity.houseNumber = r.houseNumber;
        identity.phonePrefix = r.phonePrefix;
        identity.phoneLine = r.phoneLine;
        identity.birthDay = r.birthDay;
        identity.birthMonth = r.birthMonth;
        identity.birthYear = static_cast<std::int16_t>(r.birthYear - 1900);
        identity.firstName = r.firstName;
        identity.lastName = r.lastName;
        identity.street = r.street;
        identity.cityLine = r.cityLine;
        identity.areaCode = r.areaCode;
        TextConsole console;
        console.startConsole();
        ScriptedKeyboard keyboard{enterKey};
        showIdentityCard(console, keyboard, identity);
        std::istringstream rows(console.screenText());
        std::string expected, row;
        for (int i = 0; i < 11 && std::getline(rows, row); ++i) {
            row.erase(row.find_last_not_of(' ') + 1);
            expected += row + "\n";
        }
        ASSERT_EQ(out.view(), expected) << "record " << k;
    }
}

class EveryFormat : public ::testing::TestWithParam<const char*> {};

// Shards written apart and put together, and runs on any number of threads, give the bytes of
// the whole run.
TEST_P(EveryFormat, SlicesAndThreadsGiveTheBytesOfTheWholeRun) {
    const std::shared_ptr<const Format> format = findFormat(GetParam())->make({});
    const Generator generator(99);
    for (const std::uint64_t count : {0ULL, 1ULL, 5ULL, 100ULL}) {
        const std::string whole = runOf(GetParam(), {}, generator, count);
        for (std::uint64_t shards = 1; shards <= 7; ++shards) {
            std::string joined;
            for (std::uint64_t i = 1; i <= shards; ++i) {
                const Slice slice = shardSlice(count, i, shards);
                RunPlan plan;
                plan.count = count;
                plan.from = slice.from;
                plan.to = slice.to;
                plan.writeBegin = i == 1;
                plan.writeEnd = i == shards;
                joined += bytesOf(format, generator, plan, i % 2 == 0 ? 3 : 1);
            }
            ASSERT_EQ(joined, whole) << count << " records in " << shards << " shards";
        }
    }
    const std::uint64_t many = 60'000;
    const std::string oneThread = runOf(GetParam(), {}, generator, many, 1);
    for (const unsigned threads : {2U, 3U, 16U}) EXPECT_EQ(runOf(GetParam(), {}, generator, many, threads), oneThread) << threads;
}

// A record that no generator made (a default one, numbers out of their ranges) is refused, not
// read outside the writers' tables.
TEST_P(EveryFormat, ARecordNotFromAGeneratorIsRefused) {
    const auto format = findFormat(GetParam())->make({});
    ByteBuffer out;
    EXPECT_THROW(format->record(out, Record{}, 0, 1), std::invalid_argument);
    Record r = Generator(1).record(0);
    r.houseNumber = -32768;
    EXPECT_THROW(format->record(out, r, 0, 1), std::invalid_argument);
}

// A record written on its own (as a caller of the library does) is the bytes of the run.
TEST_P(EveryFormat, RecordByRecordIsTheRun) {
    const auto format = findFormat(GetParam())->make({});
    const Generator generator(5);
    const std::uint64_t n = 50, first = 1'000'000;
    ByteBuffer out;
    format->begin(out, n);
    for (std::uint64_t p = 0; p < n; ++p) format->record(out, generator.record(first + p), p, n);
    format->end(out, n);
    EXPECT_EQ(out.view(), runOf(GetParam(), {}, generator, n, 1, first));
}

INSTANTIATE_TEST_SUITE_P(All, EveryFormat, ::testing::Values("csv", "tsv", "ndjson", "json", "card"));

// Every field, in an order that puts each of the newer ones between the card's eight.
FormatOptions everyField() {
    FormatOptions options;
    options.fields = {Field::id, Field::firstName, Field::uuid, Field::lastName, Field::email, Field::streetAddress,
                      Field::city, Field::state, Field::zip, Field::phone, Field::username, Field::birthDate, Field::age};
    return options;
}

class EveryFieldFormat : public ::testing::TestWithParam<const char*> {};

// With every field, slices, threads and single records give the bytes of the whole run.
TEST_P(EveryFieldFormat, SlicesThreadsAndSingleRecordsGiveTheWholeRun) {
    const FormatOptions options = everyField();
    const std::shared_ptr<const Format> format = findFormat(GetParam())->make(options);
    const Generator generator(99);
    const std::uint64_t count = 2000, first = 123'456;
    const std::string whole = runOf(GetParam(), options, generator, count, 1, first);
    for (std::uint64_t shards : {2ULL, 7ULL}) {
        std::string joined;
        for (std::uint64_t i = 1; i <= shards; ++i) {
            const Slice slice = shardSlice(count, i, shards);
            RunPlan plan{first, count, slice.from, slice.to, i == 1, i == shards};
            joined += bytesOf(format, generator, plan, i % 2 == 0 ? 3 : 1);
        }
        EXPECT_EQ(joined, whole) << shards << " shards";
    }
    EXPECT_EQ(runOf(GetParam(), options, generator, 60'000, 4), runOf(GetParam(), options, generator, 60'000, 1));
    ByteBuffer out;
    format->begin(out, count);
    for (std::uint64_t p = 0; p < count; ++p) format->record(out, generator.record(first + p), p, count);
    format->end(out, count);
    EXPECT_EQ(out.view(), whole);
}

INSTANTIATE_TEST_SUITE_P(All, EveryFieldFormat, ::testing::Values("csv", "tsv", "ndjson", "json", "sql", "sqlite"));

// Each field reads as its plain text, in its place among the others.
TEST(Formats, EveryFieldReadsAsItsPlainText) {
    const Generator generator(78);
    FormatOptions options = everyField();
    options.header = false;
    std::istringstream lines(runOf("tsv", options, generator, 5000));
    std::string line;
    std::uint64_t k = 0;
    for (; std::getline(lines, line); ++k) {
        const Record r = generator.record(k);
        std::string expected;
        for (Field field : options.fields) {
            if (field != options.fields.front()) expected += '\t';
            appendFieldText(expected, r, field);
        }
        ASSERT_EQ(line, expected) << "record " << k;
    }
    EXPECT_EQ(k, 5000u);
}

// The new fields' bytes are pinned as the card's are.
TEST(Formats, EveryFieldMatchesItsGoldenOutput) {
    for (const char* format : {"csv", "ndjson"}) {
        const std::string file = std::string("seed7_every_field.") + format;
        const std::string actual = runOf(format, everyField(), Generator(7), 6, 1, 18446744073709551610ULL);
        EXPECT_EQ(actual, golden(file, actual)) << file;
    }
}

// The pieces write what the text functions write, and the loop that writes fields from their
// text functions (kept for fields that have no pieces) writes it too, record by record as well:
// plain, filtered and unique draws, ages below zero and of four digits, record numbers across
// the widths of their digits up to the last one.
TEST(Formats, PiecesWriteWhatTheTextFunctionsWrite) {
    Filters window;
    dataset::DrawOptions windowChoice(CivilDate{2020, 2, 29});
    windowChoice.states = {"CA", "NY"};
    windowChoice.minAge = 45;
    windowChoice.maxAge = 46;
    ASSERT_FALSE(makeFilters(windowChoice, window));
    Filters past;
    past.asOf = {1960, 6, 15};  // born later than this: ages below zero
    Filters future;
    future.asOf = {9999, 12, 31};
    FormatOptions handles;
    handles.fields = {Field::email, Field::username};
    FormatOptions numbers;
    numbers.fields = {Field::age, Field::id, Field::uuid};
    numbers.header = false;
    FormatOptions everyCrlf = everyField();
    everyCrlf.crlf = true;
    struct Case {
        const char* name;
        FormatOptions options;
        Generator generator;
        std::uint64_t first;
    };
    const std::vector<Case> cases{
        {"every field", everyField(), Generator(31), 0},
        {"every field, crlf", everyCrlf, Generator(32), 99'999'990},
        {"every field, filtered", everyField(), Generator(33, window), 18446744073709551615ULL - 300},
        {"numbers, before birth", numbers, Generator(34, past), 9'999'999'999'999'999'900ULL},
        {"numbers, year 9999", numbers, Generator(35, future), 0},
        {"addresses, unique", handles, Generator(36, UniqueSpace(handles.fields)), 1000},
        {"every field, unique", everyField(), Generator(37, UniqueSpace(everyField().fields)), 0},
    };
    for (const Case& c : cases) {
        for (const char* format : {"csv", "tsv", "ndjson", "json", "sql", "sqlite"}) {
            const std::uint64_t n = 300;
            RunPlan plan;
            plan.first = c.first;
            plan.count = n;
            plan.to = n;
            const std::shared_ptr<const Format> texts = makeFormatFromTexts(format, c.options);
            const std::string fromTexts = bytesOf(texts, c.generator, plan);
            EXPECT_EQ(runOf(format, c.options, c.generator, n, 1, c.first), fromTexts) << c.name << ", " << format;
            ByteBuffer out;
            texts->begin(out, n);
            for (std::uint64_t p = 0; p < n; ++p) texts->record(out, c.generator.record(c.first + p), p, n);
            texts->end(out, n);
            EXPECT_EQ(out.view(), fromTexts) << c.name << ", " << format << ", record by record";
        }
    }
}

// With the newer fields too, a record that no generator made is refused, not read outside the
// writers' tables.
TEST(Formats, ARecordWithNumbersOutOfRangeIsRefused) {
    const Record good = Generator(1).record(0);
    Record handle = good;
    handle.handleNumber = 10000;
    Record domain = good;
    domain.emailDomain = -1;
    Record age = good;
    age.age = 10000;
    for (const char* name : {"csv", "tsv", "ndjson", "json"}) {
        for (const auto& format : {findFormat(name)->make(everyField()), makeFormatFromTexts(name, everyField())}) {
            ByteBuffer out;
            EXPECT_NO_THROW(format->record(out, good, 0, 1)) << name;
            for (const Record& bad : {Record{}, handle, domain, age}) EXPECT_THROW(format->record(out, bad, 0, 1), std::invalid_argument) << name;
        }
    }
}

}  // namespace
}  // namespace mimeon::generator
