// What a table layout made for the national draw's memory accesses would give: the surname and
// the place drawn 32 at a time as UsData::drawMany draws them, from copies of the built-in
// table's data in two layouts.
//
// Today's: a surname is a run table's cell, its run, its entry, the entry's value, the text's
// offset and the text (five reads that each wait for the one before); a place the alias cell,
// the row it picks, the row's city offset and area code list, the city's text.
// Flat: a surname is an alias cell over the surnames themselves, holding each side's text as an
// offset and a length, then the text; a place one 32-byte row per ZIP code holding its alias
// cell, ZIP, state, area codes and its city's text reference (the coordinates, county and
// population, which the default fields do not read, in rows of their own), then the text.
// Both read the same texts and draw the same shares; each batch prefetches step by step.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataset/alias_table.h"
#include "dataset/us_data.h"

namespace {

using namespace mimeon::dataset;

constexpr std::size_t batch = 32;

std::uint64_t nextWord(std::uint64_t& state) { return splitMix64(state += golden64); }

// Texts in one buffer, each found by a u32 offset into it (today's string lists) or by a
// reference of 24 bits of offset and 8 of length (the flat rows').
struct Texts {
    std::string bytes;
    std::vector<std::uint32_t> offsets;
    std::uint32_t add(std::string_view text) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes.append(text);
        return (offsets.back() << 8) | static_cast<std::uint32_t>(text.size());
    }
    void close() { offsets.push_back(static_cast<std::uint32_t>(bytes.size())); }
    const char* at(std::uint32_t reference) const { return bytes.data() + (reference >> 8); }
};

struct Surnames {
    // Today's layout: the built-in run table (its entries are the surnames' numbers), and the
    // texts as a string list lays them out.
    const RunTable& runs = UsData::builtIn().surnameTable();
    Texts texts;
    // The flat one.
    struct Cell {
        std::uint32_t threshold, kept, other;  // the texts as references
    };
    std::vector<Cell> cells;

    Surnames() {
        const UsData& data = UsData::builtIn();
        std::vector<std::uint32_t> references;
        for (std::size_t i = 0; i < data.surnameCount(); ++i) references.push_back(texts.add(data.surname(static_cast<std::uint32_t>(i))));
        texts.close();
        const WeightedList counts = data.surnameCounts();
        std::vector<std::uint64_t> weights(data.surnameCount());
        for (std::size_t i = 0; i < counts.indexes.size(); ++i) weights[counts.indexes[i]] = counts.weights[i];
        const AliasTable table(weights);
        for (const auto& c : table.cells()) cells.push_back({c.threshold, references[c.kept], references[c.other]});
    }
};

struct Places {
    // Today's layout: alias cells, 28-byte rows, the area code lists, the cities' offsets.
    struct Row {
        char zip[5];
        std::uint8_t state, zone, codes;
        std::uint32_t population;
        std::int32_t latitude, longitude;
        std::uint16_t city, county;
        std::uint32_t firstCode;
    };
    static_assert(sizeof(Row) == 28);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
    std::vector<Row> rows;
    std::vector<std::uint16_t> codes;
    Texts cities;
    // The flat one: the draw's fields in 32 bytes, the rest apart.
    struct FlatRow {
        std::uint32_t threshold, alias;
        char zip[5];
        std::uint8_t state, zone, codeCount;
        std::uint16_t codes[3];
        std::uint16_t spare;
        std::uint32_t city;  // a reference into `cities`
        std::uint32_t cold;  // the row of the coordinates, county and population
    };
    static_assert(sizeof(FlatRow) == 32);
    std::vector<FlatRow> flat;

    Places() {
        const UsData& data = UsData::builtIn();
        std::unordered_map<std::string_view, std::size_t> names;
        std::vector<std::uint32_t> references;
        for (std::uint32_t r = 0; r < data.placeCount(); ++r) {
            const Place p = data.place(r);
            const auto [at, added] = names.try_emplace(p.city(), names.size());
            if (added) references.push_back(cities.add(p.city()));
            const std::size_t city = at->second;
            Row row{};
            std::memcpy(row.zip, p.zip().data(), 5);
            row.codes = static_cast<std::uint8_t>(p.areaCodes().size());
            row.city = static_cast<std::uint16_t>(city);
            row.firstCode = static_cast<std::uint32_t>(codes.size());
            row.latitude = p.latitude();
            row.longitude = p.longitude();
            codes.insert(codes.end(), p.areaCodes().begin(), p.areaCodes().end());
            rows.push_back(row);
            cells.push_back(data.placeCell(r));
            FlatRow f{};
            f.threshold = cells.back().first;
            f.alias = cells.back().second;
            std::memcpy(f.zip, row.zip, 5);
            f.codeCount = row.codes;
            for (std::size_t i = 0; i < row.codes && i < 3; ++i) f.codes[i] = p.areaCodes()[i];
            f.city = references[city];
            f.cold = r;
            flat.push_back(f);
        }
        cities.close();
    }
};

const Surnames& surnames() {
    static const Surnames s;
    return s;
}

const Places& places() {
    static const Places p;
    return p;
}

