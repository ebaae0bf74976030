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
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "generator/fields.h"
#include "generator/filters.h"
#include "generator/format.h"
#include "generator/generator.h"
#include "generator/output/output_file.h"
#include "generator/output/sqlite_sink.h"
#include "generator/request.h"
#include "generator/run.h"
#include "generator/unique_space.h"
#include "identity/draw_ranges.h"

namespace py = pybind11;
namespace gen = mimeon::generator;
using namespace pybind11::literals;

namespace {

// Options as (command-line long name, value text or None for a flag), set in order.
using OptionList = std::vector<std::pair<std::string, std::optional<std::string>>>;

gen::RunRequest requestOf(const OptionList& options) {
    gen::RunRequest request;
    for (const auto& [name, value] : options) {
        const std::optional<std::string_view> text = value ? std::optional<std::string_view>(*value) : std::nullopt;
        if (std::string problem = gen::setRequestOption(request, name, text); !problem.empty()) throw py::value_error(problem);
    }
    if (std::string problem = gen::validate(request); !problem.empty()) throw py::value_error(problem);
    return request;
}

gen::Generator generatorOf(const gen::RunRequest& request) {
    if (request.unique) return gen::Generator(*request.seed, gen::UniqueSpace(request.chosenFields(), gen::filtersOf(request)));
    return gen::Generator(*request.seed, gen::filtersOf(request));
}

// The value of draw `draw` (one of the ten) that a record holds.
int drawOf(const gen::Record& r, std::size_t draw) {
    const std::int16_t values[] = {r.houseNumber, r.firstNameIndex, r.lastNameIndex, r.streetIndex, r.cityIndex,
                                   r.phonePrefix, r.phoneLine,      r.birthDay,      r.birthMonth,  r.birthYear};
    return values[draw];
}

void requireSeed(const gen::RunRequest& request) {
    if (!request.seed) throw py::value_error("the request has no seed");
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

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = year - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// How a field becomes a column: a table's row as a category, the birth date as a date, or a
// text of its own per record.
struct Column {
    enum class Kind : std::uint8_t { category, date, number, text } kind = Kind::text;
    const gen::FieldDescriptor* field = nullptr;
    std::size_t draw = 0;
    int base = 0;
    std::vector<std::int32_t> codeOfRow;  // row - base -> category
    std::vector<std::string> categories;  // the table's texts, each once, in table order
};

std::vector<Column> columnsOf(const gen::RunRequest& request) {
    std::vector<Column> columns;
    for (gen::Field f : request.chosenFields()) {
        Column c;
        c.field = &gen::describe(f);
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

// References to Python objects, released unless handed on.
class ObjectVector {
public:
    ObjectVector() = default;
    ObjectVector(const ObjectVector&) = delete;
    ObjectVector& operator=(const ObjectVector&) = delete;
    ObjectVector(ObjectVector&& other) noexcept : items_(std::move(other.items_)) { other.items_.clear(); }
    ~ObjectVector() {
        for (PyObject* o : items_) Py_XDECREF(o);
    }
    void push(PyObject* o) { items_.push_back(o); }
    void reserve(std::size_t n) { items_.reserve(std::min<std::size_t>(n, std::size_t{1} << 24)); }
    std::size_t size() const { return items_.size(); }
    // A numpy object array that takes over the references.
    py::array release() {
        py::array array = py::module_::import("numpy").attr("empty")(items_.size(), "dtype"_a = "O");
        auto** data = static_cast<PyObject**>(array.mutable_data());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            Py_XDECREF(data[i]);
            data[i] = items_[i];
        }
        items_.clear();
        return array;
    }

private:
    std::vector<PyObject*> items_;
};

template <typename T>
py::array_t<T> arrayOf(const std::vector<T>& values) {
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    if (!values.empty()) std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(T));
    return array;
}

void checkSignals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The records a request asks for (its shard of them) as columns: a list of (name, kind, data,
// categories) with kind "category" (data: the codes, int8/int16), "date" (data: int64
// nanoseconds since 1970) or "text" (data: an object array of str), and the first and last + 1
// record numbers. Drawn in blocks with the GIL released; Ctrl-C is seen between blocks.
py::tuple columns(const OptionList& options) {
    const gen::RunRequest request = requestOf(options);
    requireSeed(request);
    const gen::RunPlan plan = gen::planOf(request);
    const gen::Generator generator = generatorOf(request);
    std::vector<Column> columns = columnsOf(request);
    const std::uint64_t records = plan.to - plan.from;
    const std::uint64_t first = plan.first + plan.from;

    std::vector<std::vector<std::int16_t>> codes(columns.size());
    std::vector<std::vector<std::int64_t>> dates(columns.size());
    std::vector<std::vector<std::int64_t>> numbers(columns.size());
    std::string numberText;
    std::vector<ObjectVector> texts(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].kind == Column::Kind::text) texts[c].reserve(static_cast<std::size_t>(records));
    }
    // One block's free texts: the bytes and where each ends.
    std::vector<std::string> blockText(columns.size());
    std::vector<std::vector<std::uint32_t>> blockEnds(columns.size());
    constexpr std::uint64_t blockRecords = 1u << 15;
    constexpr std::int64_t nanosPerDay = 86'400'000'000'000;

    for (std::uint64_t done = 0; done < records;) {
        const std::uint64_t n = std::min(blockRecords, records - done);
        {
            py::gil_scoped_release unlocked;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                blockText[c].clear();
                blockEnds[c].clear();
            }
            for (std::uint64_t i = 0; i < n; ++i) {
                const gen::Record record = generator.record(first + done + i);
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const Column& column = columns[c];
                    switch (column.kind) {
                        case Column::Kind::category:
                            codes[c].push_back(static_cast<std::int16_t>(column.codeOfRow[static_cast<std::size_t>(drawOf(record, column.draw) - column.base)]));
                            break;
                        case Column::Kind::date:
                            dates[c].push_back(daysFromCivil(1900 + record.birthYear, record.birthMonth, record.birthDay) * nanosPerDay);
                            break;
                        case Column::Kind::number:
                            numberText.clear();
                            column.field->text(numberText, record);
                            numbers[c].push_back(std::stoll(numberText));
                            break;
                        case Column::Kind::text:
                            column.field->text(blockText[c], record);
                            blockEnds[c].push_back(static_cast<std::uint32_t>(blockText[c].size()));
                            break;
                    }
                }
            }
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].kind != Column::Kind::text) continue;
            const std::string_view block = blockText[c];
            const bool ascii = std::all_of(block.begin(), block.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
            std::uint32_t from = 0;
            for (std::uint32_t end : blockEnds[c]) {
                const std::string_view text = block.substr(from, end - from);
                PyObject* s = ascii ? PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127) : newText(text);
                if (!s) throw py::error_already_set();
                if (ascii) std::memcpy(PyUnicode_1BYTE_DATA(s), text.data(), text.size());
                texts[c].push(s);
                from = end;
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
                py::list categories;
                for (const std::string& text : column.categories) categories.append(py::reinterpret_steal<py::object>(newText(text)));
                py::object data;
                if (column.categories.size() <= 127) {
                    std::vector<std::int8_t> narrow(codes[c].begin(), codes[c].end());
                    data = arrayOf(narrow);
                } else {
                    data = arrayOf(codes[c]);
                }
                result.append(py::make_tuple(name, "category", data, categories));
                break;
            }
            case Column::Kind::date: result.append(py::make_tuple(name, "date", arrayOf(dates[c]), py::none())); break;
            case Column::Kind::number: result.append(py::make_tuple(name, "number", arrayOf(numbers[c]), py::none())); break;
            case Column::Kind::text: result.append(py::make_tuple(name, "text", texts[c].release(), py::none())); break;
        }
    }
    return py::make_tuple(result, first, first + records);
}

