// The extension behind `import mimeon`: requests checked by the generator library, the columns of
// a DataFrame and the records of an iterator drawn with the GIL released, and a run written to a
// path or a Python file. It installs no signal handler: Ctrl-C is seen between blocks through
// PyErr_CheckSignals, which cancels the run and raises KeyboardInterrupt.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

// After pybind11 (which brings Python.h): the datetime C API.
#include <datetime.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataset/card_draws.h"
#include "dataset/us_data.h"
#include "dataset/user_data.h"
#include "generator/bind.h"
#include "generator/fields.h"
#include "generator/filters.h"
#include "generator/format.h"
#include "generator/generator.h"
#include "generator/output/sink_for.h"
#include "generator/output/stop_cleanup.h"
#include "generator/request.h"
#include "generator/run.h"
#include "generator/unique_space.h"
#include "process/cores.h"

namespace py = pybind11;
namespace gen = mimeon::generator;
namespace dataset = mimeon::dataset;
using namespace pybind11::literals;

namespace {

// Options as (command-line long name, value text or None for a flag), set in order.
using OptionList = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The words of a message that are no option's value: "--sex needs ...", "--table applies to ...".
bool isVerb(std::string_view word) {
    static constexpr std::array<std::string_view, 14> verbs{"applies", "needs", "does", "is",   "prints", "shows", "takes",
                                                             "gives",   "goes",  "asks", "with", "only",   "and",   "or"};
    return std::find(verbs.begin(), verbs.end(), word) != verbs.end();
}

// The library's one-line message in this module's words: every option the command line names
// ("--count", "--data us", "--no-header") as the keyword it is here ("count=", "data='us'",
// "no_header=True"), the rest as it is.
std::string keywordMessage(std::string_view message) {
    std::string out;
    std::size_t i = 0;
    const auto wordAt = [&message](std::size_t from) {
        std::size_t end = from;
        while (end < message.size() && (std::isalnum(static_cast<unsigned char>(message[end])) || std::strchr("_./-", message[end]))) {
            ++end;
        }
        return message.substr(from, end - from);
    };
    while (i < message.size()) {
        const bool boundary = i == 0 || !std::isalnum(static_cast<unsigned char>(message[i - 1]));
        if (!boundary || message.compare(i, 2, "--") != 0) {
            out += message[i++];
            continue;
        }
        std::size_t end = i + 2;
        while (end < message.size() && ((message[end] >= 'a' && message[end] <= 'z') || message[end] == '-')) ++end;
        const std::string_view name = message.substr(i + 2, end - i - 2);
        const gen::RequestOption* option = gen::findRequestOption(name);
        if (!option || name == "stats") {  // distinct_records() is --stats
            out += message.substr(i, end - i);
            i = end;
            continue;
        }
        if (name == "output") {  // write()'s file
            const bool withFile = message.compare(end, 5, " FILE") == 0;
            out += withFile ? "a path (file=)" : "file=";
            i = withFile ? end + 5 : end;
            continue;
        }
        std::string keyword(name);
        std::replace(keyword.begin(), keyword.end(), '-', '_');
        out += keyword + '=';
        i = end;
        if (option->value.empty()) {
            out += "True";
            continue;
        }
        // The value that follows, if any: a number as it is, a text quoted; a list of formats each.
        for (bool first = true;; first = false) {
            const std::string_view separator = first ? " " : ", ";
            if (message.compare(i, separator.size(), separator) != 0) break;
            const std::string_view value = wordAt(i + separator.size());
            if (value.empty() || isVerb(value) || (!first && name != "format")) break;
            const bool number = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!first) out += ", ";
            out += number ? std::string(value) : "'" + std::string(value) + "'";
            i += separator.size() + value.size();
        }
    }
    return out;
}

gen::RunRequest requestOf(const OptionList& options) {
    gen::RunRequest request;
    for (const auto& [name, value] : options) {
        const std::optional<std::string_view> text = value ? std::optional<std::string_view>(*value) : std::nullopt;
        if (std::string problem = gen::setRequestOption(request, name, text); !problem.empty()) {
            throw py::value_error(keywordMessage(problem));
        }
    }
    return request;
}

// The options bound (generator/bind.h): everything their run needs, the data set read once; a
// problem raises ValueError with the command line's message in keywords.
std::shared_ptr<const gen::BoundRun> boundOf(const OptionList& options) {
    gen::Bound bound = gen::bind(requestOf(options));
    if (bound.problem) throw py::value_error(keywordMessage(bound.problem.message));
    return std::move(bound.run);
}

// A bound run held by Python between bind() and write().
struct BoundHandle {
    std::shared_ptr<const gen::BoundRun> run;
};

// Whether the chosen fields show anything beyond the ten draws: the email's number and domain, the
// record number, the UUID or the age. Without them a record is made from its ten draws alone,
// which the filters and a unique space already narrow.
bool needsWholeRecord(const gen::RunRequest& request) {
    constexpr gen::DrawSet tenDraws = static_cast<gen::DrawSet>((1U << mimeon::drawRanges.size()) - 1);
    for (gen::Field f : request.chosenFields()) {
        if (f == gen::Field::age || (gen::describe(f).draws & ~tenDraws) != 0) return true;
    }
    return false;
}

// Record k as the chosen fields need it.
gen::Record recordAt(const gen::Generator& generator, bool whole, std::uint64_t k) {
    return whole ? generator.record(k) : gen::recordFromDraws(generator.draws(k));
}

const gen::Generator& requireSeed(const gen::BoundRun& bound) {
    if (!bound.generator()) throw py::value_error("the request has no seed");
    return *bound.generator();
}

py::int_ wideInt(gen::Wide value) {
    const py::int_ high(value.high);
    const py::int_ low(value.low);
    return py::reinterpret_steal<py::int_>(
        PyNumber_Or(py::reinterpret_steal<py::object>(PyNumber_Lshift(high.ptr(), py::int_(64).ptr())).ptr(), low.ptr()));
}

// A Python str of ASCII or UTF-8 text.
PyObject* newText(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (s) std::memcpy(PyUnicode_1BYTE_DATA(s), text.data(), text.size());
    return s;
}

