#include "mask/table_masker.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dataset/states.h"
#include "generator/fields.h"
#include "generator/generator.h"
#include "generator/person_texts.h"
#include "mask/error.h"

namespace mimeon::mask {

namespace {

// The states' names in the order of dataset::stateCodes.
constexpr std::array<std::string_view, 51> stateNames{
    "Alabama",       "Alaska",         "Arizona",       "Arkansas",     "California",     "Colorado",     "Connecticut",
    "Delaware",      "District of Columbia", "Florida", "Georgia",      "Hawaii",         "Idaho",        "Illinois",
    "Indiana",       "Iowa",           "Kansas",        "Kentucky",     "Louisiana",      "Maine",        "Maryland",
    "Massachusetts", "Michigan",       "Minnesota",     "Mississippi",  "Missouri",       "Montana",      "Nebraska",
    "Nevada",        "New Hampshire",  "New Jersey",    "New Mexico",   "New York",       "North Carolina", "North Dakota",
    "Ohio",          "Oklahoma",       "Oregon",        "Pennsylvania", "Rhode Island",   "South Carolina", "South Dakota",
    "Tennessee",     "Texas",          "Utah",          "Vermont",      "Virginia",       "Washington",   "West Virginia",
    "Wisconsin",     "Wyoming"};

bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// A state's index in dataset::stateCodes, by its code or name, any case; -1 if none.
int stateIndexOf(std::string_view text) {
    for (std::size_t i = 0; i < stateNames.size(); ++i) {
        if (equalFolded(text, dataset::stateCodes[i]) || equalFolded(text, stateNames[i])) return static_cast<int>(i);
    }
    return -1;
}

std::optional<dataset::Sex> sexOf(std::string_view text) {
    if (equalFolded(text, "f") || equalFolded(text, "female") || equalFolded(text, "w") || equalFolded(text, "woman")) {
        return dataset::Sex::female;
    }
    if (equalFolded(text, "m") || equalFolded(text, "male") || equalFolded(text, "man")) return dataset::Sex::male;
    return std::nullopt;
}

// Crockford's base 32 in lower case, two characters to each 10-bit number.
constexpr auto tagPairs = [] {
    constexpr std::string_view alphabet = "0123456789abcdefghjkmnpqrstvwxyz";
    std::array<std::array<char, 2>, 1024> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v) pairs[v] = {alphabet[v >> 5], alphabet[v & 31]};
    return pairs;
}();

// 80 bits of the digest (bytes 8 to 17) as sixteen characters of that alphabet, five bits each
// from the top, written at `at`: a one-to-one text of those bits.
char* writeTag(char* at, const Key::Digest& d) {
    std::uint64_t high = 0;  // bytes 8 to 15
    for (int i = 0; i < 8; ++i) high = (high << 8) | d[static_cast<std::size_t>(8 + i)];
    const std::uint64_t low = (static_cast<std::uint64_t>(d[16]) << 8) | d[17];  // 16 more bits
    // Ten bits at a time: six from `high`, then its lowest four with `low`'s highest six, then
    // `low`'s lowest ten.
    for (int i = 0; i < 6; ++i) std::memcpy(at + 2 * i, tagPairs[(high >> (54 - 10 * i)) & 1023U].data(), 2);
    std::memcpy(at + 12, tagPairs[((high << 6) | (low >> 10)) & 1023U].data(), 2);
    std::memcpy(at + 14, tagPairs[low & 1023U].data(), 2);
    return at + 16;
}

// generator::writeNameLetters's letters of a name, at most `limit`, sixteen bytes at a time for
// a name of at most sixteen ASCII letters (the most common), whose sixteen bytes from its start
// can be read; it writes sixteen bytes whatever the name's length.
char* writeAsciiLetters(char* at, std::string_view name, std::size_t limit) {
#if defined(__SSE2__)
    if (!name.empty() && name.size() <= 16 && limit > 0) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.data()));
        const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));  // bytes from 0x80 on stay below 0 (signed)
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
        const auto letters = static_cast<unsigned>(_mm_movemask_epi8(letter));
        const unsigned wanted = (1U << name.size()) - 1;  // the name's own bytes
        if ((letters & wanted) == wanted) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), lower);
            return at + std::min(name.size(), limit);
        }
    }
