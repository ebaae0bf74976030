/*
 * Reads the sections of a data table into lists and weighted tables, and draws people from them. A
 * person comes entirely from a fixed set of random words, in which a given word serves the same
 * decision in draw and in drawMany, so neither keeps state between people. prepare turns the
 * options into day ranges and narrowed tables once, and the draws then take its result. drawMany
 * splits the work into steps over small batches to overlap memory reads, and UsGenerator::people
 * feeds it words made from a key and a person's number.
 */
#include "dataset/us_data.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace mimeon::dataset {

namespace {

// A place row: the ZIP code (5 ASCII digits), state, time zone and area-code count (u8),
// population (u32), latitude and longitude (i32), city and county (u16), first area code (u32).
constexpr std::size_t placeRowSize = 28;
// A cell of the place table's alias table: threshold and alias (u32).
constexpr std::size_t placeCellSize = 8;

// The month and day of each day of a common year and of a leap year, from January 1 (day 0):
// month * 256 + day.
constexpr auto monthDays = [] {
    // Row 0 is for common years, row 1 for leap years, and the last entry of row 0 stays unused at
    // zero. Day 60 of a leap year is 31 + 29 days on, March 1, stored as 3 * 256 + 1 = 769.
    std::array<std::array<std::uint16_t, 366>, 2> table{};
    for (std::size_t leap = 0; leap < 2; ++leap) {
        std::size_t at = 0;
        for (int month = 1; month <= 12; ++month) {
            const int days = daysInMonth(leap != 0 ? 2000 : 2001, month);
            for (int day = 1; day <= days; ++day) table[leap][at++] = static_cast<std::uint16_t>(month * 256 + day);
        }
    }
    return table;
}();

// One 64-bit word can serve two decisions, one from each half, as with the area code and the
// number in w[8].
std::uint32_t hi32(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }
std::uint32_t lo32(std::uint64_t word) { return static_cast<std::uint32_t>(word); }

}  // namespace

const UsData& UsData::builtIn() {
    // Tested before the static below is reached, so a call made without a table leaves nothing
    // half built and a later call can still succeed.
    if (!builtInPresent()) throw BlobError("the national data set is not built into this program");
    // Built on the first call and shared from then on. With verify false the check of the place
    // rows is skipped, so these bytes must already be known to hold together.
    static const UsData data(builtInBytes(), false);
    return data;
}

// Parses a table on first need, under a lock so that two threads do not build it at once. The
// reference stays usable after the lock is released because the table is not written again once
// `built` is set.
const RunTable& UsData::LazyTable::build() const {
    const std::lock_guard<std::mutex> lock(building);
    if (!built.load(std::memory_order_relaxed)) {
        table = RunTable::read(source, limit);
        // Stored after the table is complete: a thread that sees true through an acquire load may
        // read the table without the lock. The load above can be relaxed because the mutex already
        // orders it.
        built.store(true, std::memory_order_release);
    }
    return table;
}