py::object strOf(std::string_view text) {
    PyObject* s = newText(text);
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

// The texts that a field of a national data set takes from its tables, each once, in the order
// first met there, and the category of a record's text among them. A record's texts are views
// into the data set's tables, so a text is found by where its view begins and how long it is,
// in an index over the tables' bytes; one found elsewhere, by its bytes.
class NationalTexts {
public:
    explicit NationalTexts(std::span<const std::string_view> entries) {
        std::unordered_map<std::string_view, std::int32_t> codes(entries.size());
        std::uintptr_t low = std::numeric_limits<std::uintptr_t>::max(), high = 0;
        for (const std::string_view entry : entries) {
            if (codes.try_emplace(entry, static_cast<std::int32_t>(texts_.size())).second) texts_.push_back(entry);
            low = std::min(low, addressOf(entry));
            high = std::max(high, addressOf(entry) + 1);
        }
        if (!entries.empty() && high - low <= mostIndexed) {
            base_ = low;
            starts_.assign(high - low, 0);
            for (const std::string_view entry : entries) {
                const auto code = static_cast<std::uint32_t>(codes.at(entry));
                const std::uint32_t packed = entry.size() <= 0xFF && code < (1U << 24) - 1 ? (code + 1) << 8 | static_cast<std::uint32_t>(entry.size())
                                                                                          : byBytes;
                std::uint32_t& slot = starts_[addressOf(entry) - low];
                slot = slot == 0 || slot == packed ? packed : byBytes;  // two texts begin there: told apart by their bytes
            }
        }
        codes_ = std::move(codes);
    }

    const std::vector<std::string_view>& texts() const { return texts_; }
    std::int32_t code(std::string_view view) const {
        const std::uintptr_t at = addressOf(view) - base_;
        if (at < starts_.size()) {
            const std::uint32_t packed = starts_[at];
            if (packed >= 0x100 && (packed & 0xFF) == view.size()) return static_cast<std::int32_t>(packed >> 8) - 1;
        }
        const auto found = codes_.find(view);
        if (found == codes_.end()) throw std::logic_error("a record's text is none of its data set's");
        return found->second;
    }

    // The texts as Python strs, made once for a data set that lives as long as the process (the
    // built-in one): a reference never let go. Only with the GIL held.
    mutable PyObject* strs = nullptr;

private:
    static constexpr std::uintptr_t mostIndexed = std::uintptr_t{1} << 23;  // bytes of tables
    static constexpr std::uint32_t byBytes = 1;
    static std::uintptr_t addressOf(std::string_view text) { return reinterpret_cast<std::uintptr_t>(text.data()); }

    std::vector<std::string_view> texts_;
    std::uintptr_t base_ = 0;
    std::vector<std::uint32_t> starts_;  // by address - base_: (code + 1) << 8 | size, 0 for none, or byBytes
    std::unordered_map<std::string_view, std::int32_t> codes_;
};

// The texts of the sex, as a category's: a record's sex is a letter of its own, not a view.
constexpr std::string_view sexTexts[] = {"F", "M"};

// Whether a national record's field is a text of one of the data set's tables.
bool isNationalCategory(gen::Field f) {
    switch (f) {
        case gen::Field::firstName:
        case gen::Field::lastName:
        case gen::Field::city:
        case gen::Field::state:
        case gen::Field::zip:
        case gen::Field::county:
        case gen::Field::timeZone:
        case gen::Field::sex: return true;
        default: return false;
    }
}

// A national record's text of such a field.
std::string_view nationalText(gen::Field f, const gen::Record& r) {
    switch (f) {
        case gen::Field::firstName: return r.firstName;
        case gen::Field::lastName: return r.lastName;
        case gen::Field::city: return r.city;
        case gen::Field::state: return r.state;
        case gen::Field::zip: return r.zip;
        case gen::Field::county: return r.county;
        case gen::Field::timeZone: return r.timeZone;
        default: return sexTexts[r.sex == 'M' ? 1 : 0];
    }
}

// The texts such a field takes: its table's, in table order (a place's, ZIP code by ZIP code).
std::shared_ptr<const NationalTexts> makeNationalTexts(gen::Field f, const dataset::UsData& data) {
    std::vector<std::string_view> entries;
    const auto places = [&](std::string_view (dataset::Place::*text)() const) {
        entries.reserve(data.placeCount());
        for (std::uint32_t row = 0; row < data.placeCount(); ++row) entries.push_back((data.place(row).*text)());
    };
    switch (f) {
        case gen::Field::firstName:
            for (const dataset::Sex sex : {dataset::Sex::female, dataset::Sex::male}) {
                for (std::size_t i = 0; i < data.firstNameCount(sex); ++i) entries.push_back(data.firstName(sex, static_cast<std::uint32_t>(i)));
            }
            break;
        case gen::Field::lastName:
            for (std::size_t i = 0; i < data.surnameCount(); ++i) entries.push_back(data.surname(static_cast<std::uint32_t>(i)));
            break;
        case gen::Field::state:
            for (std::size_t i = 0; i < data.stateCount(); ++i) entries.push_back(data.state(i));
            break;
        case gen::Field::city: places(&dataset::Place::city); break;
        case gen::Field::zip: places(&dataset::Place::zip); break;
        case gen::Field::county: places(&dataset::Place::county); break;
        case gen::Field::timeZone: places(&dataset::Place::timeZone); break;
        default: entries.assign(std::begin(sexTexts), std::end(sexTexts)); break;
    }
    return std::make_shared<const NationalTexts>(entries);
}

// The same, made once for the built-in data set and kept for the life of the process; afresh
// for a folder's, which a call reads anew. Only with the GIL held.
std::shared_ptr<const NationalTexts> nationalTextsOf(gen::Field f, const dataset::UsData& data) {
    if (!dataset::UsData::builtInPresent() || &data != &dataset::UsData::builtIn()) return makeNationalTexts(f, data);
    static auto* const made = new std::map<gen::Field, std::shared_ptr<const NationalTexts>>;  // never let go
    auto& texts = (*made)[f];
    if (!texts) texts = makeNationalTexts(f, data);
    return texts;
}

// How a field becomes a column: a table's row (or text) as a category, the birth date as a date,
// a whole number, a number of degrees, or a text of its own per record.
struct Column {
    enum class Kind : std::uint8_t { category, date, number, degrees, text } kind = Kind::text;
    const gen::FieldDescriptor* field = nullptr;
    std::size_t draw = 0;
    int base = 0;
    std::vector<std::int32_t> codeOfRow;  // row - base -> category
    std::vector<std::string> categories;  // the table's texts, each once, in table order
    std::shared_ptr<const NationalTexts> national;  // a national data set's category: its texts instead
    std::string key;  // a name of the categories that stay the same for the life of the process, or empty

    std::size_t categoryCount() const { return national ? national->texts().size() : categories.size(); }
};

// The bytes of a category column's codes, and their numpy type.
std::size_t codeBytes(std::size_t categories) { return categories <= 127 ? 1 : categories <= 32767 ? 2 : 4; }
const char* codeDtype(std::size_t categories) {
    const std::size_t bytes = codeBytes(categories);
    return bytes == 1 ? "int8" : bytes == 2 ? "int16" : "int32";
}

// A national record's latitude or longitude in degrees: the nearest double to its four places.
double degreesOf(gen::Field f, const gen::Record& r) {
    return static_cast<double>(f == gen::Field::latitude ? r.latitude : r.longitude) / 10000.0;
}

// The categories of a category column as Python strs.
py::list categoryStrs(const Column& column) {
    const NationalTexts* national = column.national.get();
    if (national && national->strs) return py::reinterpret_borrow<py::list>(national->strs);
    py::list strs;
    if (national) {
        for (const std::string_view text : national->texts()) strs.append(strOf(text));
        if (!column.key.empty()) national->strs = strs.inc_ref().ptr();
    } else {
        for (const std::string& text : column.categories) strs.append(strOf(text));
    }
    return strs;
}

std::vector<Column> columnsOf(const gen::RunRequest& request, const gen::Generator& generator) {
    std::vector<Column> columns;
    for (gen::Field f : request.chosenFields()) {
        Column c;
        c.field = &gen::describe(f);
        if (generator.national()) {
            const dataset::UsData& data = generator.nationalData();
            if (isNationalCategory(f)) {
                c.kind = Column::Kind::category;
                c.national = nationalTextsOf(f, data);
                if (dataset::UsData::builtInPresent() && &data == &dataset::UsData::builtIn()) {
                    c.key = std::string(data.version()).append(" ").append(c.field->name);
                }
            } else if (f == gen::Field::birthDate) {
                c.kind = Column::Kind::date;
            } else if (f == gen::Field::latitude || f == gen::Field::longitude) {
                c.kind = Column::Kind::degrees;
            } else if (c.field->jsonType == gen::JsonType::number) {
                c.kind = Column::Kind::number;
            }
            columns.push_back(std::move(c));
            continue;
        }
        const auto pieces = c.field->pieces;
        if (pieces.size() == 1 && pieces[0].kind == gen::FieldPiece::Kind::row && pieces[0].draw < mimeon::drawRanges.size()) {
            c.kind = Column::Kind::category;
            c.draw = pieces[0].draw;
            c.base = mimeon::drawRanges[c.draw].base;
            const int rows = mimeon::drawRanges[c.draw].span;
            std::map<std::string, std::int32_t> seen;
            for (int row = 0; row < rows; ++row) {
                std::string text = pieces[0].rowText(static_cast<std::size_t>(row));
                const auto [at, added] = seen.try_emplace(text, static_cast<std::int32_t>(c.categories.size()));
                if (added) c.categories.push_back(std::move(text));
                c.codeOfRow.push_back(at->second);
            }
        } else if (pieces.size() == 1 && pieces[0].kind == gen::FieldPiece::Kind::date) {
            c.kind = Column::Kind::date;
        } else if (c.field->jsonType == gen::JsonType::number) {
            c.kind = Column::Kind::number;
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

void checkSignals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The ten draws of a record as made.
gen::Draws drawsOf(const gen::Record& r) {
    return {r.houseNumber, r.firstNameIndex, r.lastNameIndex, r.streetIndex, r.cityIndex,
            r.phonePrefix, r.phoneLine,      r.birthDay,      r.birthMonth,  static_cast<std::int16_t>(r.birthYear - 1900)};
}

// Python strs of a column whose values are few (a street address is one of 150,000): the str of
// each combination of the draws its text depends on, made the first time it is met and then
// shared, as a Categorical shares its categories.
class SharedTexts {
public:
    static constexpr std::size_t most = std::size_t{1} << 18;

    SharedTexts() = default;  // nothing shared
    // Empty (nothing shared) unless the field's text depends on the ten draws alone and they
    // allow at most `most` combinations.
    explicit SharedTexts(const gen::FieldDescriptor& field) {
        std::size_t size = 1;
        for (std::size_t draw = 0; draw < 16; ++draw) {
            if ((field.draws & gen::drawBit(draw)) == 0) continue;
            if (draw >= mimeon::drawRanges.size()) return;
            draws_.push_back(draw);
            scales_.push_back(size);
            size *= static_cast<std::size_t>(mimeon::drawRanges[draw].span);
            if (size > most) return;
        }
        if (draws_.empty()) return;
        texts_.assign(size, nullptr);
    }
    SharedTexts(const SharedTexts&) = delete;
    SharedTexts& operator=(const SharedTexts&) = delete;
    ~SharedTexts() {
        for (PyObject* o : texts_) Py_XDECREF(o);
    }

    bool active() const { return !texts_.empty(); }
    std::size_t slotOf(const gen::Draws& d) const {
        std::size_t slot = 0;
        for (std::size_t i = 0; i < draws_.size(); ++i) {
            slot += static_cast<std::size_t>(d[draws_[i]] - mimeon::drawRanges[draws_[i]].base) * scales_[i];
        }
        return slot;
    }
    // The str of a slot, or null before it is made; read without the GIL, set only with it.
    PyObject* at(std::size_t slot) const { return texts_[slot]; }
    void set(std::size_t slot, PyObject* text) { texts_[slot] = text; }

private:
    std::vector<std::size_t> draws_;
    std::vector<std::size_t> scales_;
    std::vector<PyObject*> texts_;
};

// A text field written from its pieces (a table row's text or a drawn number, by the value of
// one of the ten draws, and fixed texts) straight from the draws, without a record; empty when
// a piece needs more than the ten draws.
class PieceText {
public:
    explicit PieceText(const gen::FieldDescriptor& field) {
        if (field.pieces.empty()) return;
        for (const gen::FieldPiece& piece : field.pieces) {
            Part part;
            if (piece.kind == gen::FieldPiece::Kind::fixed) {
                part.ends = {0, static_cast<std::uint32_t>(piece.fixed.size())};
                part.bytes = piece.fixed;
            } else if ((piece.kind == gen::FieldPiece::Kind::row || piece.kind == gen::FieldPiece::Kind::number) &&
                       piece.draw < mimeon::drawRanges.size()) {
                part.draw = static_cast<int>(piece.draw);
                part.base = mimeon::drawRanges[piece.draw].base;
                part.ends.push_back(0);
                for (int value = 0; value < mimeon::drawRanges[piece.draw].span; ++value) {
                    part.bytes += piece.kind == gen::FieldPiece::Kind::row ? piece.rowText(static_cast<std::size_t>(value))
                                                                           : std::to_string(part.base + value);
                    part.ends.push_back(static_cast<std::uint32_t>(part.bytes.size()));
                }
            } else {
                return;
            }
            part.bytes.append(slack(), '\0');  // so that the last text, too, can be copied as 16 bytes
            std::uint32_t longest = 0;
            for (std::size_t i = 1; i < part.ends.size(); ++i) longest = std::max(longest, part.ends[i] - part.ends[i - 1]);
            longest_ += longest;
            parts_.push_back(std::move(part));
        }
        active_ = true;
    }

    bool active() const { return active_; }
    std::size_t longest() const { return longest_; }
    // Writes the text of a record's draws at `at`, where there must be room for slack() bytes
    // more than the longest text; gives the end. A piece of up to 16 bytes is copied as 16, the
    // end then moved back to where it ends.
    char* write(char* at, const gen::Draws& d) const {
        for (const Part& part : parts_) {
            const std::size_t i = part.draw < 0 ? 0 : static_cast<std::size_t>(d[static_cast<std::size_t>(part.draw)] - part.base);
            const std::uint32_t from = part.ends[i];
            const std::uint32_t size = part.ends[i + 1] - from;
            if (size <= slack()) std::memcpy(at, part.bytes.data() + from, slack());
            else std::memcpy(at, part.bytes.data() + from, size);
            at += size;
        }
        return at;
    }
    static constexpr std::size_t slack() { return 16; }

private:
    struct Part {
        int draw = -1;  // -1: a fixed text
        int base = 0;
        std::string bytes;               // the texts by value - base, one after another
        std::vector<std::uint32_t> ends;  // where each begins and ends
    };
    std::vector<Part> parts_;
    std::size_t longest_ = 0;
    bool active_ = false;
};

// A Python str of ASCII text. A text of 8 to 16 bytes (most are) is copied as two words that
// overlap, not by a call.
PyObject* newAscii(std::string_view text) {
    const std::size_t n = text.size();
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
    if (!s) return nullptr;
    char* to = reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(s));
    if (n >= 8 && n <= 16) {
        std::memcpy(to, text.data(), 8);
        std::memcpy(to + n - 8, text.data() + n - 8, 8);
    } else {
        std::memcpy(to, text.data(), n);
    }
    return s;
}

// Days from 1970-01-01 of a record's birth date, by year, month and day as drawn.
class BirthDays {
public:
    BirthDays() {
        for (int year = 0; year < years; ++year) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 0; day < 31; ++day) days_[index(yearBase + year, month, day + 1)] = dataset::daysFromCivil({1900 + yearBase + year, month, day + 1});
            }
        }
    }
    std::int64_t of(const gen::Draws& d) const { return days_[indexOf(d)]; }
    // Where a record's birth date is among count().
    static std::size_t indexOf(const gen::Draws& d) { return index(d[mimeon::drawBirthYear], d[mimeon::drawBirthMonth], d[mimeon::drawBirthDay]); }
    static constexpr std::size_t count() { return static_cast<std::size_t>(mimeon::drawRanges[mimeon::drawBirthYear].span) * 12 * 31; }

private:
    static constexpr int yearBase = mimeon::drawRanges[mimeon::drawBirthYear].base;
    static constexpr int years = mimeon::drawRanges[mimeon::drawBirthYear].span;
    static constexpr std::size_t index(int year, int month, int day) {
        return (static_cast<std::size_t>(year - yearBase) * 12 + static_cast<std::size_t>(month - 1)) * 31 + static_cast<std::size_t>(day - 1);
    }
    std::array<std::int64_t, static_cast<std::size_t>(years) * 12 * 31> days_{};
};