#endif
    return generator::writeNameLetters(at, name, limit);
}

void appendDigits(std::string& out, int value, int width) {
    char digits[24];  // from the end: the digits, then the zeros before them
    int at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (static_cast<int>(sizeof digits) - at < width && at > 0) digits[--at] = '0';
    out.append(digits + at, sizeof digits - static_cast<std::size_t>(at));
}

// The fake's ten digits in the real number's layout: every digit of the real value replaced in
// order (a leading country code 1 kept), everything else kept. Takes spaces, ( ) - . + between
// the digits, ten digits, or eleven with a leading 1.
bool phoneText(std::string& out, const dataset::Person& p, std::string_view real) {
    // The area code as a record writes it (generator::areaCodeText), the exchange's three digits
    // and the line's four.
    char fake[11];
    std::memcpy(fake, generator::areaCodeText(p.phone.areaCode).data() + 1, 3);  // "(206)"
    fake[3] = static_cast<char>('0' + p.phone.exchange / 100);
    fake[4] = static_cast<char>('0' + p.phone.exchange / 10 % 10);
    fake[5] = static_cast<char>('0' + p.phone.exchange % 10);
    fake[6] = static_cast<char>('0' + p.phone.line / 1000);
    fake[7] = static_cast<char>('0' + p.phone.line / 100 % 10);
    fake[8] = static_cast<char>('0' + p.phone.line / 10 % 10);
    fake[9] = static_cast<char>('0' + p.phone.line % 10);
    fake[10] = 0;  // never written: an eleventh digit is refused, or kept as the country code
    // One pass as for ten digits, the real one's layout checked on the way: the bytes from ' '
    // (0x20) on that may stand between digits.
    constexpr std::uint64_t between = (1ULL << (' ' - 0x20)) | (1ULL << ('(' - 0x20)) | (1ULL << (')' - 0x20)) |
                                      (1ULL << ('-' - 0x20)) | (1ULL << ('.' - 0x20)) | (1ULL << ('+' - 0x20));
    const std::size_t start = out.size();  // as long as the real one
    out.resize(start + real.size());
    char* text = out.data() + start;
    std::size_t digits = 0;
    bool bad = false;
    for (std::size_t i = 0; i < real.size(); ++i) {
        const char c = real[i];
        const auto offset = static_cast<unsigned>(static_cast<unsigned char>(c)) - 0x20U;
        const bool digit = isDigit(c);
        bad |= !digit && !(offset < 64 && ((between >> offset) & 1U));
        text[i] = digit ? fake[digits < 10 ? digits : 10] : c;
        digits += digit;
    }
    if (!bad && digits == 11) {  // a country code: the first digit kept if it is 1, the rest moved on
        const char* first = std::find_if(real.data(), real.data() + real.size(), isDigit);
        if (*first != '1') bad = true;
        text[first - real.data()] = '1';
        std::size_t next = 0;
        for (std::size_t i = static_cast<std::size_t>(first - real.data()) + 1; !bad && i < real.size(); ++i) {
            if (isDigit(real[i])) text[i] = fake[next++];
        }
    }
    if (bad || (digits != 10 && digits != 11)) {
        out.resize(start);
        return false;
    }
    return true;
}