// Place rows, place cells and the sources of the lazy name tables remain views into `bytes`, so
// those bytes must outlive this object. Sections are read in an order that matters: a list's size
// is needed to read or check the tables that refer to it.
UsData::UsData(Bytes bytes, bool verify) : bytes_(bytes), blob_(bytes) {
    // meta: the version and the reference date, one a line.
    {
        const Bytes meta = blob_.section("meta");
        const std::string_view text(reinterpret_cast<const char*>(meta.data()), meta.size());
        const std::size_t first = text.find('\n');
        // If the first newline is missing, the second counts as missing too, so one test covers
        // both.
        const std::size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
        if (second == std::string_view::npos) throw BlobError("data set: no version line");
        version_ = text.substr(0, first);
        const auto date = parseCivilDate(text.substr(first + 1, second - first - 1));
        if (!date) throw BlobError("data set: no reference date");
        referenceDate_ = *date;
    }

    // Index 0 is female and 1 is male here and in the age tables, the order that index_ has to
    // give.
    names_[0] = StringList(blob_.section("namesF"), verify);
    names_[1] = StringList(blob_.section("namesM"), verify);
    // births: u32 first year, u32 year count, u32 offsets (from the section's start) of the
    // year-by-year groups, female then male, and one past the last; each group a weighted list.
    {
        const Bytes births = blob_.section("births");
        ByteReader in(births);
        firstYear_ = static_cast<int>(in.u32());
        yearCount_ = in.u32();
        // The limit on the count also keeps 2 * yearCount_ well inside 32 bits for the allocation
        // and the loop.
        if (yearCount_ == 0 || yearCount_ > 1000 || firstYear_ > 9000) throw BlobError("data set: bad birth years");
        nameTables_ = std::make_unique<LazyTable[]>(2 * yearCount_);
        std::uint32_t from = in.u32();
        // Groups alternate by sex within a year: group 5 is 5 / 2 = 2 years after the first, and
        // male since 5 % 2 = 1. A group ends where the next begins, so the offsets must not
        // decrease. Only the bounds are set here; LazyTable::build parses a group when it is
        // wanted.
        for (std::uint32_t g = 0; g < 2 * yearCount_; ++g) {
            const std::uint32_t to = in.u32();
            if (from > to || to > births.size()) throw BlobError("data set: bad birth-year groups");
            nameTables_[g].source = births.subspan(from, to - from);
            // The number of names of this sex, passed on to the parser as the limit for the
            // group's name numbers.
            nameTables_[g].limit = names_[g % 2].size();
            from = to;
        }
    }

    surnames_ = StringList(blob_.section("surnames"), verify);
    surnameTable_ = RunTable::readRuns(blob_.section("surruns"), surnames_.size());

    // ages: u32 first age, u32 count, then the counts of women, then of men.
    {
        ByteReader in(blob_.section("ages"));
        minAge_ = static_cast<int>(in.u32());
        const std::uint32_t count = in.u32();
        if (count == 0 || count > 200) throw BlobError("data set: bad ages");
        std::uint64_t totals[2] = {0, 0};
        for (std::size_t s = 0; s < 2; ++s) {
            for (std::uint32_t a = 0; a < count; ++a) ageCounts_[s].push_back(in.u32());
            for (const std::uint64_t c : ageCounts_[s]) totals[s] += c;
            ageTables_[s] = AliasTable(ageCounts_[s]);
        }
        // The share of women as a fraction of 2^32, to be compared with the high half of w[0].
        // With 3 women to 1 man it is 0xC0000000, so three quarters of the values fall below it.
        femaleShare32_ = (totals[0] << 32) / (totals[0] + totals[1]);
        // A sex without names is never drawn.
        if (names_[0].size() == 0) femaleShare32_ = 0;
        // 2^32 itself is above every 32-bit value, so the comparison yields female each time. It
        // is also why the share needs 64 bits.
        if (names_[1].size() == 0) femaleShare32_ = std::uint64_t{1} << 32;
        if (names_[0].size() == 0 && names_[1].size() == 0) throw BlobError("data set: no first names");
    }

    states_ = StringList(blob_.section("states"), verify);
    stateNames_ = StringList(blob_.section("statenam"), verify);
    cities_ = StringList(blob_.section("cities"), verify);
    counties_ = StringList(blob_.section("counties"), verify);
    zones_ = StringList(blob_.section("zones"), verify);
    // The two lists are matched by position, so they must be of equal length.
    if (stateNames_.size() != states_.size()) throw BlobError("data set: states and their names differ");
    {
        ByteReader in(blob_.section("areacode"));
        const std::uint32_t count = in.u32();
        // Compared with the bytes that are there before resizing, so a bad count cannot cause a
        // huge allocation.
        if (count > in.remaining() / 2) throw BlobError("data set: bad area codes");
        areaCodes_.resize(count);
        for (std::uint16_t& code : areaCodes_) code = in.u16();
    }
    // exchange: u32 count, then per area code u16 area code, u16 count and the u16 exchanges.
    {
        // An area code without a list of its own may use any valid exchange; the lists read below
        // replace that default.
        exchanges_.fill(validExchanges);
        ByteReader in(blob_.section("exchange"));
        // Positions are kept rather than spans because restrictedExchanges_ may move in memory
        // while it grows. The spans are made once the last exchange is in.
        std::vector<std::pair<std::uint16_t, std::pair<std::size_t, std::size_t>>> lists;
        for (std::uint32_t n = in.u32(); n > 0; --n) {
            const std::uint16_t code = in.u16();
            const std::uint16_t count = in.u16();
            // The code becomes an index into exchanges_, and an empty list would leave
            // finishNumber nothing to choose from. If a code is listed twice, the later list wins.
            if (code > 999 || count == 0) throw BlobError("data set: bad exchanges");
            const std::size_t from = restrictedExchanges_.size();
            for (std::uint16_t i = 0; i < count; ++i) restrictedExchanges_.push_back(in.u16());
            lists.push_back({code, {from, count}});
        }
        for (const auto& [code, at] : lists) {
            exchanges_[code] = std::span<const std::uint16_t>(restrictedExchanges_).subspan(at.first, at.second);
        }
    }
    {
        const Bytes rows = blob_.section("places");
        ByteReader in(rows);
        placeCount_ = in.u32();
        // Dividing the remaining bytes avoids a product that could overflow. At least one place is
        // required because drawPlace picks among placeCount_ rows.
        if (placeCount_ == 0 || placeCount_ > in.remaining() / placeRowSize) throw BlobError("data set: bad places");
        placeRows_ = rows.subspan(4, static_cast<std::size_t>(placeCount_) * placeRowSize);
        placeCells_ = blob_.section("placealt");
        if (placeCells_.size() != static_cast<std::size_t>(placeCount_) * placeCellSize) {
            throw BlobError("data set: the places' alias table does not fit them");
        }
        // Every row checked once here, so that a draw reads them unchecked.
        for (std::uint32_t r = 0; verify && r < placeCount_; ++r) {
            const unsigned char* row = placeRows_.data() + static_cast<std::size_t>(r) * placeRowSize;
            for (int i = 0; i < 5; ++i) {
                if (row[i] < '0' || row[i] > '9') throw BlobError("data set: bad ZIP code");
            }
            // The row's area codes are the range from firstCode on, `codes` long. firstCode is
            // tested against the size before it is subtracted, so the difference cannot wrap. The
            // alias in the row's cell is tested too, since a draw may jump to it.
            const std::uint32_t codes = row[7], firstCode = readU32(row + 24);
            if (row[5] >= states_.size() || row[6] >= zones_.size() || readU16(row + 20) >= cities_.size() ||
                readU16(row + 22) >= counties_.size() || codes == 0 || firstCode > areaCodes_.size() ||
                codes > areaCodes_.size() - firstCode || readU32(placeCells_.data() + 8 * r + 4) >= placeCount_) {
                throw BlobError("data set: a place row out of range");
            }
        }
    }

    streets_ = StringList(blob_.section("streets"), verify);
    streetTypes_ = StringList(blob_.section("suffixes"), verify);
    // Reads one u32 weight per entry of the matching list, so a number drawn from the table is
    // directly an index into that list.
    auto weights = [&](std::string_view name, std::size_t count) {
        ByteReader in(blob_.section(name));
        std::vector<std::uint64_t> w(count);
        for (std::uint64_t& v : w) v = in.u32();
        return AliasTable(w);
    };
    streetTable_ = weights("streetwt", streets_.size());
    streetTypeTable_ = weights("suffixwt", streetTypes_.size());
}

