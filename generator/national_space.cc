/*
 * Builds the list of values each digit of a person's number may take, then turns a number back
 * into a person by mixed-radix division. The constructor narrows the data set to what the options
 * leave, sets each digit to one value, and makes a base person from these with at(). It then walks
 * the digits one after another, varying one part of that base at a time and keeping the values
 * whose texts are new. count() multiplies the resulting radices into the size, so it has to run
 * last. Afterwards at() only reads the stored digits.
 */
#include "generator/national_space.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "generator/generator.h"

namespace mimeon::generator {

namespace {

__extension__ using u128 = unsigned __int128;

u128 toU128(Wide w) { return (static_cast<u128>(w.high) << 64) | w.low; }

// Marks a male name in the top bit of a names_ entry, so male name 5 is stored as 0x80000005; name
// indexes must stay below 2^31.
constexpr std::uint32_t maleBit = 1U << 31;

// A whole number of any size as base-10^9 limbs, lowest first, for the count's decimal text.
struct Decimal {
    // Starts at 1, the product of no factors; text() relies on there being at least one limb.
    std::vector<std::uint32_t> limbs{1};
    // Schoolbook multiplication from the lowest limb up. A limb is below 10^9 and the factor below
    // 2^64, so the 128-bit product has ample room for the carry. For example, {1} times 4294967296
    // leaves 294967296 in the limb and carries 4, giving {294967296, 4}.
    void multiply(std::uint64_t factor) {
        u128 carry = 0;
        for (std::uint32_t& limb : limbs) {
            const u128 v = static_cast<u128>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(v % 1000000000U);
            carry = v / 1000000000U;
        }
        // The carry left over can exceed 10^9, so it may need more than one new limb.
        while (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000U));
            carry /= 1000000000U;
        }
    }
    std::string text() const {
        std::string out = std::to_string(limbs.back());
        // Limbs below the top one are padded to nine digits, or their leading zeros would be lost:
        // {5, 2} reads 2000000005.
        for (std::size_t i = limbs.size() - 1; i-- > 0;) {
            const std::string part = std::to_string(limbs[i]);
            out.append(9 - part.size(), '0').append(part);
        }
        return out;
    }
};

}  // namespace

// The values of a digit that the chosen fields tell apart: each candidate's texts of the fields
// that show the digit, the first candidate of each texts kept.
class DigitWalk {
public:
    // Keeps only a view of the fields, so the caller's array must outlive the walk.
    DigitWalk(std::span<const Field> fields, CivilDate asOf) : fields_(fields), asOf_(asOf) {}

    // Starts on a digit; false when no chosen field shows it (it keeps its one value).
    bool begin(PersonPart part) {
        // One walk serves all the digits in turn; texts left from the previous digit would make
        // new values look already seen.
        showing_.clear();
        seen_.clear();
        for (Field field : fields_) {
            if ((describe(field).shows & partBit(part)) != 0) showing_.push_back(&describe(field));
        }
        return !showing_.empty();
    }
    // Whether the chosen fields' texts of `c` are new among those seen for the digit.
    bool isNew(const NationalSpace::Combination& c) {
        // A whole record is made because a field's text may depend on several parts; those not
        // being walked stay at the base's values.
        Record r = nationalRecordOf(c.person, asOf_);
        r.handleNumber = c.handleNumber;
        r.personHandle = static_cast<std::uint64_t>(c.handleNumber);
        r.emailDomain = c.emailDomain;
        key_.clear();
        for (const FieldDescriptor* d : showing_) {
            d->text(key_, r);
            // The separator keeps neighbouring texts apart: without it "ab","c" and "a","bc" would
            // give the same key.
            key_ += '\0';
        }
        return seen_.insert(key_).second;
    }

private:
    std::span<const Field> fields_;
    CivilDate asOf_;
    std::vector<const FieldDescriptor*> showing_;
    std::string key_;
    std::unordered_set<std::string> seen_;
};

namespace {

// What the options leave to draw: the sexes with names, the days of birth of the age window and
// the places of the states.
struct Drawn {
    std::vector<dataset::Sex> sexes;
    // Both ends are included, in days since 1970-01-01.
    std::int64_t firstDay = 0;
    std::int64_t lastDay = 0;
    std::vector<std::uint32_t> rows;
};

Drawn drawnOf(const dataset::UsData& data, const dataset::DrawOptions& options) {
    const dataset::PreparedOptions prepared = data.prepare(options);
    Drawn drawn;
    for (dataset::Sex sex : {dataset::Sex::female, dataset::Sex::male}) {
        if ((!options.sex || *options.sex == sex) && data.firstNameCount(sex) != 0) drawn.sexes.push_back(sex);
    }
    // The asked window is clamped to the ages the data has, and ages become indexes by subtracting
    // minAge(). With data for 18 to 100 and options 0 to 30, the window is 18 to 30, indexes 0 to
    // 12.
    const int youngest = std::max(data.minAge(), options.minAge);
    const int oldest =
        std::min(data.minAge() + static_cast<int>(data.ageCounts(dataset::Sex::female).size()) - 1, options.maxAge);
    const auto young = static_cast<std::size_t>(youngest - data.minAge()), old = static_cast<std::size_t>(oldest - data.minAge());
    // The oldest people were born first, so the range starts at the first day of the oldest age
    // and ends at the last day of the youngest.
    drawn.firstDay = prepared.firstDay[old];
    drawn.lastDay = prepared.firstDay[young] + prepared.days[young] - 1;
    for (std::uint32_t r = 0; r < data.placeCount(); ++r) {
        const std::string_view state = data.place(r).state();
        if (options.states.empty() || std::find(options.states.begin(), options.states.end(), state) != options.states.end()) {
            drawn.rows.push_back(r);
        }
    }
    if (drawn.sexes.empty() || drawn.rows.empty()) throw std::invalid_argument("the options leave nobody to draw");
    return drawn;
}

}  // namespace