// The days from 1970-01-01 that a datetime64[ns] column holds: 1677-09-22 to 2262-04-11.
constexpr std::int64_t datetime64Days = std::numeric_limits<std::int64_t>::max() / 86'400'000'000'000;

// A national data set's birth dates lie within 91 years before --as-of, which may be any day of
// the years 1000 to 9999: a DataFrame's birth_date takes them only within datetime64[ns]'s days.
void requireDatetime64BirthDates(const gen::BoundRun& bound, const gen::Generator& generator) {
    const auto& chosen = bound.request().chosenFields();
    if (!generator.national() || std::find(chosen.begin(), chosen.end(), gen::Field::birthDate) == chosen.end()) return;
    const dataset::DrawOptions& options = bound.drawOptions();
    const dataset::PreparedOptions prepared = generator.nationalData().prepare(options);
    for (std::size_t a = 0; a < prepared.firstDay.size(); ++a) {
        const int age = generator.nationalData().minAge() + static_cast<int>(a);
        if (age < options.minAge || age > options.maxAge) continue;
        const std::int64_t from = prepared.firstDay[a], to = from + prepared.days[a] - 1;
        if (from < -datetime64Days || to > datetime64Days) {
            char on[16];
            std::snprintf(on, sizeof on, "%04d-%02d-%02d", options.asOf.year, options.asOf.month, options.asOf.day);
            throw py::value_error(std::string("birth_date: ages at ") + on +
                                  " give birth dates outside 1677-09-22 to 2262-04-11, the days a datetime64[ns] column holds"
                                  " (records() gives them as datetime.date)");
        }
    }
}