// The birth date in the real one's layout: YYYY-MM-DD, YYYY/MM/DD, YYYYMMDD, MM/DD/YYYY (month
// first, as written in the United States), DD.MM.YYYY; a one-digit month or day where the real
// one has one. The real value must be a day of the calendar.
bool dateText(std::string& out, const dataset::Person& p, std::string_view real) {
    int year = 0, month = 0, day = 0;
    bool padMonth = true, padDay = true;
    enum class Order { ymd, mdy, dmy } order = Order::ymd;
    char separator = 0;  // none: YYYYMMDD
    const auto number = [](std::string_view s, int& value) {
        if (!allDigits(s) || s.size() > 4) return false;
        value = 0;
        for (char c : s) value = value * 10 + (c - '0');
        return true;
    };
    const auto split3 = [&](char sep, std::string_view& a, std::string_view& b, std::string_view& c) {
        const std::size_t i = real.find(sep);
        if (i == std::string_view::npos) return false;
        const std::size_t j = real.find(sep, i + 1);
        if (j == std::string_view::npos || real.find(sep, j + 1) != std::string_view::npos) return false;
        a = real.substr(0, i);
        b = real.substr(i + 1, j - i - 1);
        c = real.substr(j + 1);
        return true;
    };
    const auto short2 = [](std::string_view s) { return s.size() == 1 || s.size() == 2; };
    std::string_view a, b, c;
    if (real.size() == 8 && allDigits(real)) {
        number(real.substr(0, 4), year), number(real.substr(4, 2), month), number(real.substr(6, 2), day);
    } else if (split3('-', a, b, c) || split3('/', a, b, c) || split3('.', a, b, c)) {
        separator = real[a.size()];
        std::string_view y, m, d;
        if (a.size() == 4 && short2(b) && short2(c) && separator != '.') {
            y = a, m = b, d = c;
        } else if (c.size() == 4 && short2(a) && short2(b) && separator != '-') {
            order = separator == '/' ? Order::mdy : Order::dmy;
            y = c, m = separator == '/' ? a : b, d = separator == '/' ? b : a;
        } else {
            return false;
        }
        if (!number(y, year) || !number(m, month) || !number(d, day)) return false;
        padMonth = m.size() == 2;
        padDay = d.size() == 2;
    } else {
        return false;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > dataset::daysInMonth(year, month)) return false;
    struct Part {
        int value, width;
    };
    const Part y{p.birthDate.year, 4}, m{p.birthDate.month, padMonth ? 2 : 1}, d{p.birthDate.day, padDay ? 2 : 1};
    const std::array<Part, 3> parts = order == Order::ymd ? std::array{y, m, d} : order == Order::mdy ? std::array{m, d, y} : std::array{d, m, y};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && separator) out += separator;
        appendDigits(out, parts[i].value, parts[i].width);
    }
    return true;
}

bool hexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 122 bits of the digest (bytes 8 to 23) in the version 4 layout, in the real one's shape:
// with or without dashes and braces, lower or upper case.
bool uuidText(std::string& out, const Key::Digest& d, std::string_view real) {
    const bool braces = real.size() >= 2 && real.front() == '{' && real.back() == '}';
    const std::string_view inner = braces ? real.substr(1, real.size() - 2) : real;
    const bool dashed = inner.size() == 36;
    if (!dashed && inner.size() != 32) return false;
    bool upper = false;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const bool dash = dashed && (i == 8 || i == 13 || i == 18 || i == 23);
        if (dash ? inner[i] != '-' : !hexDigit(inner[i])) return false;
        upper = upper || (inner[i] >= 'A' && inner[i] <= 'F');
    }
    std::uint64_t high = 0, low = 0;
    for (int i = 0; i < 8; ++i) high = (high << 8) | d[static_cast<std::size_t>(8 + i)];
    for (int i = 0; i < 8; ++i) low = (low << 8) | d[static_cast<std::size_t>(16 + i)];
    // Version 4 and the variant: 6 of the 128 bits fixed, the other 122 kept as they are.
    high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x4000ULL;
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    char text[36];
    generator::writeUuid(text, high, low);
    if (braces) out += '{';
    for (std::size_t i = 0; i < 36; ++i) {
        if (!dashed && (i == 8 || i == 13 || i == 18 || i == 23)) continue;
        out += upper && text[i] >= 'a' && text[i] <= 'f' ? static_cast<char>(text[i] - 32) : text[i];
    }
    if (braces) out += '}';
    return true;
}

bool sexText(std::string& out, const dataset::Person& p, std::string_view real) {
    const auto sex = sexOf(real);
    if (!sex) return false;
    const bool female = p.sex == dataset::Sex::female;
    std::string word = real.size() == 1 ? std::string(1, female ? 'f' : 'm') : std::string(female ? "female" : "male");
    if (real.size() == 1 && (equalFolded(real, "w"))) word = female ? "w" : "m";
    if (real.size() > 1 && (equalFolded(real, "woman") || equalFolded(real, "man"))) word = female ? "woman" : "man";
    const bool allUpper = std::none_of(real.begin(), real.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool capital = real[0] >= 'A' && real[0] <= 'Z';
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (allUpper || (capital && i == 0)) word[i] = static_cast<char>(word[i] - 32);
    }
    out += word;
    return true;
}