// The records of a request one dict at a time; the draws come in blocks made with the GIL
// released, and the table texts are made once.
class Records {
public:
    explicit Records(const OptionList& options)
        : request_(requestOf(options)), generator_((requireSeed(request_), generatorOf(request_))), columns_(columnsOf(request_)) {
        const gen::RunPlan plan = gen::planOf(request_);
        next_ = plan.first + plan.from;
        end_ = plan.first + plan.to;
        for (const Column& column : columns_) {
            names_.push_back(py::str(std::string(column.field->name)));
            std::vector<py::object> texts;
            for (const std::string& text : column.categories) texts.push_back(py::reinterpret_steal<py::object>(newText(text)));
            categoryTexts_.push_back(std::move(texts));
        }
    }

    py::dict next() {
        // The GIL is let go while a block is drawn: another thread must not step in meanwhile.
        if (drawing_) throw py::value_error("the records iterator is already running in another thread");
        if (at_ == draws_.size()) {
            if (next_ == end_) throw py::stop_iteration();
            drawing_ = true;
            const std::uint64_t n = std::min<std::uint64_t>(blockRecords, end_ - next_);
            draws_.resize(static_cast<std::size_t>(n));
            try {
                py::gil_scoped_release unlocked;
                for (std::size_t i = 0; i < draws_.size(); ++i) draws_[i] = generator_.record(next_ + i);
            } catch (...) {
                drawing_ = false;
                throw;
            }
            drawing_ = false;
            next_ += n;
            at_ = 0;
        }
        const gen::Record& record = draws_[at_++];
        py::dict row;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const Column& column = columns_[c];
            switch (column.kind) {
                case Column::Kind::category:
                    row[names_[c]] = categoryTexts_[c][static_cast<std::size_t>(column.codeOfRow[static_cast<std::size_t>(drawOf(record, column.draw) - column.base)])];
                    break;
                case Column::Kind::date: {
                    PyObject* date = PyDate_FromDate(1900 + record.birthYear, record.birthMonth, record.birthDay);
                    if (!date) throw py::error_already_set();
                    row[names_[c]] = py::reinterpret_steal<py::object>(date);
                    break;
                }
                case Column::Kind::number:
                    text_.clear();
                    column.field->text(text_, record);
                    row[names_[c]] = py::reinterpret_steal<py::object>(PyLong_FromString(text_.c_str(), nullptr, 10));
                    break;
                case Column::Kind::text:
                    text_.clear();
                    column.field->text(text_, record);
                    PyObject* s = newText(text_);
                    if (!s) throw py::error_already_set();
                    row[names_[c]] = py::reinterpret_steal<py::object>(s);
                    break;
            }
        }
        return row;
    }

    std::uint64_t remaining() const { return end_ - next_ + (draws_.size() - at_); }