// Keeps the address of `data`, not a copy, so the data set must outlive the space.
NationalSpace::NationalSpace(std::span<const Field> fields, const dataset::UsData& data, const dataset::DrawOptions& options)
    : data_(&data), safePhones_(options.safePhones) {
    PersonParts shown = 0;
    for (Field field : fields) {
        // id and uuid, and a data set's email and user name (Generator::personHandleOf), tell
        // every record apart.
        if ((describe(field).draws & drawBit(recordNumberDraw)) != 0 || field == Field::email || field == Field::username) {
            everyRecord_ = true;
        }
        shown |= describe(field).shows;
    }
    // Done before the early return below, so options that leave nobody throw in that case too.
    const Drawn drawn = drawnOf(data, options);
    if (everyRecord_) {
        // The record number tells every record apart: there are as many as numbers, and no
        // digits to work out (a generator draws such records as without --unique).
        size_ = Wide{1, 0};
        sizeText_ = decimalText(size_);
        return;
    }
    // Every digit at its first value: the sexes and ages the options leave, the states' places.
    names_ = {drawn.sexes.front() == dataset::Sex::male ? maleBit : 0U};
    surnames_ = {0};
    days_ = {drawn.firstDay};
    places_ = {{drawn.rows.front(), data.place(drawn.rows.front()).areaCodes().front(), 0}};
    streets_ = {0};
    // at() can be used before count() because size_ starts at 1, which admits index 0, and each
    // digit holds one value by now.
    const Combination base = at(Wide{0, 0});

    DigitWalk walk(fields, options.asOf);
    if (walk.begin(partFirstName)) takeNames(walk, base, drawn.sexes);
    if (walk.begin(partLastName)) takeSurnames(walk, base);
    if (walk.begin(partBirth)) takeDays(walk, base, drawn.firstDay, drawn.lastDay);
    const bool phone = (shown & partBit(partPhoneLine)) != 0;
    // Must be set before takePlaces(), which sizes each entry by it.
    exchangeDigit_ = phone && !safePhones_;
    if (walk.begin(partPlace)) takePlaces(walk, base, drawn.rows, phone);
    // The line, house, handle and domain digits need only a count, since at() computes their
    // values straight from the digit.
    if (phone) lines_ = safePhones_ ? 100 : 10000;
    if ((shown & partBit(partHouse)) != 0) houses_ = 9999;
    if (walk.begin(partStreet)) takeStreets(walk, base);
    if ((shown & partBit(partHandle)) != 0) handles_ = static_cast<std::uint32_t>(extraDrawRanges[0].span);
    if ((shown & partBit(partDomain)) != 0) domains_ = static_cast<std::uint32_t>(extraDrawRanges[1].span);
    count();
}

// A name listed for both sexes is kept once, under the sex walked first, unless a chosen field
// showing this digit words the two differently.
void NationalSpace::takeNames(DigitWalk& walk, const Combination& base, std::span<const dataset::Sex> sexes) {
    names_.clear();
    Combination c = base;
    for (dataset::Sex sex : sexes) {
        c.person.sex = sex;
        for (std::uint32_t i = 0; i < data_->firstNameCount(sex); ++i) {
            c.person.firstName = data_->firstName(sex, i);
            if (walk.isNew(c)) names_.push_back((sex == dataset::Sex::male ? maleBit : 0U) | i);
        }
    }
}

void NationalSpace::takeSurnames(DigitWalk& walk, const Combination& base) {
    surnames_.clear();
    Combination c = base;
    for (std::uint32_t i = 0; i < data_->surnameCount(); ++i) {
        c.person.lastName = data_->surname(i);
        if (walk.isNew(c)) surnames_.push_back(i);
    }
}

// If the chosen texts are coarser than a day, only the earliest day of each group stays.
void NationalSpace::takeDays(DigitWalk& walk, const Combination& base, std::int64_t firstDay, std::int64_t lastDay) {
    days_.clear();
    Combination c = base;
    for (std::int64_t day = firstDay; day <= lastDay; ++day) {
        c.person.birthDate = dataset::civilFromDays(day);
        if (walk.isNew(c)) days_.push_back(day);
    }
}