WeightedList UsData::firstNameCounts(int year, Sex sex) const {
    // Two tables per year, female first: the third year's male table is 2 * 2 + 1 = 5. The counts
    // are parsed afresh from the source, so this neither builds the lazy table nor takes its lock.
    const LazyTable& t = nameTables_[2 * static_cast<std::size_t>(nameYear(year) - firstYear_) + index_(sex)];
    return readWeightedList(t.source, t.limit);
}

// Undoes the run coding: a run is one weight shared by consecutive surnames. Runs of weight 9,
// length 2 and weight 4, length 3 give indexes 0 to 4 with weights 9, 9, 4, 4, 4.
WeightedList UsData::surnameCounts() const {
    ByteReader in(blob_.section("surruns"));
    WeightedList list;
    for (std::uint32_t runs = in.u32(); runs > 0; --runs) {
        const std::uint32_t weight = in.u32();
        for (std::uint32_t length = in.u32(); length > 0; --length) {
            list.indexes.push_back(static_cast<std::uint32_t>(list.indexes.size()));
            list.weights.push_back(weight);
        }
    }
    return list;
}

const RunTable& UsData::surnameTable() const { return surnameTable_; }

// The result points back to this object and to the row's bytes, so it must not outlive them. `r`
// is not checked and must be below placeCount_.
Place UsData::place(std::uint32_t r) const {
    Place p;
    p.data_ = this;
    p.row_ = placeRows_.data() + static_cast<std::size_t>(r) * placeRowSize;
    return p;
}