// A DataFrame's id is int64, which holds ids up to 2^63 - 1 (a data set's person's id is the
// record number + 1).
void requireInt64Ids(const gen::BoundRun& bound, const gen::RunPlan& plan) {
    const auto& chosen = bound.request().chosenFields();
    if (plan.to == plan.from || std::find(chosen.begin(), chosen.end(), gen::Field::id) == chosen.end()) return;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t last = plan.first + plan.to - 1;
    const bool people = bound.drawsPeople();
    if (last > most - (people ? 1 : 0)) {
        const std::string id = people ? "'s id " + gen::decimalText(gen::wideSum(last, 1)) : std::string();
        throw py::value_error("id: record " + std::to_string(last) + id + " is past " + std::to_string(most) +
                              ", the largest id an int64 column holds (records() gives it)");
    }
}

// The bytes of memory the process can still take: what the kernel counts as available
// (MemAvailable, which includes the page cache it would give back), or less where the process's
// control group sets a lower limit; all of memory where neither can be read.
double memoryAvailable() {
    double available = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    const auto number = [](const char* path, const char* key) -> std::optional<double> {
        std::FILE* file = std::fopen(path, "r");
        if (!file) return std::nullopt;
        char line[256];
        std::optional<double> value;
        while (!value && std::fgets(line, sizeof line, file)) {
            const std::size_t length = std::strlen(key);
            unsigned long long n = 0;
            if (std::strncmp(line, key, length) == 0 && std::sscanf(line + length, "%llu", &n) == 1) value = static_cast<double>(n);
        }
        std::fclose(file);
        return value;
    };
    if (const auto kib = number("/proc/meminfo", "MemAvailable:")) available = *kib * 1024;
    const auto limit = number("/sys/fs/cgroup/memory.max", ""), used = number("/sys/fs/cgroup/memory.current", "");
    if (limit && used) available = std::min(available, *limit - *used);
    return available;
}

