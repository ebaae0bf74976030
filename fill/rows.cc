/*
 * Writes the rows of one planned table as text, working out each cell from the seed, the table's
 * and column's names and the row's number, so a row can be made alone, in any order, and come out
 * the same. The constructor prepares a key per column, the permutations of unique keys and a Fast
 * record per written column. appendRows() then goes through the rows in blocks, and appendCells()
 * writes the common kinds directly and leaves the others to cellAt(). References are not stored:
 * the child works out which parent row it points at and asks the parent's TableRows for that cell.
 * The direct path and cellAt() must therefore agree on every value, or references would point at
 * nothing.
 */
#include "fill/rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "dataset/civil_date.h"
#include "fill/block.h"
#include "fill/comparisons.h"
#include "fill/draw.h"

namespace mimeon::fill {

namespace {

// __extension__ keeps a pedantic build from warning about the 128-bit type, which is not standard
// C++.
__extension__ using u128 = unsigned __int128;

// These size the arrays in State, and the constructor refuses a plan that goes beyond them.
// digit() relies on that, as it indexes without a check.
constexpr std::size_t maxKeys = 8, maxDigits = 8;

// Plain words for text columns.
constexpr std::array<std::string_view, 64> words{
    "able",   "about",  "above",  "across", "after",  "again",  "almost", "along",  "also",   "always", "amber",
    "answer", "apple",  "around", "autumn", "basket", "before", "behind", "better", "between", "bright", "bring",
    "button", "candle", "carry",  "center", "circle", "clear",  "close",  "cloud",  "corner", "country", "course",
    "cover",  "dinner", "early",  "earth",  "field",  "garden", "gentle", "green",  "harbor", "island", "letter",
    "light",  "little", "market", "middle", "morning", "mountain", "number", "open", "paper",  "quiet",  "river",
    "season", "silver", "simple", "spring", "stone",  "summer", "table",  "travel", "window"};

// A whole number in decimal.
template <class Number>
void appendNumber(Block& out, Number value) {
    // Widened by signedness, so that the upper half of the unsigned range does not turn negative.
    if constexpr (std::is_signed_v<Number>) out.appendNumber(static_cast<long long>(value));
    else out.appendNumber(static_cast<unsigned long long>(value));
}

// Two digits at `at`.
inline void putTwo(char* at, unsigned v) { std::memcpy(at, &digitPairs[2 * v], 2); }

// "YYYY-MM-DD" of a day of years 0 to 9999 at `at`.
void putDate(char* at, const dataset::CivilDate& date) {
    // Splits the year into two pairs, 2024 into 20 and 24, so it holds only for the four-digit
    // years named above.
    putTwo(at, static_cast<unsigned>(date.year / 100));
    putTwo(at + 2, static_cast<unsigned>(date.year % 100));
    at[4] = '-';
    putTwo(at + 5, static_cast<unsigned>(date.month));
    at[7] = '-';
    putTwo(at + 8, static_cast<unsigned>(date.day));
}

// The texts of the days of 1900 to 2099, worked out once: a date's text is then a copy.
constexpr long long firstTabledDay = -25567, tabledDays = 73049;  // 1900-01-01, to 2099-12-31
// Gives 10 characters with no terminator, or null for a day outside the table. The table, about
// 730 KB, is filled on the first call; a function's static is initialized once even when threads
// arrive together.
const char* dateText(long long days) {
    static const std::vector<char> texts = [] {
        std::vector<char> all(static_cast<std::size_t>(tabledDays) * 10);
        for (long long d = 0; d < tabledDays; ++d) putDate(&all[static_cast<std::size_t>(d) * 10], dataset::civilFromDays(firstTabledDay + d));
        return all;
    }();
    const long long at = days - firstTabledDay;
    return at >= 0 && at < tabledDays ? &texts[static_cast<std::size_t>(at) * 10] : nullptr;
}

// Three ways, fastest first: a copy from the table, four-digit years formatted here, and other
// years with the year written as a plain number of whatever length or sign.
void appendDate(Block& out, long long days) {
    if (const char* text = dateText(days)) {
        std::memcpy(out.room(10), text, 10);
        out.commit(10);
        return;
    }
    const dataset::CivilDate date = dataset::civilFromDays(days);
    char text[10];
    if (date.year >= 0 && date.year <= 9999) {
        putDate(text, date);
        out.append(text, 10);
        return;
    }
    appendNumber(out, date.year);
    // Reuses the buffer for the "-MM-DD" that follows the year, hence 6 characters.
    text[0] = '-';
    putTwo(text + 1, static_cast<unsigned>(date.month));
    text[3] = '-';
    putTwo(text + 4, static_cast<unsigned>(date.day));
    out.append(text, 6);
}

// "HH:MM:SS" of a second of the day at `at`.
inline void putTimeOfDay(char* at, long long seconds) {
    putTwo(at, static_cast<unsigned>(seconds / 3600));
    at[2] = ':';
    putTwo(at + 3, static_cast<unsigned>(seconds / 60 % 60));
    at[5] = ':';
    putTwo(at + 6, static_cast<unsigned>(seconds % 60));
}

void appendTimeOfDay(Block& out, long long seconds) {
    if (seconds >= 0 && seconds < 86400) {
        putTimeOfDay(out.room(8), seconds);
        out.commit(8);
        return;
    }
    // Outside a day (an interval's days are split off before; a moment before 1970 is not):
    // two digits each as they come.
    const auto two = [&](unsigned v) {
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
    };
    two(static_cast<unsigned>(seconds / 3600));
    out += ':';
    two(static_cast<unsigned>(seconds / 60 % 60));
    out += ':';
    two(static_cast<unsigned>(seconds % 60));
}

// "YYYY-MM-DD HH:MM:SS", and "+00" with a time zone: seconds since 1970-01-01 00:00:00.
void appendMoment(Block& out, long long seconds, bool timeZone) {
    // The quick path needs a moment from 1970 on, so that the division and the remainder below
    // give a day and a second within it, and a day the table holds.
    const char* date = seconds >= 0 ? dateText(seconds / 86400) : nullptr;
    if (!date) {
        appendDate(out, seconds / 86400);
        out += ' ';
        appendTimeOfDay(out, seconds % 86400);
        if (timeZone) out += "+00";
        return;
    }
    char* const text = out.room(22);
    std::memcpy(text, date, 10);
    text[10] = ' ';
    putTimeOfDay(text + 11, seconds % 86400);
    // The zone is copied in either case and only the committed length decides whether it counts:
    // 10 for the date, 1 for the space, 8 for the time, then 3 more with a zone.
    std::memcpy(text + 19, "+00", 3);
    out.commit(timeZone ? 22 : 19);
}

// "." and a fraction's digits, zeros in front, to `scale` places (1 to 19).
void appendFraction(Block& out, unsigned long long fraction, int scale) {
    // Room for the point and the 19 places at most. Digits are filled from the last place back, so
    // the front gets its zeros by itself: 5 at scale 2 gives ".05".
    char* const text = out.room(21);
    text[0] = '.';
    for (int i = scale; i > 0; --i) {
        text[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out.commit(static_cast<std::size_t>(scale) + 1);
}

// A whole number of units of 10^-scale as a decimal with `scale` places. The common scales, 2 (a
// numeric's default) and 4 (real and double precision's), have their unit known when compiled:
// its divisions become multiplications.
void appendScaled(Block& out, long long units, int scale) {
    if (units < 0) out += '-';
    // Negated as an unsigned number, because the lowest long long has no positive counterpart.
    // -1234 at scale 2 has magnitude 1234 and comes out as "-", "12" and ".34"; the sign is
    // written apart so that -0.05 keeps it.
    const unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
    if (scale == 2) {
        out.appendNumber(magnitude / 100);
        return appendFraction(out, magnitude % 100, 2);
    }
    if (scale == 4) {
        out.appendNumber(magnitude / 10000);
        return appendFraction(out, magnitude % 10000, 4);
    }
    unsigned long long unit = 1;
    for (int i = 0; i < scale; ++i) unit *= 10;
    appendNumber(out, magnitude / unit);
    if (scale > 0 && scale < 20) {
        appendFraction(out, magnitude % unit, scale);
    } else if (scale > 0) {
        out += '.';
        const std::size_t at = out.size();
        appendNumber(out, magnitude % unit);
        // Zeros in front of the fraction's digits, to `scale` places.
        const std::size_t digits = out.size() - at, zeros = static_cast<std::size_t>(scale) - digits;
        out.resize(out.size() + zeros);
        std::memmove(out.data() + at + zeros, out.data() + at, digits);
        std::memset(out.data() + at, '0', zeros);
    }
}

// Cuts `out` from `from` on to at most `limit` characters (UTF-8), whole characters only.
void cutToCharacters(Block& out, std::size_t from, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = from; i < out.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
        // falls on the first byte of the character after the last allowed one, never inside a
        // sequence.
        if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) {
            if (characters == limit) {
                out.resize(i);
                return;
            }
            ++characters;
        }
    }
}

// Zero has one digit, which is why the count starts at 1.
std::size_t decimalDigits(std::uint64_t v) {
    std::size_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// The words, each in 8 bytes (the longest has 8) with its length: copied whole, cut after.
struct PaddedWord {
    char text[8];
    std::uint8_t size;
};
// Made when compiled. The bytes after a shorter word are zero and are overwritten or left
// uncommitted by appendWords().
constexpr auto paddedWords = [] {
    std::array<PaddedWord, words.size()> padded{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t c = 0; c < words[i].size(); ++c) padded[i].text[c] = words[i][c];
        padded[i].size = static_cast<std::uint8_t>(words[i].size());
    }
    return padded;
}();
// appendWords() copies 8 bytes whatever the word, so a longer word would lose its end.
static_assert(std::all_of(words.begin(), words.end(), [](std::string_view w) { return w.size() <= 8; }));
static_assert(words.size() == 64);

// Words to at most `length` characters and at least `shortest`: whole words where they fit, the
// last one cut only where they do not.
void appendWordsAsThey(Block& out, std::uint64_t word, std::size_t length, std::size_t shortest) {
    const std::size_t start = out.size();
    std::uint64_t state = word;
    // Runs until there are enough characters, mostly a few too many; the rest of the function
    // decides where to cut.
    while (out.size() - start < length) {
        if (out.size() != start) out += ' ';
        // The same steps as in appendWords(), so that one word of randomness means the same text
        // whichever of the two makes it. Change both together.
        state = mix64(state + golden);
        out += words[state % words.size()];
    }
    // Cut in the middle of a word: back to the space before it, where that is long enough.
    const bool midWord = out.size() > start + length && out[start + length] != ' ';
    out.resize(start + length);
    if (midWord) {
        const std::size_t space = std::string_view(out).rfind(' ');
        if (space != std::string_view::npos && space >= start + std::max<std::size_t>(shortest, 1)) out.resize(space);
    }
    // The text must not end in a space. When dropping it would make the text too short, the space
    // becomes a letter: "able " with a length and a shortest of 5 gives "ables".
    if (out.back() != ' ') return;
    if (out.size() - start > shortest) out.pop_back();
    else out.back() = 's';
}

// The same, made in place (a text of 1 to 256 characters).
void appendWords(Block& out, std::uint64_t word, std::size_t length, std::size_t shortest) {
    constexpr std::size_t longest = 256;
    if (length == 0 || length > longest) return appendWordsAsThey(out, word, length, shortest);
    // A word starts only while n is below `length`, so at worst a space and 8 bytes are written
    // from 255 on, which stays within this room.
    char* const text = out.room(longest + 1 + 8);
    std::size_t n = 0;
    std::uint64_t state = word;
    while (n < length) {
        if (n) text[n++] = ' ';
        state = mix64(state + golden);
        const PaddedWord& w = paddedWords[state % words.size()];
        // A fixed 8 bytes costs less than a copy of varying length. Only the word's own size is
        // added to n, so the next space and word cover the padding.
        std::memcpy(text + n, w.text, 8);
        n += w.size;
    }
    const bool midWord = n > length && text[length] != ' ';
    n = length;
    if (midWord) {
        std::size_t space = n;
        while (space-- > 0 && text[space] != ' ') {
        }
        // The search runs below zero when there is no space at all, which leaves the largest
        // size_t. The text is then one word, cut where it stands.
        if (space != static_cast<std::size_t>(-1) && space >= std::max<std::size_t>(shortest, 1)) n = space;
    }
    if (text[n - 1] == ' ') {
        if (n > shortest) --n;
        else text[n - 1] = 's';
    }
    out.commit(n);
}

// "\\x" and 8 to 32 bytes in hex.
void appendBytes(Block& out, std::uint64_t word) {
    static constexpr char hex[] = "0123456789abcdef";
    char* const text = out.room(2 + 2 * 32);
    text[0] = '\\';
    text[1] = 'x';
    std::uint64_t bits = mix64(word);
    const std::uint64_t n = 8 + below(word, 25);
    for (std::uint64_t i = 0; i < n; ++i) {
        // One 64-bit draw serves 8 bytes, then the next is mixed from it. Each byte is written
        // high half first.
        if (i % 8 == 0) bits = mix64(bits + golden);
        text[2 + 2 * i] = hex[(bits >> (i % 8 * 8 + 4)) & 15];
        text[3 + 2 * i] = hex[(bits >> (i % 8 * 8)) & 15];
    }
    out.commit(2 + 2 * n);
}

}  // namespace

// What one row's cells share: its keys' digits and its person, each worked out when first asked
// for (the digits of a key only once it is marked done, so they need no clearing).
struct TableRows::State {
    std::uint64_t r;
    // Bit k is set once the digits of key k are in `digits`. Clearing this is enough to move to
    // another row; the stale digits are not read before being written again.
    unsigned keysDone = 0;
    const Person* given = nullptr;  // the row's person, drawn with its block's
    std::optional<Person> person;
    // A null entry means no block was prepared, and digit() then works out the one index itself.
    std::array<const Wide*, maxKeys> permuted{};  // each permuted key's index, worked out with its block's
    // Of each reference, the state of the parent row it last pointed at (a composite reference's
    // columns share that row's digits); none to keep.
    State* parents = nullptr;
    // Makes this the state of row r, nothing of it worked out yet.
    void start(std::uint64_t row) {
        // Clears all that depends on the row. `parents` is left alone, as it belongs to the owner
        // of the state.
        r = row;
        keysDone = 0;
        given = nullptr;
        person.reset();
        permuted.fill(nullptr);
    }
    // The digits of key k begin at k * maxDigits, one after another in the order of its parts.
    std::array<std::uint64_t, maxKeys * maxDigits> digits;
    Block element;  // an array's element, before it is quoted
};

// Tables must be built parents first, with `all` already holding them, because their plainness and
// row counts are read here. The plan and the tables in `all` are kept as pointers and have to
// outlive this object.
TableRows::TableRows(const Plan& plan, std::size_t table, const std::vector<std::unique_ptr<TableRows>>& all)
    : planned_(&plan.tables[table]), table_(planned_->table) {
    // By name and not by position, so adding or reordering other tables does not by itself change
    // this table's stream.
    tableKey_ = mix64(plan.seed ^ nameHash(table_->name));
    for (const PlannedForeignKey& fk : planned_->foreignKeys) {
        // A self-reference stores this object's own address, so the object must stay where it is
        // after construction.
        parents_.push_back(fk.self ? this : all.at(fk.parent).get());
        // One key per reference, not per column: all columns of a composite reference then draw
        // the same parent. The constant sets it apart from columnKeys_, which hashes the same
        // column name.
        foreignKeyKeys_.push_back(mix64(tableKey_ ^ nameHash(table_->columns[fk.columns[0]].name) ^ 0x666B));
    }
    if (planned_->keys.size() > maxKeys) throw SchemaError("table " + table_->name + ": more than 8 UNIQUE keys not supported");
    for (const PlannedKey& key : planned_->keys) {
        if (key.radix.size() > maxDigits) throw SchemaError("table " + table_->name + ": a key of more than 8 parts not supported");
        const std::uint64_t keyKey = mix64(tableKey_ ^ nameHash(table_->columns[key.columns[0]].name) ^ 0x6B6579);
        const Grouping* grouping = nullptr;
        for (const PlannedForeignKey& fk : planned_->foreignKeys) {
            // The pointer difference is the key's index. The grouping is the one of the reference
            // whose parent rows the key's children are grouped under.
            if (key.grouped && fk.grouping && fk.key == static_cast<int>(&key - planned_->keys.data())) grouping = &*fk.grouping;
        }
        groupings_.push_back(grouping);
        // An empty entry still takes its place, so that permutations_ keeps the same indexes as
        // the plan's keys.
        if (key.identity || key.grouped || key.size == 0) permutations_.emplace_back();
        else permutations_.emplace_back(KeyedPermutation(Wide{static_cast<std::uint64_t>(key.size >> 64), static_cast<std::uint64_t>(key.size)}, keyKey));
    }
    for (std::size_t c = 0; c < table_->columns.size(); ++c) {
        columnKeys_.push_back(mix64(tableKey_ ^ nameHash(table_->columns[c].name)));
        lows_.push_back(static_cast<long long>(planned_->choices[c].low));
        // Both ends belong to the range, so 5 to 500 has 496 values. An empty range counts as 1,
        // which makes a pick fall on the low end.
        spans_.push_back(planned_->choices[c].high >= planned_->choices[c].low
                             ? static_cast<std::uint64_t>(planned_->choices[c].high - planned_->choices[c].low) + 1
                             : 1);
        // A generated column takes no cell in the output. The positions in fast_ and in row()'s
        // Cells therefore count written columns, not the table's.
        if (planned_->choices[c].kind != Kind::generated) written_.push_back(c);
        const Choice& choice = planned_->choices[c];
        bool withWord = false;
        if (choice.key >= 0 && choice.kind == Kind::text) {
            const std::uint64_t radix = planned_->keys[static_cast<std::size_t>(choice.key)].radix[choice.digit];
            // A word is put before the number only if the longest number, a dash and at least 4
            // letters fit. With a radix of 1000 the largest number is 999, so 3 + 5 = 8 characters
            // are needed.
            withWord = static_cast<long double>(decimalDigits(radix == 0 ? 0 : radix - 1) + 5) <= choice.high;
        }
        textWithWord_.push_back(withWord);
    }
    // Texts made of digits, words, names and punctuation only; a choice is plain where none of
    // the schema's values holds a tab, a line end or a backslash, a reference where its parent's
    // column is; bytes start with a backslash. An array's elements are quoted, a quote or a
    // backslash in them after a backslash: an array is plain where its elements are words,
    // numbers, moments or UUIDs, or choices that hold neither.
    for (std::size_t c = 0; c < table_->columns.size(); ++c) {
        const Choice& choice = planned_->choices[c];
        const auto plainText = [](std::string_view text) { return text.find_first_of("\\\t\n\r") == std::string_view::npos; };
        const auto plainElement = [](std::string_view text) { return text.find_first_of("\\\t\n\r\"") == std::string_view::npos; };
        const std::vector<std::string>& values = table_->columns[c].choices;
        bool isPlain = (choice.kind != Kind::choice || std::all_of(values.begin(), values.end(), plainText)) && choice.kind != Kind::bytes;
        if (table_->columns[c].array) {
            switch (choice.kind) {
            case Kind::serial:
            case Kind::integer:
            case Kind::decimal:
            case Kind::floating:
            case Kind::boolean:
            case Kind::date:
            case Kind::timestamp:
            case Kind::time:
            case Kind::uuid:
            case Kind::inet:
            case Kind::interval:
            case Kind::text: break;
            case Kind::choice: isPlain = std::all_of(values.begin(), values.end(), plainElement); break;
            default: isPlain = false; break;
            }
        }
        if (choice.kind == Kind::foreignKey) {
            const PlannedForeignKey& fk = planned_->foreignKeys[choice.foreignKey];
            const std::size_t parentColumn = fk.parentColumns[choice.position];
            // A self-reference is taken as not plain: plain_ is still being filled, so the column
            // it refers to may have no entry yet. That costs a call of `finish` but changes no
            // text.
            isPlain = fk.self ? false : parents_[choice.foreignKey]->plain(parentColumn);
        }
        plain_.push_back(isPlain);
    }
    // A reference to a parent's serial key: the parent's number, written here at once.
    directLows_.assign(table_->columns.size(), std::nullopt);
    for (std::size_t c = 0; c < table_->columns.size(); ++c) {
        const Choice& choice = planned_->choices[c];
        if (choice.kind != Kind::foreignKey || planned_->foreignKeys[choice.foreignKey].self) continue;
        const TableRows& parent = *parents_[choice.foreignKey];
        const std::size_t at = planned_->foreignKeys[choice.foreignKey].parentColumns[choice.position];
        const Choice& held = parent.planned_->choices[at];
        // Only where the parent's value is simply its low plus its row number: an identity key, no
        // NULLs, no array. With a low of 1, parent row 41 is known to hold 42 without asking the
        // parent.
        if ((held.kind == Kind::serial || held.kind == Kind::integer) && held.key >= 0 && parent.planned_->keys[static_cast<std::size_t>(held.key)].identity &&
            held.nullShare == 0 && !parent.table_->columns[at].array)
            directLows_[c] = parent.lows_[at];
    }
    if (planned_->person) {
        // A unique email address or user name carries its key's number, not the person's: of
        // the person's streams it needs the email's domain alone.
        std::vector<PersonField> fields;
        bool domains = false;
        for (const Choice& choice : planned_->choices) {
            if (choice.kind != Kind::personal) continue;
            // Where only keyed addresses or user names are wanted, this spares drawing the names
            // they would otherwise be made from.
            if (choice.key >= 0 && (choice.field == PersonField::email || choice.field == PersonField::username)) domains = true;
            else fields.push_back(choice.field);
        }
        people_.emplace(tableKey_, fields, domains);
    }
    // Last among the column tables, since fastOf() reads plain_, directLows_, lows_, spans_,
    // columnKeys_ and foreignKeyKeys_.
    for (const std::size_t c : written_) fast_.push_back(fastOf(c));
    const auto lawful = [](Distribution d) { return d != Distribution::uniform; };
    bool laws = std::any_of(planned_->choices.begin(), planned_->choices.end(), [&](const Choice& c) { return lawful(c.distribution); });
    for (const PlannedForeignKey& fk : planned_->foreignKeys) laws = laws || lawful(fk.distribution);
    // Found out here, before any row is written, and only for a plan that uses such a law; uniform
    // draws go on without it.
    if (laws && !lawFailure().empty()) throw std::runtime_error("cannot draw by a normal or Zipf law: " + lawFailure());
}

// Sorts a column into the operation appendCells() runs for it, with all that operation needs
// copied into one record. Returning with `op` untouched leaves the column to cellAt(), which can
// make any kind, so a new kind works without an entry here, only slower.
TableRows::Fast TableRows::fastOf(std::size_t c) const {
    const Choice& choice = planned_->choices[c];
    const Column& column = table_->columns[c];
    Fast fast;
    fast.column = c;
    fast.copyPlain = plain_[c];
    fast.low = lows_[c];
    fast.span = spans_[c];
    fast.columnKey = columnKeys_[c];
    fast.distribution = choice.distribution;
    fast.spread = choice.spread;
    fast.scale = choice.scale;
    fast.timeZone = choice.timeZone;
    fast.field = choice.field;
    fast.length = column.length ? static_cast<std::size_t>(column.length) : 0;
    // A birth date is a day, and a moment column needs a time as well, so midnight is added as
    // text.
    if (choice.kind == Kind::personal && choice.field == PersonField::birthDate && (column.type == Type::timestamp || column.type == Type::timestamptz))
        fast.suffix = column.type == Type::timestamp ? " 00:00:00" : " 00:00:00+00";
    if (choice.kind == Kind::foreignKey) {
        const PlannedForeignKey& fk = planned_->foreignKeys[choice.foreignKey];
        // Without a known low the parent has to write the value, and with a NULL share there may
        // be none; both are left to cellAt().
        if (!directLows_[c] || fk.nullShare != 0) return fast;
        fast.low = *directLows_[c];
        fast.csvPlain = true;
        // The reference is part of a unique key of this table, so the parent row is one of that
        // key's digits and not a free draw.
        if (fk.key >= 0) {
            fast.op = Fast::Op::keyParent;
            fast.key = static_cast<std::uint8_t>(fk.key);
            fast.digit = static_cast<std::uint8_t>(fk.digit);
        } else if (!fk.grouping && !fk.self) {
            fast.op = Fast::Op::pickedParent;
            fast.distribution = fk.distribution;
            fast.spread = fk.spread;
            fast.span = parents_[choice.foreignKey]->rows();
            // The reference's key and law, not the column's. parentRow() draws with the same ones,
            // and a column placed after the parent's moment must land on the same parent as this.
            fast.columnKey = foreignKeyKeys_[choice.foreignKey];
        }
        return fast;
    }
    // A NULL share, an array, or a value drawn from the row's values of other columns (a CHECK
    // comparing them): cellAt()'s.
    if (choice.nullShare != 0 || column.array || !choice.from.empty()) return fast;
    // CSV quotes a text that is empty, holds a comma, a quote or a line end, or starts or ends
    // with a space.
    const auto csvPlain = [](std::string_view text) {
        return !text.empty() && text.find_first_of(",\"\n\r") == std::string_view::npos && text.front() != ' ' && text.back() != ' ';
    };
    // Static because the record keeps a pointer to these texts beyond this call.
    static const std::string booleans[2] = {"false", "true"};
    if (choice.key >= 0) {
        const PlannedKey& key = planned_->keys[static_cast<std::size_t>(choice.key)];
        fast.key = static_cast<std::uint8_t>(choice.key);
        fast.digit = static_cast<std::uint8_t>(choice.digit);
        if (choice.kind == Kind::personal) {
            // A unique email address or user name: the person's, with the key's number.
            fast.op = Fast::Op::keyedPersonal;
            return fast;
        }
        // Other kinds in a key are written by indexed(), reached through cellAt().
        if (choice.kind != Kind::serial && choice.kind != Kind::integer) return fast;
        fast.csvPlain = true;
        // An identity key's digit is the row number itself, so the lookup in digit() can be
        // skipped.
        fast.op = key.identity ? Fast::Op::rowNumber : Fast::Op::keyNumber;
        return fast;
    }
    fast.csvPlain = true;
    switch (choice.kind) {
    case Kind::serial: fast.op = Fast::Op::rowNumber; break;
    case Kind::integer: fast.op = Fast::Op::number; break;
    case Kind::decimal:
    case Kind::floating: fast.op = Fast::Op::scaled; break;
    case Kind::date: fast.op = Fast::Op::date; break;
    case Kind::timestamp: fast.op = Fast::Op::moment; break;
    case Kind::uuid: fast.op = Fast::Op::uuid; break;
    case Kind::boolean:
        // The texts have two entries and are indexed without a check, so a wider span must not
        // come here.
        fast.op = fast.span <= 2 ? Fast::Op::choice : Fast::Op::general;
        fast.texts = booleans;
        break;
    case Kind::choice:
        fast.op = Fast::Op::choice;
        fast.texts = column.choices.data();
        fast.csvPlain = std::all_of(column.choices.begin(), column.choices.end(), csvPlain);
        // The values are looked up without a bound check: a pick always falls among them.
        if (column.choices.size() < fast.span) fast.op = Fast::Op::general;
        break;
    case Kind::personal:
        fast.op = Fast::Op::personal;
        fast.csvPlain = false;
        break;
    case Kind::text:
        // At least one character: never empty, never a space at either end.
        fast.op = Fast::Op::words;
        // A low of zero allows an empty text, which CSV has to quote to tell it from NULL.
        fast.csvPlain = fast.low >= 1;
        break;
    case Kind::bytes:
        fast.op = Fast::Op::bytes;
        // Overrides plain_, which is false for bytes: appendCells() doubles the one backslash
        // itself, so there is nothing left to escape.
        fast.copyPlain = true;
        break;
    case Kind::json:
    case Kind::fullName:
        fast.op = Fast::Op::random;
        // JSON holds commas and quotes and so has to pass through `finish` in CSV.
        fast.csvPlain = false;
        break;
    default:
        fast.op = Fast::Op::general;
        fast.csvPlain = false;
        break;
    }
    return fast;
}

// The block's person comes first, then the one already drawn for this state, and only then a new
// draw. Cells of one row thus share a person, so a name and an address agree.
const Person& TableRows::person(State& state) const {
    if (state.given) return *state.given;
    if (!state.person) state.person = people_->person(state.r);
    return *state.person;
}

// Gives one part of a unique key for the state's row. The first call works out all parts of the
// key and marks it done, so the other columns of a composite key read the same combination.
std::uint64_t TableRows::digit(State& state, std::size_t keyIndex, std::size_t which) const {
    const PlannedKey& key = planned_->keys[keyIndex];
    if (!(state.keysDone & (1U << keyIndex))) {
        state.keysDone |= 1U << keyIndex;
        std::uint64_t* digits = &state.digits[keyIndex * maxDigits];
        if (key.identity) {
            digits[0] = state.r;
        } else if (key.grouped) {
            // The parent's row and the child's number under it form the key, and no two rows share
            // both.
            const auto [parent, child] = groupings_[keyIndex]->parentOf(state.r);
            digits[0] = parent;
            digits[1] = child;
        } else {
            // The block's index if there is one, else a single call. Both come from the same
            // permutation, so a row made alone has the same key as in a block.
            const Wide at = state.permuted[keyIndex] ? *state.permuted[keyIndex] : (*permutations_[keyIndex])(Wide{0, state.r});
            if (at.high == 0) {
                std::uint64_t index = at.low;
                // The index is read as a number with mixed radixes, last part first. With radixes
                // 3 and 4, index 7 gives 7 % 4 = 3 and then 7 / 4 = 1, so the digits are 1 and 3.
                // Distinct indexes below the key's size give distinct combinations.
                for (std::size_t d = key.radix.size(); d-- > 0;) {
                    // No division where the rest is below the digit's radix (a key of one column).
                    if (index < key.radix[d]) {
                        digits[d] = index;
                        index = 0;
                    } else {
                        digits[d] = index % key.radix[d];
                        index /= key.radix[d];
                    }
                }
            } else {
                // The same split in 128 bits, kept apart because these divisions cost much more
                // and few keys are that large.
                u128 index = (static_cast<u128>(at.high) << 64) | at.low;
                for (std::size_t d = key.radix.size(); d-- > 0;) {
                    digits[d] = static_cast<std::uint64_t>(index % key.radix[d]);
                    index /= key.radix[d];
                }
            }
        }
    }
    return state.digits[keyIndex * maxDigits + which];
}

// One row as separate texts, with NULL flagged instead of written. No parent states are kept, so
// each reference goes through the parent's cell().
void TableRows::row(std::uint64_t r, Cells& out) const {
    State state;
    state.r = r;
    out.text.resize(written_.size());
    out.null.resize(written_.size());
    Block text;
    for (std::size_t i = 0; i < written_.size(); ++i) {
        text.clear();
        out.null[i] = !cellAt(written_[i], state, text);
        // assign() copies, so the block can be cleared and used again for the next cell.
        out.text[i].assign(text.data(), text.size());
    }
}

void TableRows::appendRows(std::uint64_t from, std::uint64_t to, Block& out, char separator, std::string_view null,
                           void (*finish)(Block&, std::size_t), Escaping escaping) const {
    // People and permuted keys are drawn for 64 rows at a time into arrays on the stack, and the
    // rows then point into them.
    constexpr std::uint64_t chunk = 64;
    std::array<Person, chunk> people;
    std::array<std::array<Wide, chunk>, maxKeys> permuted;
    State state;
    std::vector<State> parents(planned_->foreignKeys.size());
    // No row has this number, so the first reference to each parent finds a mismatch in cellAt()
    // and starts the state properly.
    for (State& parent : parents) parent.r = ~std::uint64_t{0};
    state.parents = parents.data();
    for (std::uint64_t r = from; r < to; ++r) {
        const std::uint64_t i = (r - from) % chunk;
        if (i == 0) {
            // The last block may be shorter; `to` itself is not written.
            const std::size_t n = static_cast<std::size_t>(std::min(chunk, to - r));
            if (people_) people_->people(r, std::span<Person>(people.data(), n));
            for (std::size_t k = 0; k < permutations_.size(); ++k) {
                if (permutations_[k]) permutations_[k]->run(r, std::span<Wide>(permuted[k].data(), n));
            }
        }
        state.r = r;
        // Only what changes per row is reset. The cached person needs no reset, since `given`
        // comes before it and is set anew for each row.
        state.keysDone = 0;
        if (people_) state.given = &people[i];
        for (std::size_t k = 0; k < permutations_.size(); ++k) {
            if (permutations_[k]) state.permuted[k] = &permuted[k][i];
        }
        appendCells(state, out, separator, null, finish, escaping);
    }
}

// Writes one line: the cells with separators between them, then a line end. `null` stands for a
// missing value, and `finish` gets the start of a cell that may need quoting or escaping.
void TableRows::appendCells(State& state, Block& out, char separator, std::string_view null, void (*finish)(Block&, std::size_t),
                            Escaping escaping) const {
    const std::uint64_t r = state.r;
    const bool copy = escaping == Escaping::copy;
    // Held here: the block's bytes could be any object's, so the vector's ends would be read
    // again after each byte written.
    const Fast* const first = fast_.data();
    const Fast* const last = first + fast_.size();
    for (const Fast* column = first; column != last; ++column) {
        if (column != first) out += separator;
        const Fast& f = *column;
        // An offset and not a pointer, as the block may move when it grows.
        const std::size_t start = out.size();
        // The column's word of the row, as cellAt() draws it.
        const auto word = [&] { return mix64(f.columnKey + (r + 1) * golden); };
        // What follows must give the same text as cellAt() for the same row: row(), cell() and the
        // references of child tables go that way. A changed formula here needs the same change
        // there, or children would refer to values that no parent has.
        switch (f.op) {
        case Fast::Op::rowNumber: appendNumber(out, f.low + static_cast<long long>(r)); break;
        case Fast::Op::keyNumber:
        // For keyParent the digit is the parent's row, and the low is the parent's, so the sum is
        // the value the parent holds.
        case Fast::Op::keyParent: appendNumber(out, f.low + static_cast<long long>(digit(state, f.key, f.digit))); break;
        case Fast::Op::number: appendNumber(out, f.low + static_cast<long long>(pick(word(), f.span, f.distribution, f.spread))); break;
        case Fast::Op::pickedParent: appendNumber(out, f.low + static_cast<long long>(pick(word(), f.span, f.distribution, f.spread))); break;
        case Fast::Op::scaled: appendScaled(out, f.low + static_cast<long long>(pick(word(), f.span, f.distribution, f.spread)), f.scale); break;
        case Fast::Op::date: appendDate(out, f.low + static_cast<long long>(pick(word(), f.span, f.distribution, f.spread))); break;
        case Fast::Op::moment: appendMoment(out, f.low + static_cast<long long>(pick(word(), f.span, f.distribution, f.spread)), f.timeZone); break;
        case Fast::Op::choice: out += f.texts[pick(word(), f.span, f.distribution, f.spread)]; break;
        // Drawn from the row number and not from word(), just as indexed() does for the same row.
        case Fast::Op::uuid: appendUuid(out, mix64(f.columnKey + r), mix64(f.columnKey ^ (r * golden))); break;
        case Fast::Op::personal: appendPersonal(f, person(state), out); break;
        case Fast::Op::keyedPersonal: appendPersonField(out, person(state), f.field, digit(state, f.key, f.digit)); break;
        case Fast::Op::words: {
            const std::uint64_t w = word();
            // `w` chooses the length and a further mix of it chooses the words, as in
            // randomValue().
            appendWords(out, mix64(w), static_cast<std::size_t>(f.low) + static_cast<std::size_t>(below(w, f.span)), static_cast<std::size_t>(f.low));
            break;
        }
        case Fast::Op::bytes:
            // COPY's text takes the leading backslash doubled; nothing else in it is special.
            if (copy) out += '\\';
            appendBytes(out, word());
            break;
        // The result can be ignored: the kinds sent here, JSON and full names, do not give NULL.
        case Fast::Op::random: randomValue(f.column, word(), state, out); break;
        case Fast::Op::general:
            if (!cellAt(f.column, state, out)) {
                // Takes back whatever was written for the cell before putting the marker. The
                // `continue` passes over `finish`, since a marker that got quoted or escaped would
                // be read as a text.
                out.resize(start);
                out += null;
                continue;
            }
            break;
        }
        if (!(copy ? f.copyPlain : f.csvPlain)) finish(out, start);
    }
    out += '\n';
}

// Any cell without its row, by a state of its own. Child tables use it to copy the value they
// refer to.
bool TableRows::cell(std::size_t column, std::uint64_t r, Block& out) const {
    State state;
    state.r = r;
    return cellAt(column, state, out);
}

// Writes the value with number d of the column's range. Different numbers give different texts for
// the counted kinds, which is what keeps a unique key unique once digit() has given distinct
// numbers.
bool TableRows::indexed(std::size_t column, std::uint64_t d, State& state, Block& out) const {
    const Choice& choice = planned_->choices[column];
    switch (choice.kind) {
    case Kind::serial:
    case Kind::integer: appendNumber(out, lows_[column] + static_cast<long long>(d)); return true;
    case Kind::decimal:
    case Kind::floating: appendScaled(out, lows_[column] + static_cast<long long>(d), choice.scale); return true;
    case Kind::boolean: out += d ? "true" : "false"; return true;
    case Kind::date: appendDate(out, lows_[column] + static_cast<long long>(d)); return true;
    case Kind::timestamp: {
        appendMoment(out, lows_[column] + static_cast<long long>(d), choice.timeZone);
        return true;
    }
    case Kind::time: appendTimeOfDay(out, lows_[column] + static_cast<long long>(d)); return true;
    // at() throws for a number beyond the list, so too large a key fails instead of reading past
    // the end.
    case Kind::choice: out += table_->columns[column].choices.at(d); return true;
    case Kind::inet: {
        // The low 24 bits become the last three parts: 66051 is 1 * 65536 + 2 * 256 + 3 and gives
        // 10.1.2.3.
        const auto address = static_cast<std::uint64_t>(lows_[column]) + d;
        out += "10.";
        appendNumber(out, address >> 16 & 255);
        out += '.';
        appendNumber(out, address >> 8 & 255);
        out += '.';
        appendNumber(out, address & 255);
        return true;
    }
    case Kind::interval: {
        // Days and a time of day (no range but the plan's, which starts at 0).
        const long long seconds = lows_[column] + static_cast<long long>(d);
        // 90061 seconds are one day and 3661 seconds: "1 days 01:01:01".
        appendNumber(out, seconds / 86400);
        out += " days ";
        appendTimeOfDay(out, seconds % 86400);
        return true;
    }
    case Kind::uuid: appendUuid(out, mix64(columnKeys_[column] + d), mix64(columnKeys_[column] ^ (d * golden))); return true;
    case Kind::personal: appendPersonField(out, person(state), choice.field, d); return true;
    case Kind::text: {
        const std::size_t start = out.size();
        // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
        char digits[20];
        const std::string_view number(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, d).ptr - digits));
        const auto low = static_cast<std::size_t>(lows_[column]);
        if (textWithWord_[column]) {
            // What the longest length leaves after the number and the dash; low + span - 1 is that
            // length. With 20 characters and the number 41 there is room for 17, so "harbor-41"
            // fits whole.
            const std::size_t room = static_cast<std::size_t>(lows_[column]) + spans_[column] - 1 - number.size() - 1;
            const std::string_view word = words[mix64(columnKeys_[column] + state.r * golden) % words.size()];
            out += word.substr(0, room);
            out += '-';
            // Zeros go between the dash and the number, so the number stays readable at the end
            // and unique: at least 12 characters turn "harbor-41" into "harbor-00041".
            if (out.size() - start + number.size() < low) out.append(low - (out.size() - start + number.size()), '0');
        } else if (number.size() < low) {
            out.append(low - number.size(), '0');
        }
        out += number;
        return true;
    }
    default: break;
    }
    throw std::logic_error("no indexed value for this kind");
}