PreparedOptions UsData::prepare(const DrawOptions& options) const {
    // Aged `age` on the as-of day: born after that day age + 1 years earlier, and on or before
    // that day age years earlier.
    PreparedOptions prepared;
    prepared.options = options;
    // Entries are indexed by age minus minAge_, as the age tables are. As of 2024-06-15, age 30
    // covers 1993-06-16 to 1994-06-15, which is 365 days.
    for (int age = minAge_; age < minAge_ + static_cast<int>(ageCounts_[0].size()); ++age) {
        const CivilDate latest = addYears(options.asOf, -age);
        const std::int64_t last = daysFromCivil(latest);
        const std::int64_t first = daysFromCivil(addYears(options.asOf, -age - 1)) + 1;
        prepared.firstDay.push_back(first);
        prepared.days.push_back(static_cast<std::uint32_t>(last - first + 1));
        // The birth days of one age usually span two calendar years. Keeping both January 1sts
        // lets the draws find the year and the day of the year by comparing and subtracting,
        // without converting a date.
        prepared.newYear.push_back(daysFromCivil({latest.year, 1, 1}));
        prepared.earlierNewYear.push_back(daysFromCivil({latest.year - 1, 1, 1}));
    }
    // Refused here because a draw would otherwise have to pick from an empty name list.
    if (options.sex && names_[index_(*options.sex)].size() == 0) {
        throw DrawOptionsError(DrawOptionsError::Option::sex, std::string(" has no names of sex ") + sexLetter(*options.sex));
    }
    const int youngest = minAge_, oldest = minAge_ + static_cast<int>(ageCounts_[0].size()) - 1;
    // A window that covers all ages is left alone: prepared.ages stays empty and the draws fall
    // back on ageTables_.
    if (options.minAge > youngest || options.maxAge < oldest) {
        // No age is left in the window. If the people were 18 to 90, a minimum of 95 would be
        // reported against minAge and a maximum of 10 against maxAge; a minimum above the maximum
        // counts against minAge.
        if (options.minAge > oldest || options.maxAge < youngest || options.minAge > options.maxAge) {
            throw DrawOptionsError(options.minAge > oldest || options.minAge > options.maxAge ? DrawOptionsError::Option::minAge
                                                                                              : DrawOptionsError::Option::maxAge,
                                   "'s people are " + std::to_string(youngest) + " to " + std::to_string(oldest) + " years old");
        }
        for (std::size_t s = 0; s < 2; ++s) {
            std::vector<std::uint64_t> window(ageCounts_[s].size());
            // Ages outside the window get weight 0 instead of being removed, so a drawn index
            // still means minAge_ + index and fits firstDay, days and newYear.
            for (std::size_t a = 0; a < window.size(); ++a) {
                const int age = youngest + static_cast<int>(a);
                window[a] = age >= options.minAge && age <= options.maxAge ? ageCounts_[s][a] : 0;
            }
            prepared.ages[s] = AliasTable(window);
        }
    }
    if (!options.states.empty()) {
        // One flag per state, so a code given twice does not count its places twice.
        std::vector<bool> chosen(states_.size());
        for (const std::string& code : options.states) {
            bool known = false;
            for (std::size_t i = 0; i < states_.size(); ++i) {
                if (states_[i] == code) chosen[i] = known = true;
            }
            if (!known) throw DrawOptionsError(DrawOptionsError::Option::states, " has no state " + code);
        }
        std::vector<std::uint64_t> population;
        std::vector<std::uint32_t> rows;
        for (std::uint32_t r = 0; r < placeCount_; ++r) {
            const unsigned char* row = placeRows_.data() + static_cast<std::size_t>(r) * placeRowSize;
            if (!chosen[row[5]]) continue;
            population.push_back(readU32(row + 8));
            rows.push_back(r);
        }
        // The row numbers go in beside the populations, so that this table's draw gives a place
        // row and not a position in the shortened list.
        prepared.places = AliasTable(population, rows);
    }
    return prepared;
}