// MemoryError, before anything is drawn, when the columns of `records` records would not fit in
// the memory available. A record takes, as measured (bench/README.md), a text column's str and
// its pointer (up to 96 bytes: a str object is 49 bytes and its characters; a UUID, 36), a code
// of a category column (1 to 4 bytes) and 8 bytes of any other column; the arrays grow by
// doubling, so that the last growth holds up to twice the codes and numbers: 100 to 480 bytes a
// record for the default fields and for all of them.
void requireMemoryFor(const std::vector<Column>& columns, std::size_t records) {
    double perRecord = 0;
    for (const Column& column : columns) {
        perRecord += column.kind == Column::Kind::text       ? 96
                     : column.kind == Column::Kind::category ? 2 * codeBytes(column.categoryCount())
                                                             : 16;
    }
    const double need = perRecord * static_cast<double>(records), available = memoryAvailable();
    if (need <= available) return;
    char text[320];
    std::snprintf(text, sizeof text,
                  "mimeon.people: %zu records would take about %.1f GB of memory, more than the %.1f GB available: "
                  "take them one at a time from mimeon.records(), or into a file with mimeon.write()",
                  records, need / 1e9, available / 1e9);
    PyErr_SetString(PyExc_MemoryError, text);
    throw py::error_already_set();
}