// The one place that decides which parent row a reference points at, or that it is NULL. `notNull`
// matters only for the first row of a self-reference.
std::optional<std::uint64_t> TableRows::parentRow(std::size_t f, State& state, bool notNull) const {
    const PlannedForeignKey& fk = planned_->foreignKeys[f];
    const std::uint64_t r = state.r;
    // The usual keyed case needs no random word, so it leaves before one is mixed.
    if (fk.nullShare == 0 && fk.key >= 0) return digit(state, static_cast<std::size_t>(fk.key), fk.digit);
    const std::uint64_t word = mix64(foreignKeyKeys_[f] + (r + 1) * golden);
    // Mixed once more for the NULL decision, so that it does not depend on the same bits that pick
    // the parent below.
    if (fk.nullShare > 0 && unitOf(mix64(word ^ 0x6E756C6CULL)) < fk.nullShare) return std::nullopt;
    if (fk.key >= 0) return digit(state, static_cast<std::size_t>(fk.key), fk.digit);
    // The children are laid out by parent, so the row number alone tells the parent.
    if (fk.grouping) return fk.grouping->parentOf(r).first;
    if (fk.self) {
        // The first row has no earlier one: NULL, or itself where NULL is not allowed.
        if (r == 0) return notNull ? std::optional<std::uint64_t>(0) : std::nullopt;
        // Picks among the r rows before this one, so chains of self-references lead back towards
        // row 0 and cannot form a loop.
        return pick(word, r, fk.distribution, fk.spread);
    }
    return pick(word, parents_[f]->rows(), fk.distribution, fk.spread);
}