std::pair<std::uint32_t, std::uint32_t> UsData::placeCell(std::uint32_t row) const {
    const unsigned char* cell = placeCells_.data() + static_cast<std::size_t>(row) * placeCellSize;
    return {readU32(cell), readU32(cell + 4)};
}

// The high half picks a cell evenly and the low half decides between the cell's own row and its
// alias. Since the halves do not overlap, the two choices are independent.
std::uint32_t UsData::drawPlace(std::uint64_t word) const {
    const std::uint32_t row = scaled(hi32(word), placeCount_);
    const auto [threshold, alias] = placeCell(row);
    return lo32(word) < threshold ? row : alias;
}

// The draws after the place's row: its fields, the phone and the street.
void UsData::finishPerson(Person& p, const PersonWords& w, const PreparedOptions& prepared) const {
    // p.placeRow must be set already. The area code is taken from the place's own codes, so phone
    // and address agree.
    p.place = place(p.placeRow);
    const auto codes = p.place.areaCodes();
    p.phone.areaCode = codes[scaled(hi32(w[8]), static_cast<std::uint32_t>(codes.size()))];
    finishNumber(p, w, prepared);
}

// The draws after the area code: the number and the street.
void UsData::finishNumber(Person& p, const PersonWords& w, const PreparedOptions& prepared, bool street) const {
    // The area code stays the place's own; only the exchange and the line are confined, to 555 and
    // 100 through 199.
    if (prepared.options.safePhones) {
        p.phone.exchange = 555;
        p.phone.line = static_cast<std::uint16_t>(100 + scaled(lo32(w[8]), 100));
    } else {
        // The remainder keeps the index within the array even if a table holds a larger area code.
        const auto exchanges = exchanges_[p.phone.areaCode % 1000];
        const std::uint32_t number = scaled(lo32(w[8]), static_cast<std::uint32_t>(exchanges.size() * 10000));
        p.phone.exchange = exchanges[number / 10000];
        p.phone.line = static_cast<std::uint16_t>(number % 10000);
    }
    // Without the street, the house number and street fields are left as they were.
    if (!street) return;
    p.houseNumber = static_cast<std::uint16_t>(1 + scaled(hi32(w[9]), 9999));
    p.streetName = streets_[streetTable_.draw(w[10])];
    p.streetType = streetTypes_[streetTypeTable_.draw(w[11])];
}

Person UsData::draw(const PersonWords& w, const PreparedOptions& prepared) const {
    Person p;
    // A fixed sex leaves w[0] unused but shifts no other word: the age still comes from w[1], the
    // day from w[2] and so on.
    p.sex = prepared.options.sex ? *prepared.options.sex : std::uint64_t{hi32(w[0])} < femaleShare32_ ? Sex::female : Sex::male;
    const std::size_t s = index_(p.sex);

    // This is an offset from minAge_, not an age in years; it indexes the prepared vectors
    // directly.
    const std::uint32_t age = (prepared.ages[s] ? *prepared.ages[s] : ageTables_[s]).draw(w[1]);
    // As of 2024-06-15 at age 30, a birth on 1993-12-31 lies before the prepared 1994-01-01, so
    // the year below is 2024 - 30 - 1 = 1993.
    const std::int64_t born = prepared.firstDay[age] + scaled(hi32(w[2]), prepared.days[age]);
    // The year of birth without the whole date: the later of the age's two years from its
    // January 1 on.
    const int year = prepared.options.asOf.year - minAge_ - static_cast<int>(age) - (born < prepared.newYear[age] ? 1 : 0);
    p.firstName = names_[s][firstNameTable(year, p.sex).draw(w[3], w[4])];
    p.birthDate = civilFromDays(born);
    p.lastName = surnames_[surnameTable().draw(w[5], w[6])];

    p.placeRow = prepared.places ? prepared.places->draw(w[7]) : drawPlace(w[7]);
    finishPerson(p, w, prepared);
    return p;
}