// The records a request asks for (its shard of them) as columns: a list of (name, kind, data,
// categories, key) with kind "category" (data: the codes, int8/int16/int32; key: a name of
// categories that never change in this process, or None), "date" (data: int64 nanoseconds since
// 1970), "number" (int64), "degrees" (float64) or "text" (data: an object array of str), and the
// first and last + 1 record numbers. Drawn in blocks with the GIL released, column by column
// into the arrays handed back; the strs of a block are made after it with the GIL held; Ctrl-C
// is seen between blocks.
py::tuple columns(const OptionList& options) {
    const std::shared_ptr<const gen::BoundRun> bound = boundOf(options);
    const gen::RunRequest& request = bound->request();
    const gen::Generator& generator = requireSeed(*bound);
    const gen::RunPlan& plan = bound->plan();
    requireDatetime64BirthDates(*bound, generator);
    requireInt64Ids(*bound, plan);
    const std::vector<Column> columns = columnsOf(request, generator);
    const auto records = static_cast<std::size_t>(plan.to - plan.from);
    requireMemoryFor(columns, records);
    const std::uint64_t first = plan.first + plan.from;
    // A national data set's records are drawn whole, in batches; the card's from the draws where they will do.
    const bool national = generator.national();
    const bool whole = national || needsWholeRecord(request);
    static const BirthDays birthDays;
    constexpr std::int64_t nanosPerDay = 86'400'000'000'000;

    // The arrays, filled in place. They start at a million records (or fewer) and double in size
    // when full, so that a call interrupted early has not taken (nor has to let go of) the arrays
    // of all it was asked for. An object array starts null-filled, every item set
    // before it is handed on.
    const py::object empty = py::module_::import("numpy").attr("empty");
    std::vector<py::array> arrays(columns.size());
    std::vector<void*> data(columns.size());
    std::size_t capacity = 0;
    const auto makeArrays = [&](std::size_t size) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Column& column = columns[c];
            py::array array;
            if (column.kind == Column::Kind::text) {
                array = py::array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(size)}, std::vector<py::ssize_t>{});
            } else {
                const char* dtype = column.kind == Column::Kind::degrees ? "float64" : "int64";
                if (column.kind == Column::Kind::category) dtype = codeDtype(column.categoryCount());
                array = empty(size, "dtype"_a = dtype);
            }
            void* to = array.mutable_data();
            if (capacity != 0) {
                // The items move: the old array lets go of none.
                const std::size_t bytes = capacity * static_cast<std::size_t>(array.itemsize());
                std::memcpy(to, data[c], bytes);
                if (column.kind == Column::Kind::text) std::memset(data[c], 0, bytes);
            }
            arrays[c] = std::move(array);
            data[c] = to;
        }
        capacity = size;
    };
    makeArrays(std::min<std::size_t>(records, std::size_t{1} << 20));

    std::vector<std::unique_ptr<SharedTexts>> shared;
    std::vector<std::unique_ptr<PieceText>> pieces;
    bool recordsNeeded = whole;
    for (const Column& column : columns) {
        const bool text = column.kind == Column::Kind::text;
        // A street address shared by its draws is the card's: a national record has none.
        shared.push_back(!text ? nullptr : national ? std::make_unique<SharedTexts>() : std::make_unique<SharedTexts>(*column.field));
        pieces.push_back(text && !whole ? std::make_unique<PieceText>(*column.field) : nullptr);
        if (column.kind == Column::Kind::number || (text && !(pieces.back() && pieces.back()->active()))) recordsNeeded = true;
    }

    constexpr std::size_t blockRecords = 4096;
    constexpr std::size_t prefetchAhead = 16;
    std::vector<gen::Draws> blockDraws(std::min(blockRecords, records));
    std::vector<gen::Record> recordsOfBlock(recordsNeeded ? blockDraws.size() : 0);
    // One block's texts of each text column: the bytes and where each ends (a shared str already
    // made has no bytes), and the slots of a shared column.
    std::vector<std::string> blockText(columns.size());
    std::vector<std::vector<std::uint32_t>> blockEnds(columns.size(), std::vector<std::uint32_t>(blockDraws.size()));
    std::vector<std::vector<std::uint32_t>> blockSlots(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (shared[c] && shared[c]->active()) blockSlots[c].resize(blockDraws.size());
    }
    std::string numberText;

    for (std::size_t done = 0; done < records;) {
        const std::size_t n = std::min(blockRecords, records - done);
        if (done + n > capacity) makeArrays(std::min(records, 2 * capacity));
        {
            py::gil_scoped_release unlocked;
            const std::uint64_t k = first + done;
            if (national) {
                generator.nationalRecords(k, std::span<gen::Record>(recordsOfBlock.data(), n));
            } else if (whole) {
                for (std::size_t i = 0; i < n; ++i) {
                    recordsOfBlock[i] = generator.record(k + i);
                    blockDraws[i] = drawsOf(recordsOfBlock[i]);
                }
            } else {
                for (std::size_t i = 0; i < n; ++i) blockDraws[i] = generator.draws(k + i);
                if (recordsNeeded) {
                    for (std::size_t i = 0; i < n; ++i) recordsOfBlock[i] = gen::recordFromDraws(blockDraws[i]);
                }
            }
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Column& column = columns[c];
                switch (column.kind) {
                    case Column::Kind::category: {
                        if (column.national) {
                            const NationalTexts& texts = *column.national;
                            const gen::Field f = column.field->field;
                            const auto fill = [&]<typename Code>(Code* out) {
                                for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Code>(texts.code(nationalText(f, recordsOfBlock[i])));
                            };
                            if (texts.texts().size() <= 127) fill(static_cast<std::int8_t*>(data[c]) + done);
                            else if (texts.texts().size() <= 32767) fill(static_cast<std::int16_t*>(data[c]) + done);
                            else fill(static_cast<std::int32_t*>(data[c]) + done);
                            break;
                        }
                        const std::size_t draw = column.draw;
                        const auto code = [&](std::size_t i) { return column.codeOfRow[static_cast<std::size_t>(blockDraws[i][draw] - column.base)]; };
                        if (column.categories.size() <= 127) {
                            auto* out = static_cast<std::int8_t*>(data[c]) + done;
                            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int8_t>(code(i));
                        } else {
                            auto* out = static_cast<std::int16_t*>(data[c]) + done;
                            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(code(i));
                        }
                        break;
                    }
                    case Column::Kind::date: {
                        auto* out = static_cast<std::int64_t*>(data[c]) + done;
                        if (national) {
                            // Within datetime64's days (requireDatetime64BirthDates).
                            for (std::size_t i = 0; i < n; ++i) {
                                const gen::Record& r = recordsOfBlock[i];
                                out[i] = dataset::daysFromCivil({r.birthYear, r.birthMonth, r.birthDay}) * nanosPerDay;
                            }
                        } else {
                            for (std::size_t i = 0; i < n; ++i) out[i] = birthDays.of(blockDraws[i]) * nanosPerDay;
                        }
                        break;
                    }
                    case Column::Kind::degrees: {
                        auto* out = static_cast<double*>(data[c]) + done;
                        for (std::size_t i = 0; i < n; ++i) out[i] = degreesOf(column.field->field, recordsOfBlock[i]);
                        break;
                    }
                    case Column::Kind::number: {
                        auto* out = static_cast<std::int64_t*>(data[c]) + done;
                        for (std::size_t i = 0; i < n; ++i) {
                            numberText.clear();
                            column.field->text(numberText, recordsOfBlock[i]);
                            out[i] = std::stoll(numberText);
                        }
                        break;
                    }
                    case Column::Kind::text: {
                        std::string& text = blockText[c];
                        std::uint32_t* ends = blockEnds[c].data();
                        const SharedTexts& known = *shared[c];
                        std::uint32_t* slots = blockSlots[c].data();
                        if (const PieceText* writer = pieces[c].get(); writer && writer->active()) {
                            // Straight into the block's bytes, room made for the longest texts.
                            text.resize(n * writer->longest() + PieceText::slack());
                            char* const begin = text.data();
                            char* at = begin;
                            for (std::size_t i = 0; i < n; ++i) {
                                if (known.active()) {
                                    slots[i] = static_cast<std::uint32_t>(known.slotOf(blockDraws[i]));
                                    if (!known.at(slots[i])) at = writer->write(at, blockDraws[i]);
                                } else {
                                    at = writer->write(at, blockDraws[i]);
                                }
                                ends[i] = static_cast<std::uint32_t>(at - begin);
                            }
                            text.resize(static_cast<std::size_t>(at - begin));
                        } else {
                            text.clear();
                            for (std::size_t i = 0; i < n; ++i) {
                                if (known.active()) {
                                    slots[i] = static_cast<std::uint32_t>(known.slotOf(blockDraws[i]));
                                    if (!known.at(slots[i])) column.field->text(text, recordsOfBlock[i]);
                                } else {
                                    column.field->text(text, recordsOfBlock[i]);
                                }
                                ends[i] = static_cast<std::uint32_t>(text.size());
                            }
                        }
                        break;
                    }
                }
            }
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].kind != Column::Kind::text) continue;
            const std::string_view block = blockText[c];
            const bool ascii = std::all_of(block.begin(), block.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
            auto** out = static_cast<PyObject**>(data[c]) + done;
            const std::uint32_t* ends = blockEnds[c].data();
            SharedTexts& known = *shared[c];
            std::uint32_t from = 0;
            for (std::size_t i = 0; i < n; ++i) {
                PyObject* s = nullptr;
                // The shared strs are spread over megabytes: each is asked for ahead of its count.
                if (known.active() && i + prefetchAhead < n) __builtin_prefetch(known.at(blockSlots[c][i + prefetchAhead]), 1);
                if (known.active() && (s = known.at(blockSlots[c][i])) != nullptr) {
                    Py_INCREF(s);
                } else {
                    const std::string_view text = block.substr(from, ends[i] - from);
                    s = ascii ? newAscii(text) : newText(text);
                    if (!s) throw py::error_already_set();
                    if (known.active()) {
                        Py_INCREF(s);
                        known.set(blockSlots[c][i], s);
                    }
                }
                out[i] = s;
                from = ends[i];
            }
        }
        done += n;
        checkSignals();
    }

    py::list result;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Column& column = columns[c];
        const py::str name(std::string(column.field->name));
        switch (column.kind) {
            case Column::Kind::category: {
                const py::object key = column.key.empty() ? py::object(py::none()) : py::object(py::str(column.key));
                result.append(py::make_tuple(name, "category", arrays[c], categoryStrs(column), key));
                break;
            }
            case Column::Kind::date: result.append(py::make_tuple(name, "date", arrays[c], py::none(), py::none())); break;
            case Column::Kind::number: result.append(py::make_tuple(name, "number", arrays[c], py::none(), py::none())); break;
            case Column::Kind::degrees: result.append(py::make_tuple(name, "degrees", arrays[c], py::none(), py::none())); break;
            case Column::Kind::text: result.append(py::make_tuple(name, "text", arrays[c], py::none(), py::none())); break;
        }
    }
    return py::make_tuple(result, first, first + records);
}