// What of a person a kind's text reads beyond the sex, names, birth date, ZIP, state and phone:
// the street; the place's texts for the kinds written from the person's whole record.
unsigned partsOf(Kind kind) {
    switch (kind) {
    case Kind::streetAddress: return People::street | People::placeTexts;
    case Kind::city:
    case Kind::county:
    case Kind::timeZone:
    case Kind::latitude:
    case Kind::longitude:
    case Kind::age: return People::placeTexts;
    default: return 0;
    }
}

// Whether a kind's texts are plain (TableMasker::plain): made of the fake's digits, the letters
// of writeNameLetters and writeTag, fixed texts, and the real value's separators that the kind
// accepts (a phone's spaces, ( ) - . +; a date's - / .).
bool plainKind(Kind kind) {
    switch (kind) {
    case Kind::email:
    case Kind::username:
    case Kind::phone:
    case Kind::birthDate:
    case Kind::uuid:
    case Kind::sex:
    case Kind::age:
    case Kind::latitude:
    case Kind::longitude: return true;
    default: return false;
    }
}

bool nameKind(Kind kind) { return kind == Kind::firstName || kind == Kind::lastName || kind == Kind::fullName; }

bool isNumber(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    const std::size_t dot = s.find('.');
    if (dot == std::string_view::npos) return allDigits(s);
    return (dot == 0 || allDigits(s.substr(0, dot))) && (dot + 1 == s.size() || allDigits(s.substr(dot + 1))) && s.size() > 1;
}

}  // namespace

std::uint64_t personIndex(const Key::Digest& d) {
    std::uint64_t index = 0;
    for (int i = 7; i >= 0; --i) index = (index << 8) | d[static_cast<std::size_t>(i)];
    return index;
}

bool fakeText(std::string& out, Kind kind, const dataset::Person& p, const People& people, const Key::Digest& digest,
              std::string_view real) {
    const auto letters = [&people](char* at, std::string_view name, std::size_t limit) {
        return people.readable16(name) ? writeAsciiLetters(at, name, limit) : generator::writeNameLetters(at, name, limit);
    };
    // The generator's text of the field, for the kinds whose texts are the generator's own.
    const auto tableText = [&](generator::Field field) { generator::appendFieldText(out, people.record(p), field); };
    switch (kind) {
    case Kind::fullName:
        out.append(p.firstName).append(" ").append(p.lastName);
        return true;
    case Kind::email: {
        const std::size_t sign = real.rfind('@');
        if (sign == std::string_view::npos || sign == 0 || sign + 1 == real.size()) return false;
        // Built in place and appended once: at most 16 + 1 + 20 + 1 + 16 + 1 + 11 bytes (and a
        // name's letters may write sixteen).
        char text[80];
        char* at = letters(text, p.firstName, 16);
        *at++ = '.';
        at = letters(at, p.lastName, 20);
        *at++ = '.';
        at = writeTag(at, digest);
        *at++ = '@';
        const std::string_view domain = generator::emailDomains[digest[18] % generator::emailDomains.size()];
        std::memcpy(at, domain.data(), domain.size());
        out.append(text, at + domain.size());
        return true;
    }
    case Kind::username: {
        char text[32];  // 1 + 12 + 16, and the sixteen bytes a name's letters may write
        char* at = letters(text, p.firstName, 1);
        at = letters(at, p.lastName, 12);
        out.append(text, writeTag(at, digest));
        return true;
    }
    case Kind::firstName:
        out += p.firstName;
        return true;
    case Kind::lastName:
        out += p.lastName;
        return true;
    case Kind::phone:
        return phoneText(out, p, real);
    case Kind::birthDate:
        return dateText(out, p, real);
    case Kind::uuid:
        return uuidText(out, digest, real);
    case Kind::sex:
        return sexText(out, p, real);
    case Kind::state: {
        const std::string_view state = p.place.state();
        if (real.size() == 2) {
            out += state;
            return true;
        }
        const int index = stateIndexOf(state);
        out += index >= 0 ? stateNames[static_cast<std::size_t>(index)] : state;
        return true;
    }
    case Kind::zip: {
        const bool plusFour = real.size() == 10 && real[5] == '-' && allDigits(real.substr(0, 5)) && allDigits(real.substr(6));
        // Three or four digits: a ZIP kept as a number, its leading zeros lost (02111 as 2111).
        if (!plusFour && !(real.size() >= 3 && real.size() <= 5 && allDigits(real))) return false;
        out += p.place.zip();
        if (plusFour) {
            out += '-';
            appendDigits(out, (digest[19] << 8 | digest[20]) % 10000, 4);
        }
        return true;
    }
    case Kind::age:
        if (!allDigits(real)) return false;
        tableText(generator::Field::age);
        return true;
    case Kind::latitude:
    case Kind::longitude:
        if (!isNumber(real)) return false;
        tableText(*kindInfo(kind).field);
        return true;
    default:
        tableText(*kindInfo(kind).field);
        return true;
    }
}