// Makes the same choices from the same words as draw, spread over five passes. `people` must have
// room for as many entries as `words`. Of the parts, drawStreet decides whether street fields are
// filled, while fetchPlaceTexts changes only what is fetched ahead, not the result.
void UsData::drawMany(std::span<const PersonWords> words, const PreparedOptions& prepared, std::span<Person> people,
                      unsigned parts) const {
    const bool street = (parts & drawStreet) != 0, placeTexts = (parts & fetchPlaceTexts) != 0;
    // What each step leaves for the next, person by person within a batch. Each step reads what
    // the one before fetched and fetches what the next reads, so that a batch's reads of the
    // tables (a chain of five for a name: cell, run, entry, offset, text) overlap.
    struct Pending {
        const RunTable* names;
        const AliasTable::Cell* nameCell;
        const AliasTable::Cell* surnameCell;
        const unsigned char* placeCell;
        const unsigned char* row;
        RunTable::Entry name;
        RunTable::Entry surname;
        int year;        // of birth
        int dayOfYear;   // of birth, from January 1 (0)
    };
    constexpr std::size_t batch = 32;
    std::array<Pending, batch> pending;
    // The last batch may be shorter: 70 words are done as 32, 32 and 6.
    for (std::size_t from = 0; from < words.size(); from += batch) {
        const std::size_t n = std::min(batch, words.size() - from);
        // The sex, the age and the day of birth; then the cells of the three large tables.
        for (std::size_t i = 0; i < n; ++i) {
            const PersonWords& w = words[from + i];
            Person& p = people[from + i];
            Pending& q = pending[i];
            p.sex = prepared.options.sex ? *prepared.options.sex : std::uint64_t{hi32(w[0])} < femaleShare32_ ? Sex::female : Sex::male;
            const std::size_t s = index_(p.sex);
            const std::uint32_t age = (prepared.ages[s] ? *prepared.ages[s] : ageTables_[s]).draw(w[1]);
            const std::int64_t born = prepared.firstDay[age] + scaled(hi32(w[2]), prepared.days[age]);
            const bool earlier = born < prepared.newYear[age];
            q.year = prepared.options.asOf.year - minAge_ - static_cast<int>(age) - (earlier ? 1 : 0);
            // Counted from the January 1 of the birth's own year, because it later indexes
            // monthDays: January 1 must come out as 0.
            q.dayOfYear = static_cast<int>(born - (earlier ? prepared.earlierNewYear[age] : prepared.newYear[age]));
            // This may build the year's table on its first use. The pointers kept in Pending refer
            // to tables that stay in place for the whole call.
            q.names = &firstNameTable(q.year, p.sex);
            q.nameCell = &q.names->cell(w[3]);
            q.surnameCell = &surnameTable_.cell(w[5]);
            if (prepared.places) {
                p.placeRow = prepared.places->draw(w[7]);
                // Null tells the next pass that the row is final; otherwise placeRow is
                // provisional until the cell's threshold has been compared.
                q.placeCell = nullptr;
            } else {
                p.placeRow = scaled(hi32(w[7]), placeCount_);
                q.placeCell = placeCells_.data() + static_cast<std::size_t>(p.placeRow) * placeCellSize;
                prefetch(q.placeCell);
            }
            prefetch(q.nameCell);
            prefetch(q.surnameCell);
        }
        // What the cells pick; then the runs and the place rows they lead to.
        for (std::size_t i = 0; i < n; ++i) {
            const PersonWords& w = words[from + i];
            Person& p = people[from + i];
            Pending& q = pending[i];
            const std::uint32_t name = AliasTable::pick(*q.nameCell, w[3]);
            const std::uint32_t surname = AliasTable::pick(*q.surnameCell, w[5]);
            if (q.placeCell) {
                const std::uint32_t alias = readU32(q.placeCell + 4);
                // The same choice as in drawPlace, delayed until the cell has had time to arrive.
                p.placeRow = lo32(w[7]) >= readU32(q.placeCell) ? alias : p.placeRow;
            }
            prefetch(q.names->runAddress(name));
            prefetch(surnameTable_.runAddress(surname));
            q.row = placeRows_.data() + static_cast<std::size_t>(p.placeRow) * placeRowSize;
            prefetch(q.row);
            // The runs' entries are picked in the next step, from the cell values kept here.
            q.name = {name, true};
            q.surname = {surname, true};
        }
        // The entries the runs give; the offsets of the place's texts.
        for (std::size_t i = 0; i < n; ++i) {
            const PersonWords& w = words[from + i];
            Pending& q = pending[i];
            // `number` changes its meaning from pass to pass: a run so far, an entry from here on,
            // and after the next pass an index into the name list. The passes therefore cannot be
            // reordered.
            q.name = q.names->entry(q.name.number, w[4]);
            q.surname = surnameTable_.entry(q.surname.number, w[6]);
            prefetch(q.names->valueAddress(q.name));
            prefetch(surnameTable_.valueAddress(q.surname));
            if (placeTexts) {
                prefetch(cities_.offsetAddress(readU16(q.row + 20)));
                prefetch(counties_.offsetAddress(readU16(q.row + 22)));
            }
            // The first of the place's area codes, which the next pass reads through areaCodes().
            prefetch(&areaCodes_[readU32(q.row + 24)]);
        }
        // The names' values and the area code; the offsets of the names' texts and the area
        // code's exchanges.
        for (std::size_t i = 0; i < n; ++i) {
            const PersonWords& w = words[from + i];
            Person& p = people[from + i];
            Pending& q = pending[i];
            p.place = place(p.placeRow);
            const auto codes = p.place.areaCodes();
            p.phone.areaCode = codes[scaled(hi32(w[8]), static_cast<std::uint32_t>(codes.size()))];
            prefetch(&exchanges_[p.phone.areaCode % 1000]);
            q.name = {q.names->value(q.name), true};
            q.surname = {surnameTable_.value(q.surname), true};
            prefetch(names_[index_(p.sex)].offsetAddress(q.name.number));
            prefetch(surnames_.offsetAddress(q.surname.number));
        }
        for (std::size_t i = 0; i < n; ++i) {
            const PersonWords& w = words[from + i];
            Person& p = people[from + i];
            Pending& q = pending[i];
            p.firstName = names_[index_(p.sex)][q.name.number];
            p.lastName = surnames_[q.surname.number];
            // Table row and dayOfYear belong to the same birth year, so day 365 occurs only with
            // the leap row. The high byte is the month and the low byte the day.
            const std::uint16_t monthDay = monthDays[isLeapYear(q.year) ? 1 : 0][static_cast<std::size_t>(q.dayOfYear)];
            p.birthDate = {q.year, monthDay >> 8, monthDay & 0xFF};
            // Relies on the area code set in the pass before, which selects the list of exchanges.
            finishNumber(p, w, prepared, street);
            // The texts a writer reads next.
            prefetch(p.firstName.data());
            prefetch(p.lastName.data());
            if (placeTexts) prefetch(p.place.city().data());
            if (street) prefetch(p.streetName.data());
        }
    }
}

// Person k + i depends on the key, that number and the options alone, so a range gives the same
// people however it is split among calls. An empty span does nothing.
void UsGenerator::people(std::uint64_t k, std::span<Person> out) const {
    // Twice drawMany's batch, so full chunks split into full batches, while the words stay in a
    // small fixed array. For 150 people the chunks are 64, 64 and 22.
    constexpr std::size_t chunk = 64;
    std::array<PersonWords, chunk> words;
    for (std::size_t from = 0; from < out.size(); from += chunk) {
        const std::size_t n = std::min(chunk, out.size() - from);
        for (std::size_t i = 0; i < n; ++i) words[i] = keyedPersonWords(key_, k + from + i);
        data_->drawMany(std::span<const PersonWords>(words.data(), n), options_, out.subspan(from, n));
    }
}

}  // namespace mimeon::dataset
