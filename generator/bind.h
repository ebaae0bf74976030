#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/us_data.h"
#include "dataset/user_data.h"
#include "generator/filters.h"
#include "generator/format.h"
#include "generator/generator.h"
#include "generator/national_space.h"
#include "generator/plan.h"
#include "generator/problem.h"
#include "generator/request.h"
#include "generator/unique_space.h"

// Binding: a request checked and made ready to run in one step. Everything a run needs is built
// here once (the data set read, the filters, the distinct space, the format's options, the plan,
// the generator of the seed), or the first thing wrong is told, naming the option it is about.
// Every host (the command line, the Python module, the npm package, the server) binds, then
// runs what it bound with what only it knows (generator/run.h: RunHost); none checks anything
// itself.

namespace mimeon::generator {

// A data set a run draws its people from, read whole: the card's tables, the national data set
// built into the program, or a folder's (dataset/user_data.h). Cheap to copy: the tables are
// shared.
struct DataSet {
    enum class Kind : std::uint8_t { card, national, folder };
    Kind kind = Kind::card;
    const dataset::UsData* people = nullptr;             // national and folder: their tables
    std::shared_ptr<const dataset::UserDataSet> folder;  // folder: what holds `people`
    CivilDate referenceDate = cardReferenceDate;         // ages count from it without --as-of
};

// The date a folder's data set counts ages from without --as-of.
inline constexpr CivilDate folderReferenceDate{2025, 1, 1};

// What a data set's name resolves to: the data set, or why not. A name that names no data set
// is told with the request's first checks ("--data: 'x' is not card, us or a folder"); one that
// names a data set that cannot be read (`named`) after the checks of the request's other
// options, with its filters, so that a request's first fault is told whatever its data set.
struct FoundDataSet {
    std::optional<DataSet> set;
    Problem problem;     // when no set; its option "data"
    bool named = false;  // the name names a data set, unreadable
};

// Where a host's data sets come from, by the name --data (or a parameter data=) gives. bind()
// asks for the request's data set once and reads nothing else; a host holding data sets read
// already (the server, which reads the folders its operator names at start) hands them out
// here, so that a request reads no file at all.
class DataSources {
public:
    virtual ~DataSources() = default;
    virtual FoundDataSet find(std::string_view name) const = 0;
};

// card, us (where the program has it built in) and any other name as a folder's path, read when
// named: the command line's and the Python module's data sets. (A build for the card's tables
// only knows card.)
const DataSources& standardDataSources();

// The data sets of names fixed in advance: card, us where built in, and the data sets added;
// every other name is refused with one and the same message, whatever it names on the disk.
// For a host that must not read a path a request names (the server): it adds its data sets
// (readFolderDataSet()) before the first find(), which many threads may then call at once:
//
//     NamedDataSources sources;
//     sources.add("people", readFolderDataSet("/srv/people"));  // read whole, once, at start
//     bind(request, sources);  // data=people draws from it; data=/srv/people is refused
class NamedDataSources final : public DataSources {
public:
    NamedDataSources();
    // Adds (or replaces) the data set `name`.
    void add(std::string name, DataSet set);
    FoundDataSet find(std::string_view name) const override;

private:
    std::map<std::string, DataSet, std::less<>> sets_;
};

// A folder's data set as a DataSet, read whole now (dataset::loadUserDataSet); throws
// dataset::UserDataError with the one-line message of what is wrong.
DataSet readFolderDataSet(const std::string& folder);
// The national data set built into the program; throws dataset::BlobError when it is not.
DataSet nationalDataSet();

struct Bound;

// Where a run's bytes go, as far as the format cares: a terminal shows --color=auto's colours.
enum class Destination : std::uint8_t { stream, terminal };

// A request that binds: immutable, shared by the runs made of it (and by threads at once).
class BoundRun {
public:
    const RunRequest& request() const { return request_; }
    const FormatDescriptor& format() const { return *format_; }
    // Which records, which begin and end bytes (planOf()).
    const RunPlan& plan() const { return plan_; }
    std::uint64_t records() const { return plan_.to - plan_.from; }
    const DataSet& dataSet() const { return set_; }
    // A data set's people (national or a folder's), not the card's tables.
    bool drawsPeople() const { return set_.kind != DataSet::Kind::card; }
    // What the draw is narrowed to: the card's filters, or a data set's options.
    const Filters& filters() const { return generator_ ? generator_->filters() : filters_; }
    const dataset::DrawOptions& drawOptions() const { return drawOptions_; }
    // The format's options for output to `destination` (a terminal: --color=auto colours).
    FormatOptions formatOptions(Destination destination) const;
    std::shared_ptr<const Format> makeFormat(Destination destination) const;
    // How many distinct records the chosen fields allow, as --stats prints it and --unique walks
    // them (worked out when bound, with --unique or --stats, else when first asked).
    DistinctRecords distinctRecords() const;
    // What --stats prints: "fields: first_name,city\ndistinct_records: 679\n".
    std::string statsText() const;
    // The generator of the request's seed; null when the request has none (a check, --stats).
    const Generator* generator() const { return generator_ ? &*generator_ : nullptr; }

private:
    friend struct Binder;
    friend Bound bind(const RunRequest& request, const DataSources& sources);
    explicit BoundRun(const RunRequest& request) : request_(request) {}

    RunRequest request_;
    const FormatDescriptor* format_ = nullptr;
    RunPlan plan_;
    DataSet set_;
    Filters filters_;  // until the generator takes them
    dataset::DrawOptions drawOptions_;
    std::optional<DistinctRecords> distinct_;           // with --unique or --stats
    std::optional<UniqueSpace> cardSpace_;              // the card's, with --unique until the generator takes it
    std::shared_ptr<const NationalSpace> peopleSpace_;  // a data set's, with --unique
    std::optional<Generator> generator_;
};

// A bound run, or the problem of the request.
struct Bound {
    std::shared_ptr<const BoundRun> run;  // null when there is a problem
    Problem problem;
};

// Checks `request` and builds what its run needs: the format and the options that go with it,
// the records asked for (start + count, shards, threads), the data set (from `sources`, once)
// and the fields it records, the filters it can meet, the unique limit. The first thing wrong is
// the problem; otherwise the bound run, with its generator if the request has a seed.
Bound bind(const RunRequest& request, const DataSources& sources = standardDataSources());

}  // namespace mimeon::generator