// The records of a request one dict at a time; the draws come in blocks made with the GIL
// released, and the table texts are made once.
class Records {
public:
    explicit Records(const OptionList& options)
        : bound_(boundOf(options)),
          generator_(requireSeed(*bound_)),
          columns_(columnsOf(bound_->request(), generator_)),
          national_(generator_.national()),
          whole_(national_ || needsWholeRecord(bound_->request())) {
        const gen::RunPlan& plan = bound_->plan();
        next_ = plan.first + plan.from;
        end_ = plan.first + plan.to;
        for (const Column& column : columns_) {
            PyObject* name = PyUnicode_FromStringAndSize(column.field->name.data(), static_cast<Py_ssize_t>(column.field->name.size()));
            if (!name) throw py::error_already_set();
            PyUnicode_InternInPlace(&name);
            names_.push_back(py::reinterpret_steal<py::object>(name));
            if (PyDict_SetItem(keys_.ptr(), name, Py_None) != 0) throw py::error_already_set();
            std::vector<py::object> texts;
            if (column.kind == Column::Kind::category) {
                for (const py::handle text : categoryStrs(column)) texts.push_back(py::reinterpret_borrow<py::object>(text));
            }
            categoryTexts_.push_back(std::move(texts));
            const bool text = column.kind == Column::Kind::text;
            pieces_.push_back(text && !whole_ ? std::make_unique<PieceText>(*column.field) : nullptr);
        }
    }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    py::dict next() {
        std::optional<py::dict> row = nextOrEnd();
        if (!row) throw py::stop_iteration();
        return std::move(*row);
    }

    // The next record, or none at the end.
    std::optional<py::dict> nextOrEnd() {
        // The GIL is let go while a block is drawn: another thread must not step in meanwhile.
        if (drawing_) throw py::value_error("the records iterator is already running in another thread");
        if (at_ == draws_.size()) {
            if (next_ == end_) return std::nullopt;
            drawing_ = true;
            const std::uint64_t n = std::min<std::uint64_t>(blockRecords, end_ - next_);
            draws_.resize(static_cast<std::size_t>(n));
            try {
                py::gil_scoped_release unlocked;
                if (national_) generator_.nationalRecords(next_, std::span<gen::Record>(draws_));
                else for (std::size_t i = 0; i < draws_.size(); ++i) draws_[i] = recordAt(generator_, whole_, next_ + i);
            } catch (...) {
                drawing_ = false;
                throw;
            }
            drawing_ = false;
            next_ += n;
            at_ = 0;
        }
        const gen::Record& record = draws_[at_++];
        const gen::Draws draws = drawsOf(record);
        // A new dict has room for five keys; with more, a copy of one that holds the keys already
        // has room for all and does not grow as they go in.
        auto row = py::reinterpret_steal<py::dict>(columns_.size() > 5 ? PyDict_Copy(keys_.ptr()) : PyDict_New());
        if (!row) throw py::error_already_set();
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const Column& column = columns_[c];
            py::object made;
            PyObject* value = nullptr;  // borrowed, or `made`'s
            switch (column.kind) {
                case Column::Kind::category: {
                    const std::int32_t code = column.national ? column.national->code(nationalText(column.field->field, record))
                                                              : column.codeOfRow[static_cast<std::size_t>(draws[column.draw] - column.base)];
                    value = categoryTexts_[c][static_cast<std::size_t>(code)].ptr();
                    break;
                }
                case Column::Kind::date: {
                    if (national_) {
                        // A national data set's dates lie in the 91 years before --as-of: each date's object made once.
                        py::object& date = nationalDates_[(record.birthYear * 16 + record.birthMonth) * 32 + record.birthDay];
                        if (!date) {
                            date = py::reinterpret_steal<py::object>(PyDate_FromDate(record.birthYear, record.birthMonth, record.birthDay));
                            if (!date) throw py::error_already_set();
                        }
                        value = date.ptr();
                        break;
                    }
                    // Every birth date is one of 8,400: each date object is made once.
                    py::object& date = dates_[BirthDays::indexOf(draws)];
                    if (!date) {
                        date = py::reinterpret_steal<py::object>(PyDate_FromDate(record.birthYear, record.birthMonth, record.birthDay));
                        if (!date) throw py::error_already_set();
                    }
                    value = date.ptr();
                    break;
                }
                case Column::Kind::number:
                    text_.clear();
                    column.field->text(text_, record);
                    made = py::reinterpret_steal<py::object>(PyLong_FromString(text_.c_str(), nullptr, 10));
                    if (!made) throw py::error_already_set();
                    value = made.ptr();
                    break;
                case Column::Kind::degrees:
                    made = py::reinterpret_steal<py::object>(PyFloat_FromDouble(degreesOf(column.field->field, record)));
                    if (!made) throw py::error_already_set();
                    value = made.ptr();
                    break;
                case Column::Kind::text: {
                    // Made afresh (a str shared from a table of 150,000 is further away in memory
                    // than one made where the last record's were let go).
                    if (const PieceText* writer = pieces_[c].get(); writer && writer->active()) {
                        text_.resize(writer->longest() + PieceText::slack());
                        text_.resize(static_cast<std::size_t>(writer->write(text_.data(), draws) - text_.data()));
                    } else {
                        text_.clear();
                        column.field->text(text_, record);
                    }
                    made = py::reinterpret_steal<py::object>(newText(text_));
                    if (!made) throw py::error_already_set();
                    value = made.ptr();
                    break;
                }
            }
            if (PyDict_SetItem(row.ptr(), names_[c].ptr(), value) != 0) throw py::error_already_set();
        }
        return row;
    }

    std::uint64_t remaining() const { return end_ - next_ + (draws_.size() - at_); }

private:
    static constexpr std::uint64_t blockRecords = 1024;
    std::shared_ptr<const gen::BoundRun> bound_;
    const gen::Generator& generator_;  // bound_'s
    std::vector<Column> columns_;
    bool national_;
    bool whole_;
    std::vector<py::object> names_;  // interned
    py::dict keys_;                  // each name, with None
    std::vector<std::vector<py::object>> categoryTexts_;
    std::vector<std::unique_ptr<PieceText>> pieces_;
    std::vector<py::object> dates_ = std::vector<py::object>(BirthDays::count());
    std::unordered_map<int, py::object> nationalDates_;  // by (year * 16 + month) * 32 + day
    std::vector<gen::Record> draws_;  // the block drawn
    std::size_t at_ = 0;
    bool drawing_ = false;
    std::uint64_t next_ = 0;
    std::uint64_t end_ = 0;
    std::string text_;
};