// One batch of surnames, today's way; returns what the texts' first bytes add up to.
std::uint64_t surnamesToday(const Surnames& s, std::uint64_t& state) {
    std::uint64_t w[batch][2];
    const AliasTable::Cell* cell[batch];
    RunTable::Entry entry[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        w[i][0] = nextWord(state);
        w[i][1] = nextWord(state);
        cell[i] = &s.runs.cell(w[i][0]);
        prefetch(cell[i]);
    }
    for (std::size_t i = 0; i < batch; ++i) {
        const std::uint32_t value = AliasTable::pick(*cell[i], w[i][0]);
        prefetch(s.runs.runAddress(value));
        entry[i] = {value, true};
    }
    for (std::size_t i = 0; i < batch; ++i) {
        entry[i] = s.runs.entry(entry[i].number, w[i][1]);
        prefetch(s.runs.valueAddress(entry[i]));
    }
    std::uint32_t index[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        index[i] = s.runs.value(entry[i]);
        prefetch(&s.texts.offsets[index[i]]);
    }
    const char* text[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        text[i] = s.texts.bytes.data() + s.texts.offsets[index[i]];
        prefetch(text[i]);
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < batch; ++i) sum += static_cast<unsigned char>(text[i][0]);
    return sum;
}

std::uint64_t surnamesFlat(const Surnames& s, std::uint64_t& state) {
    std::uint64_t w[batch];
    const Surnames::Cell* cell[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        w[i] = nextWord(state);
        cell[i] = &s.cells[((w[i] >> 32) * s.cells.size()) >> 32];
        prefetch(cell[i]);
    }
    const char* text[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        text[i] = s.texts.at(static_cast<std::uint32_t>(w[i]) < cell[i]->threshold ? cell[i]->kept : cell[i]->other);
        prefetch(text[i]);
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < batch; ++i) sum += static_cast<unsigned char>(text[i][0]);
    return sum;
}

std::uint64_t placesToday(const Places& p, std::uint64_t& state) {
    std::uint64_t w[batch][2];
    std::uint32_t row[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        w[i][0] = nextWord(state);
        w[i][1] = nextWord(state);
        row[i] = scaled(static_cast<std::uint32_t>(w[i][0] >> 32), static_cast<std::uint32_t>(p.rows.size()));
        prefetch(&p.cells[row[i]]);
    }
    for (std::size_t i = 0; i < batch; ++i) {
        const auto& cell = p.cells[row[i]];
        row[i] = static_cast<std::uint32_t>(w[i][0]) >= cell.first ? cell.second : row[i];
        prefetch(&p.rows[row[i]]);
    }
    for (std::size_t i = 0; i < batch; ++i) {
        prefetch(&p.cities.offsets[p.rows[row[i]].city]);
        prefetch(&p.codes[p.rows[row[i]].firstCode]);
    }
    const char* text[batch];
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < batch; ++i) {
        const Places::Row& r = p.rows[row[i]];
        text[i] = p.cities.bytes.data() + p.cities.offsets[r.city];
        prefetch(text[i]);
        sum += p.codes[r.firstCode + scaled(static_cast<std::uint32_t>(w[i][1] >> 32), r.codes)] + r.zip[4];
    }
    for (std::size_t i = 0; i < batch; ++i) sum += static_cast<unsigned char>(text[i][0]);
    return sum;
}

std::uint64_t placesFlat(const Places& p, std::uint64_t& state) {
    std::uint64_t w[batch][2];
    const Places::FlatRow* row[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        w[i][0] = nextWord(state);
        w[i][1] = nextWord(state);
        row[i] = &p.flat[scaled(static_cast<std::uint32_t>(w[i][0] >> 32), static_cast<std::uint32_t>(p.flat.size()))];
        prefetch(row[i]);
    }
    for (std::size_t i = 0; i < batch; ++i) {
        if (static_cast<std::uint32_t>(w[i][0]) >= row[i]->threshold) {
            row[i] = &p.flat[row[i]->alias];
            prefetch(row[i]);
        }
    }
    const char* text[batch];
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < batch; ++i) {
        text[i] = p.cities.at(row[i]->city);
        prefetch(text[i]);
        sum += row[i]->codes[scaled(static_cast<std::uint32_t>(w[i][1] >> 32), row[i]->codeCount)] + row[i]->zip[4];
    }
    for (std::size_t i = 0; i < batch; ++i) sum += static_cast<unsigned char>(text[i][0]);
    return sum;
}

template <class Table, std::uint64_t (*draw)(const Table&, std::uint64_t&)>
void run(benchmark::State& state, const Table& table) {
    std::uint64_t words = 1;
    for (auto _ : state) benchmark::DoNotOptimize(draw(table, words));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}

void surnameToday(benchmark::State& state) { run<Surnames, surnamesToday>(state, surnames()); }
void surnameFlat(benchmark::State& state) { run<Surnames, surnamesFlat>(state, surnames()); }
void placeToday(benchmark::State& state) { run<Places, placesToday>(state, places()); }
void placeFlat(benchmark::State& state) { run<Places, placesFlat>(state, places()); }

}  // namespace

BENCHMARK(surnameToday);
BENCHMARK(surnameFlat);
BENCHMARK(placeToday);
BENCHMARK(placeFlat);
BENCHMARK_MAIN();