// Lets a child table read a parent's moment as a number, without writing and parsing its text.
std::optional<long long> TableRows::seconds(std::size_t column, std::uint64_t r) const {
    State state;
    state.r = r;
    return secondsAt(column, state);
}

// As cellAt() draws a date or a timestamp, as a number.
std::optional<long long> TableRows::secondsAt(std::size_t column, State& state) const {
    const Choice& choice = planned_->choices[column];
    if (!choice.from.empty()) {
        const auto units = unitsAt(column, state);
        // unitsAt() counts a date in days, while callers here expect seconds for both types.
        return units && choice.kind == Kind::date ? *units * 86400 : units;
    }
    const Column& definition = table_->columns[column];
    const std::uint64_t word = mix64(columnKeys_[column] + (state.r + 1) * golden);
    if (choice.nullShare > 0 && unitOf(mix64(word ^ 0x6E756C6CULL)) < choice.nullShare) return std::nullopt;
    const long long offset = lows_[column] + static_cast<long long>(pick(word, spans_[column], choice.distribution, choice.spread));
    if (choice.kind == Kind::after) {
        // The parent's moment plus the offset; with no parent, a moment of the usual window.
        const PlannedForeignKey& fk = planned_->foreignKeys[choice.foreignKey];
        // Asked the same way as for the reference's own columns, so the moment follows the parent
        // the row really points at. A NULL is ruled out only if every column of the reference
        // forbids it.
        const auto parent = parentRow(choice.foreignKey, state, std::all_of(fk.columns.begin(), fk.columns.end(), [&](std::size_t c) {
                                          return table_->columns[c].notNull;
                                      }));
        // May go on through several tables when the parent's moment itself comes after another
        // one.
        std::optional<long long> from = parent ? parents_[choice.foreignKey]->seconds(choice.parentColumn, *parent) : std::nullopt;
        // Used when there is no parent or its moment is NULL. A new mix of the word keeps this
        // start independent of the offset.
        if (!from) from = 1420070400LL + static_cast<long long>(below(mix64(word), 10LL * 365 * 86400));  // 2015-01-01 on
        if (definition.type == Type::date) {
            // Rounds down for moments before 1970 too, where plain division would round towards
            // zero: -1 gives (-1 - 86399) / 86400 = -1, the day before.
            const long long day = (*from >= 0 ? *from / 86400 : (*from - 86399) / 86400) + offset;
            return day * 86400;
        }
        return *from + offset;
    }
    const long long d = choice.key >= 0 ? lows_[column] + static_cast<long long>(digit(state, static_cast<std::size_t>(choice.key), choice.digit)) : offset;
    if (choice.kind == Kind::date) return d * 86400;
    if (choice.kind == Kind::timestamp) return d;
    throw std::logic_error("not a date or a timestamp");
}