TableMasker::TableMasker(const MaskContext& context, std::string table, std::span<const std::string> columns)
    : TableMasker(context, table, columns, {}) {}

TableMasker::TableMasker(const MaskContext& context, std::string table, std::span<const std::string> columns, std::span<const Rule> given)
    : context_(context), table_(std::move(table)), plans_(columns.size()), rowFunction_(context.key, "row " + table_) {
    std::vector<const Rule*> rules = context.rules.forTable(table_);
    if (!given.empty()) {
        rules.clear();
        for (const Rule& rule : given) rules.push_back(&rule);
    }
    for (const Rule* rule : rules) {
        const auto found = std::find(columns.begin(), columns.end(), rule->column);
        if (found == columns.end()) {
            throw MaskError("rules line " + std::to_string(rule->line) + ": table " + table_ + " has no column " + rule->column);
        }
        const std::size_t c = static_cast<std::size_t>(found - columns.begin());
        Plan& plan = plans_[c];
        plan.action = rule->action;
        plan.kind = rule->kind;
        plan.name = rule->column;
        plan.joined = !rule->key.empty();
        plan.separate = plan.joined || kindInfo(rule->kind).unique;
        plan.plain = rule->action == Rule::Action::mask &&
                     (plainKind(rule->kind) || (nameKind(rule->kind) && context.people.plainNames()));
        if (rule->action != Rule::Action::null) {
            plan.keyed.emplace(context.key, plan.joined ? "key " + rule->key : "column " + table_ + "." + rule->column);
        }
        if (rule->person) personColumn_ = c;
        if (rule->filter == Rule::Filter::state) stateColumn_ = c;
        if (rule->filter == Rule::Filter::sex) sexColumn_ = c;
        if (rule->action != Rule::Action::keep) masked_.push_back(c);
        if (rule->action == Rule::Action::mask) parts_ |= partsOf(rule->kind);
        if (rule->action != Rule::Action::keep || rule->person || rule->filter != Rule::Filter::none) needed_.push_back(c);
    }
    std::sort(needed_.begin(), needed_.end());
    std::sort(masked_.begin(), masked_.end());
}

void TableMasker::maskRow(std::span<const Cell> cells, std::uint64_t row, Output& out) const { maskRows(cells, 1, row, out); }