// The iterator's tp_iternext, which `for` and next() call: the same as its __next__ without
// pybind11's dispatch of a method call for every record.
PyObject* nextRecord(PyObject* self) {
    try {
        std::optional<py::dict> row = py::handle(self).cast<Records&>().nextOrEnd();
        return row ? row->release().ptr() : nullptr;  // null with no error set: the end
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return nullptr;
}

// Worker pools by size, made when first asked for and kept for the life of the process (their
// threads wait idle between runs). A child made by fork() has none of the parent's threads, so it
// forgets the pools it was handed.
std::mutex poolsLock;
std::map<unsigned, gen::WorkerPool*>* pools = nullptr;

void forgetPoolsInChild() { pools = nullptr; }  // the parent's pools are no use here; leaked

gen::WorkerPool* poolOf(unsigned threads) {
    std::lock_guard lock(poolsLock);
    if (!pools) pools = new std::map<unsigned, gen::WorkerPool*>;
    auto& pool = (*pools)[threads];
    if (!pool) pool = new gen::WorkerPool(threads);
    return pool;
}

// Hands each block to a Python file's write(), which may take less than all of it.
void writeToFile(const py::object& write, std::string_view bytes) {
    while (!bytes.empty()) {
        const py::object taken = write(py::bytes(bytes.data(), bytes.size()));
        std::size_t n = bytes.size();
        if (!taken.is_none()) n = std::min(n, taken.cast<std::size_t>());
        if (n == 0) throw py::value_error("the file took none of the bytes written to it");
        bytes.remove_prefix(n);
    }
}

// A run written to `path` (replaced whole at the end) or, with no path, to `file`'s write();
// gives the number of records written.
std::uint64_t writeRun(const BoundHandle& bound, const std::optional<std::string>& path, const py::object& file) {
    const gen::RunRequest& request = bound.run->request();
    requireSeed(*bound.run);
    const gen::FormatDescriptor& format = bound.run->format();
    if (format.needsFile && !path) throw py::value_error("format='" + request.format + "' needs a path, not a file object");
    const std::uint64_t records = bound.run->records();
    const unsigned workers = gen::workersFor(*bound.run, mimeon::process::usableCores());
    gen::WorkerPool* pool = workers > 1 ? poolOf(workers) : nullptr;

    std::unique_ptr<gen::Sink> sink;
    if (path) {
        py::gil_scoped_release unlocked;
        sink = gen::sinkFor(*bound.run);
    }
    const py::object write = path ? py::object() : file.attr("write");
    try {
        gen::Run run(bound.run, gen::RunHost{pool});
        for (;;) {
            std::optional<std::string_view> bytes;
            {
                py::gil_scoped_release unlocked;
                bytes = run.next();
                if (bytes && sink) sink->write(*bytes);
            }
            if (!bytes) break;
            if (!sink) writeToFile(write, *bytes);
            if (PyErr_CheckSignals() != 0) {
                run.cancel();
                throw py::error_already_set();
            }
        }
        if (sink) {
            py::gil_scoped_release unlocked;
            sink->finish();
        }
    } catch (...) {
        if (sink) sink->abandon();
        throw;
    }
    return records;
}

py::int_ distinctRecords(const OptionList& options) {
    // The whole count, as --stats prints it (a data set's may be past the 2^126 that a unique run walks).
    const gen::DistinctRecords distinct = boundOf(options)->distinctRecords();
    if (distinct.text.empty()) return wideInt(distinct.size);
    PyObject* count = PyLong_FromString(distinct.text.c_str(), nullptr, 10);
    if (!count) throw py::error_already_set();
    return py::reinterpret_steal<py::int_>(count);
}

}  // namespace

PYBIND11_MODULE(_mimeon, m) {
    m.doc() = "The generator library behind the mimeon package; use mimeon, not this module.";
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, forgetPoolsInChild); });
    // Ctrl-C while a folder's data set is read (a large file, a slow disk): the read ends with
    // KeyboardInterrupt, as a long run does.
    dataset::setReadCheck([] {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    });

    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const gen::OutputClosed& closed) {
            PyErr_SetString(PyExc_BrokenPipeError, closed.what());
        } catch (const gen::WriteError& error) {
            PyErr_SetString(PyExc_OSError, error.what());
        } catch (const gen::StopRequested& stop) {
            PyErr_SetString(PyExc_KeyboardInterrupt, stop.what());
        }
    });

    m.def("check", [](const OptionList& options) { boundOf(options); }, "options"_a,
          "Raises ValueError with the command line's message unless the options make a valid request.");
    py::class_<BoundHandle>(m, "Bound", "A request checked and bound: what its run needs, its data set read once.");
    m.def("bind", [](const OptionList& options) { return BoundHandle{boundOf(options)}; }, "options"_a,
          "The options bound; raises ValueError with the command line's message unless they make a valid request.");
    m.def("distinct_records", &distinctRecords, "options"_a, "How many distinct records the chosen fields allow.");
    m.def("columns", &columns, "options"_a, "The records of a request as columns (see mimeon.people).");
    m.def("write", &writeRun, "bound"_a, "path"_a, "file"_a, "Writes a bound run to a path or a binary file object.");
    m.def("parse_count", [](std::string_view text) {
        const auto n = gen::parseCount(text);
        if (!n) throw py::value_error("not a whole number: " + std::string(text));
        return *n;
    }, "text"_a, "A count as the command line takes it (\"1e6\", \"0x10\").");
    m.def("format_names", [] {
        std::vector<std::string> names;
        for (const auto& f : gen::formats()) names.emplace_back(f.name);
        return names;
    });
    m.def("field_names", [](bool national) {
        std::vector<std::string> names;
        // The fields of the card's data, or with those of the national data set alone.
        for (const auto& f : gen::fieldTable()) {
            if (national || !f.nationalOnly) names.emplace_back(f.name);
        }
        return names;
    }, "national"_a = false);
    m.def("default_fields", [] {
        std::vector<std::string> names;
        for (gen::Field f : gen::defaultFields) names.emplace_back(gen::fieldName(f));
        return names;
    });
    py::class_<Records> records(m, "Records", "The records of a request, one dict at a time.");
    records.def(py::init<const OptionList&>(), "options"_a)
        .def("__iter__", [](Records& self) -> Records& { return self; }, py::return_value_policy::reference_internal)
        .def("__next__", &Records::next)
        .def("__length_hint__", &Records::remaining);
    auto* type = reinterpret_cast<PyTypeObject*>(records.ptr());
    type->tp_iternext = nextRecord;
    PyType_Modified(type);
}