// The cell as a number in the column's own units: days for a date, seconds for a moment, smallest
// steps for a decimal. Comparisons between columns work on these, and NULL gives nothing.
std::optional<long long> TableRows::unitsAt(std::size_t column, State& state) const {
    const Choice& choice = planned_->choices[column];
    if (choice.kind == Kind::after) {
        const auto at = secondsAt(column, state);
        // Exact, because secondsAt() returns whole days for a date.
        return at && table_->columns[column].type == Type::date ? *at / 86400 : at;
    }
    const std::uint64_t word = mix64(columnKeys_[column] + (state.r + 1) * golden);
    if (choice.nullShare > 0 && unitOf(mix64(word ^ 0x6E756C6CULL)) < choice.nullShare) return std::nullopt;
    if (choice.key >= 0) return lows_[column] + static_cast<long long>(digit(state, static_cast<std::size_t>(choice.key), choice.digit));
    if (choice.kind == Kind::serial) return lows_[column] + static_cast<long long>(state.r);
    if (choice.from.empty()) return lows_[column] + static_cast<long long>(pick(word, spans_[column], choice.distribution, choice.spread));
    std::array<std::optional<long long>, maxAbove> values;
    // Works out the compared columns of the same row again from the same state. They may in turn
    // depend on others, so the columns must not refer to each other in a circle or this would not
    // end.
    for (std::size_t i = 0; i < choice.from.size(); ++i) values[i] = unitsAt(choice.from[i].column, state);
    return drawAbove(choice, std::span(values.data(), choice.from.size()), word);
}