void TableMasker::maskRows(std::span<const Cell> cells, std::size_t count, std::uint64_t firstRow, Output& out) const {
    const std::size_t columns = plans_.size(), maskedCount = masked_.size();
    if (out.cells_.size() < count * columns) out.cells_.resize(count * columns);
    out.texts_.clear();
    const auto problem = [&](std::size_t r, std::size_t c, std::string_view why) {
        return MaskError("table " + table_ + ", row " + std::to_string(firstRow + r) + ", column " + plans_[c].name + ": " +
                         std::string(why));
    };
    // First each cell's digest and the person it is written from, then the people drawn together,
    // then the texts. A filter value that cannot be read stops the rows there, after the rows
    // before it (which may hold an earlier bad value) are done.
    struct Job {
        std::uint32_t digest;  // into `digests`
        std::uint32_t person;  // into `wanted`
    };
    // Kept from batch to batch on each thread: every entry used is written before it is read.
    // Row r's digests are at r * (maskedCount + 1): the row's, then each masked cell's own.
    thread_local std::vector<Job> jobs;
    thread_local std::vector<Key::Digest> digests;
    thread_local std::vector<People::Wanted> wanted;
    thread_local std::vector<dataset::Person> people;
    if (jobs.size() < count * maskedCount) jobs.resize(count * maskedCount);
    if (digests.size() < count * (maskedCount + 1)) digests.resize(count * (maskedCount + 1));
    wanted.clear();
    std::optional<MaskError> stop;
    std::string all;
    std::size_t rows = 0;
    for (; rows < count; ++rows) {
        const Cell* row = &cells[rows * columns];
        People::Wanted own{0, -1, std::nullopt};
        if (stateColumn_ && !row[*stateColumn_].null && !row[*stateColumn_].text.empty()) {
            own.state = stateIndexOf(row[*stateColumn_].text);
            if (own.state < 0) {
                stop = problem(rows, *stateColumn_, "not a state's code or name");
                break;
            }
        }
        if (sexColumn_ && !row[*sexColumn_].null && !row[*sexColumn_].text.empty()) {
            own.sex = sexOf(row[*sexColumn_].text);
            if (!own.sex) {
                stop = problem(rows, *sexColumn_, "not a sex (F, M, female, male)");
                break;
            }
        }
        const std::size_t rowSlot = rows * (maskedCount + 1);
        Key::Digest& rowDigest = digests[rowSlot];
        const Cell* personCell = personColumn_ ? &row[*personColumn_] : nullptr;
        if (personCell && !personCell->null && !personCell->text.empty()) {
            rowDigest = (*plans_[*personColumn_].keyed)(personCell->text);
        } else {
            all.clear();
            for (std::size_t c : masked_) {
                const std::uint64_t n = row[c].null ? ~0ULL : row[c].text.size();
                for (int i = 0; i < 8; ++i) all += static_cast<char>(n >> (8 * i));
                all.append(row[c].text);
            }
            rowDigest = rowFunction_(all);
        }
        own.index = personIndex(rowDigest);
        const bool unfiltered = own.state < 0 && !own.sex;
        std::optional<std::uint32_t> rowPerson;
        for (std::size_t m = 0; m < maskedCount; ++m) {
            const std::size_t c = masked_[m];
            const Plan& plan = plans_[c];
            if (plan.action == Rule::Action::null || row[c].null || row[c].text.empty()) continue;
            Job& job = jobs[rows * maskedCount + m];
            job.digest = static_cast<std::uint32_t>(rowSlot);
            if (plan.separate && c != personColumn_) {
                job.digest = static_cast<std::uint32_t>(rowSlot + 1 + m);
                digests[job.digest] = (*plan.keyed)(row[c].text);
            }
            if (plan.joined && !(c == personColumn_ && unfiltered)) {
                job.person = static_cast<std::uint32_t>(wanted.size());
                wanted.push_back({personIndex(digests[job.digest]), -1, std::nullopt});
            } else {
                if (!rowPerson) {
                    rowPerson = static_cast<std::uint32_t>(wanted.size());
                    wanted.push_back(own);
                }
                job.person = *rowPerson;
            }
        }
    }
    if (people.size() < wanted.size()) people.resize(wanted.size());
    context_.people.people(wanted, std::span(people.data(), wanted.size()), parts_);
    std::string& texts = out.texts_;
    for (std::size_t r = 0; r < rows; ++r) {
        const Cell* row = &cells[r * columns];
        for (std::size_t m = 0; m < maskedCount; ++m) {
            const std::size_t c = masked_[m];
            Output::Span& o = out.cells_[r * columns + c];
            o.begin = static_cast<std::uint32_t>(texts.size());
            o.size = 0;
            o.null = row[c].null || plans_[c].action == Rule::Action::null;
            if (o.null || row[c].text.empty()) continue;  // NULL stays NULL, empty stays empty
            const Job& job = jobs[r * maskedCount + m];
            if (!fakeText(texts, plans_[c].kind, people[job.person], context_.people, digests[job.digest], row[c].text)) {
                throw problem(r, c, std::string("not a value the masking can read as ") + std::string(kindInfo(plans_[c].kind).name));
            }
            o.size = static_cast<std::uint32_t>(texts.size() - o.begin);
        }
    }
    texts.append(Output::slack, '\0');
    if (stop) throw *stop;
}

}  // namespace mimeon::mask