private:
    static constexpr std::uint64_t blockRecords = 1024;
    gen::RunRequest request_;
    gen::Generator generator_;
    std::vector<Column> columns_;
    std::vector<py::str> names_;
    std::vector<std::vector<py::object>> categoryTexts_;
    std::vector<gen::Record> draws_;  // the block drawn
    std::size_t at_ = 0;
    bool drawing_ = false;
    std::uint64_t next_ = 0;
    std::uint64_t end_ = 0;
    std::string text_;
};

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

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1U, std::thread::hardware_concurrency());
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
std::uint64_t writeRun(const OptionList& options, const std::optional<std::string>& path, const py::object& file) {
    gen::RunRequest request = requestOf(options);
    requireSeed(request);
    const gen::FormatDescriptor& format = *gen::findFormat(request.format);
    if (format.needsFile && !path) throw py::value_error("--format " + request.format + " needs a path, not a file object");
    if (path) request.output = *path;
    const gen::RunPlan plan = gen::planOf(request);
    const std::uint64_t records = plan.to - plan.from;
    const unsigned threads = request.threads != 0 ? request.threads : usableCores();
    const auto workers = static_cast<unsigned>(std::min<std::uint64_t>(threads, std::max<std::uint64_t>(records / 4096, 1)));
    gen::WorkerPool* pool = workers > 1 ? poolOf(workers) : nullptr;

    std::unique_ptr<gen::Sink> sink;
    if (path) {
        py::gil_scoped_release unlocked;
        if (format.needsFile) sink = std::make_unique<gen::SqliteSink>(*path, gen::formatOptionsOf(request), request.replace);
        else sink = std::make_unique<gen::FileSink>(*path);
    }
    const py::object write = path ? py::object() : file.attr("write");
    try {
        gen::Run run(request, pool, false);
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
    const gen::RunRequest request = requestOf(options);
    return wideInt(gen::UniqueSpace(request.chosenFields()).size());
}

}  // namespace

PYBIND11_MODULE(_mimeon, m) {
    m.doc() = "The generator library behind the mimeon package; use mimeon, not this module.";
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, forgetPoolsInChild); });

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

    m.def("check", [](const OptionList& options) { requestOf(options); }, "options"_a,
          "Raises ValueError with the command line's message unless the options make a valid request.");
    m.def("distinct_records", &distinctRecords, "options"_a, "How many distinct records the chosen fields allow.");
    m.def("columns", &columns, "options"_a, "The records of a request as columns (see mimeon.people).");
    m.def("write", &writeRun, "options"_a, "path"_a, "file"_a, "Writes a run to a path or a binary file object.");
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
    m.def("field_names", [] {
        std::vector<std::string> names;
        // The fields of the card's data; those of the national data set alone are named as such.
        for (const auto& f : gen::fieldTable()) {
            if (!f.nationalOnly) names.emplace_back(f.name);
        }
        return names;
    });
    m.def("default_fields", [] {
        std::vector<std::string> names;
        for (gen::Field f : gen::defaultFields) names.emplace_back(gen::fieldName(f));
        return names;
    });
    py::class_<Records>(m, "Records", "The records of a request, one dict at a time.")
        .def(py::init<const OptionList&>(), "options"_a)
        .def("__iter__", [](Records& self) -> Records& { return self; }, py::return_value_policy::reference_internal)
        .def("__next__", &Records::next)
        .def("__length_hint__", &Records::remaining);
}