// The general way to a cell, for any written kind; false means NULL, and the caller writes the
// marker. The cases that depend on other rows or columns come first, then NULL, then unique keys,
// and only then a free draw.
bool TableRows::cellAt(std::size_t column, State& state, Block& out) const {
    const Choice& choice = planned_->choices[column];
    const std::uint64_t r = state.r;
    if (choice.kind == Kind::foreignKey) {
        const std::size_t f = choice.foreignKey;
        const auto parent = parentRow(f, state, table_->columns[column].notNull);
        if (!parent) return false;
        if (directLows_[column]) {
            appendNumber(out, *directLows_[column] + static_cast<long long>(*parent));
            return true;
        }
        const std::size_t at = planned_->foreignKeys[f].parentColumns[choice.position];
        // Without kept states the parent's cell is made from nothing, which gives the same text
        // but repeats the work for each column.
        if (!state.parents) return parents_[f]->cell(at, *parent, out);
        State& held = state.parents[f];
        // Started again only when the parent row changes, so the other columns of a composite
        // reference, or a next child of the same parent, find the key's digits and the person
        // ready.
        if (held.r != *parent) held.start(*parent);
        return parents_[f]->cellAt(at, held, out);
    }
    if (choice.kind == Kind::after) {
        const auto at = secondsAt(column, state);
        if (!at) return false;
        if (table_->columns[column].type == Type::date) {
            appendDate(out, *at / 86400);
        } else {
            appendMoment(out, *at, choice.timeZone);
        }
        return true;
    }
    if (!choice.from.empty()) {
        const auto units = unitsAt(column, state);
        // indexed() adds the low again, so it is taken off here: with a low of 10, a drawn 25 is
        // passed on as 15.
        return units && indexed(column, static_cast<std::uint64_t>(*units - lows_[column]), state, out);
    }
    // The word that secondsAt(), unitsAt() and appendCells() form as well. All of them have to see
    // the same one, or a value compared or referred to would differ from the value written.
    const std::uint64_t word = mix64(columnKeys_[column] + (r + 1) * golden);
    if (choice.nullShare > 0 && unitOf(mix64(word ^ 0x6E756C6CULL)) < choice.nullShare) return false;
    if (choice.key >= 0) return indexed(column, digit(state, static_cast<std::size_t>(choice.key), choice.digit), state, out);
    if (!table_->columns[column].array) return randomValue(column, word, state, out);
    // An array of 0 to 3 elements, each quoted as an array literal needs: "{a,\"b c\"}".
    out += '{';
    Block& element = state.element;
    // Mixed with a constant so that the number of elements is drawn apart from the elements.
    const std::uint64_t count = below(mix64(word ^ 0x6172726179ULL), 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        element.clear();
        // Each element gets a word of its own from its position, counted from 1 so that the first
        // does not reuse the cell's word unchanged.
        randomValue(column, mix64(word + (i + 1) * golden), state, element);
        if (i) out += ',';
        out += '"';
        for (char c : std::string_view(element)) {
            // Inside the quotes only a quote and a backslash are special in an array literal;
            // commas and braces need nothing there.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return true;
}

void TableRows::appendPersonal(std::size_t column, State& state, Block& out) const {
    // Builds the record anew so that the suffix and the length limit are the same as on the direct
    // path, which keeps its records in fast_.
    const Fast fast = fastOf(column);
    appendPersonal(fast, person(state), out);
}

// The person's field, a birth date as a moment where the column is one, cut to the column's length.
void TableRows::appendPersonal(const Fast& f, const Person& person, Block& out) {
    const std::size_t start = out.size();
    appendPersonField(out, person, f.field);
    // Added before the cut, so the limit applies to the whole text.
    out += f.suffix;
    // No more characters than bytes: only a longer text can need a cut.
    if (f.length && out.size() - start > f.length) cutToCharacters(out, start, f.length);
}

// A free draw for a column outside any unique key. Kinds with a numbered range turn the word into
// a number and share indexed() with the keyed columns, so both write a value alike.
bool TableRows::randomValue(std::size_t column, std::uint64_t word, State& state, Block& out) const {
    const Choice& choice = planned_->choices[column];
    const std::uint64_t r = state.r;
    const Column& definition = table_->columns[column];
    const auto span = [&]() { return spans_[column]; };
    switch (choice.kind) {
    case Kind::serial: return indexed(column, r, state, out);
    case Kind::integer:
    case Kind::decimal:
    case Kind::floating:
    case Kind::date:
    case Kind::timestamp:
    case Kind::time:
    case Kind::boolean:
    case Kind::choice:
    case Kind::inet:
    case Kind::interval: return indexed(column, pick(word, span(), choice.distribution, choice.spread), state, out);
    // Takes the row number and not the word, which matches the direct path in appendCells().
    case Kind::uuid: return indexed(column, r, state, out);
    case Kind::personal: appendPersonal(column, state, out); return true;
    case Kind::fullName: {
        const std::size_t start = out.size();
        appendFullName(out, person(state));
        // The limit is in characters, so the name is cut by characters and not by bytes.
        if (definition.length) cutToCharacters(out, start, static_cast<std::size_t>(definition.length));
        return true;
    }
    case Kind::text: {
        const auto low = static_cast<std::uint64_t>(lows_[column]);
        const std::uint64_t length = low + below(word, spans_[column]);
        appendWords(out, mix64(word), static_cast<std::size_t>(length), static_cast<std::size_t>(low));
        return true;
    }
    case Kind::json: {
        out += "{\"score\": ";
        appendNumber(out, below(word, 1000));
        out += ", \"tag\": \"";
        out += words[mix64(word) % words.size()];
        out += "\"}";
        return true;
    }
    case Kind::bytes: appendBytes(out, word); return true;
    case Kind::foreignKey:
    case Kind::after:
    case Kind::generated: break;
    }
    // These kinds are dealt with before this point or are not written at all, so no value is made
    // for them.
    return false;
}

}  // namespace mimeon::fill