void NationalSpace::takePlaces(DigitWalk& walk, const Combination& base, std::span<const std::uint32_t> rows, bool phone) {
    places_.clear();
    Combination c = base;
    std::uint64_t before = 0;
    for (std::uint32_t r : rows) {
        c.person.placeRow = r;
        c.person.place = data_->place(r);
        for (std::uint16_t code : c.person.place.areaCodes()) {
            c.person.phone.areaCode = code;
            if (walk.isNew(c)) {
                places_.push_back({r, code, before});
                // An entry takes one number per exchange when exchanges count, else one. Entries
                // with 3 and 2 exchanges begin at 0 and 3, and placeNumbers_ ends at 5.
                before += exchangeDigit_ ? data_->exchanges(code).size() : 1;
            }
            if (!phone) break;  // the place's first area code stands for all
        }
    }
    placeNumbers_ = before;
}

void NationalSpace::takeStreets(DigitWalk& walk, const Combination& base) {
    streets_.clear();
    Combination c = base;
    for (std::uint32_t n = 0; n < data_->streetNameCount(); ++n) {
        c.person.streetName = data_->streetName(n);
        for (std::uint32_t t = 0; t < data_->streetTypeCount(); ++t) {
            c.person.streetType = data_->streetType(t);
            // Packs the pair into one number that at() splits again: with 10 types, name 3 and
            // type 4 make 34, and 34 / 10 and 34 % 10 give them back.
            if (walk.isNew(c)) streets_.push_back(n * static_cast<std::uint32_t>(data_->streetTypeCount()) + t);
        }
    }
}

void NationalSpace::count() {
    const std::uint64_t radices[] = {names_.size(), surnames_.size(), days_.size(), placeNumbers_, lines_,
                                     houses_,       streets_.size(),  handles_,     domains_};
    Decimal decimal;
    u128 size = 1;
    constexpr u128 limit = static_cast<u128>(1) << 126;
    for (std::uint64_t radix : radices) {
        decimal.multiply(radix);
        // Comparing with limit / radix first avoids overflowing 128 bits: at 2^100 with radix 2^30
        // the quotient is 2^96, so the size becomes the limit. The decimal count stays exact.
        // Every radix must be nonzero.
        size = size > limit / radix ? limit : std::min(limit, size * radix);
    }
    size_ = {static_cast<std::uint64_t>(size >> 64), static_cast<std::uint64_t>(size)};
    sizeText_ = decimal.text();
}

NationalSpace::Combination NationalSpace::at(Wide wide) const {
    if (wide >= size_) throw std::out_of_range("record number past the distinct records of the fields");
    u128 index = toU128(wide);
    // Takes the lowest digit and divides it away, so the order of the calls below fixes which
    // person a number means. With 3 names and 4 surnames, index 7 gives name 1 and surname 2.
    const auto digit = [&](std::uint64_t radix) {
        const auto d = static_cast<std::uint64_t>(index % radix);
        index /= radix;
        return d;
    };
    const dataset::UsData& data = *data_;
    Combination c;
    dataset::Person& p = c.person;
    const std::uint32_t name = names_[digit(names_.size())];
    p.sex = (name & maleBit) != 0 ? dataset::Sex::male : dataset::Sex::female;
    p.firstName = data.firstName(p.sex, name & ~maleBit);
    p.lastName = data.surname(surnames_[digit(surnames_.size())]);
    p.birthDate = dataset::civilFromDays(days_[digit(days_.size())]);

    // The entry whose numbers hold the place number: the last that begins at or before it.
    const std::uint64_t number = digit(placeNumbers_);
    // Relies on places_ being in ascending order of `before`, with the first at 0. With entries at
    // 0 and 3, number 4 finds the second, and 4 - 3 picks its exchange 1.
    const auto entry = std::upper_bound(places_.begin(), places_.end(), number,
                                        [](std::uint64_t n, const PlaceEntry& e) { return n < e.before; }) -
                       1;
    p.placeRow = entry->row;
    p.place = data.place(entry->row);
    p.phone.areaCode = entry->areaCode;
    const std::uint64_t line = digit(lines_);
    if (safePhones_) {
        p.phone.exchange = 555;
        p.phone.line = static_cast<std::uint16_t>(100 + line);
    } else {
        const auto exchanges = data.exchanges(entry->areaCode);
        // Without the exchange digit, the area code's first exchange stands for all.
        p.phone.exchange = exchanges[exchangeDigit_ ? number - entry->before : 0];
        p.phone.line = static_cast<std::uint16_t>(line);
    }
    // The digit starts at 0 but house numbers at 1, so 9999 values end at 9999.
    p.houseNumber = static_cast<std::uint16_t>(1 + digit(houses_));
    const std::uint32_t street = streets_[digit(streets_.size())];
    const auto types = static_cast<std::uint32_t>(data.streetTypeCount());
    p.streetName = data.streetName(street / types);
    p.streetType = data.streetType(street % types);
    c.handleNumber = static_cast<std::int16_t>(digit(handles_));
    c.emailDomain = static_cast<std::int16_t>(digit(domains_));
    return c;
}

}  // namespace mimeon::generator
