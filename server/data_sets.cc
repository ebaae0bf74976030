#include "server/data_sets.h"

#include <stdexcept>

#include "generator/fields.h"
#include "generator/format.h"
#include "generator/message_text.h"
#include "generator/national_space.h"
#include "generator/unique_space.h"

namespace mimeon::server {

namespace {

using generator::cat;
using generator::quoted;

// The date a folder's data set counts ages from without --as-of, as for the command line's.
constexpr dataset::CivilDate folderReferenceDate{2025, 1, 1};

}  // namespace

DataSets::DataSets(const std::vector<NamedFolder>& folders) {
    for (const NamedFolder& f : folders) {
        auto set = dataset::loadUserDataSet(f.folder, folderReferenceDate);
        folders_.insert_or_assign(f.name, std::move(set));
    }
}

bool DataSets::has(std::string_view name) const { return name == "card" || name == "us" || folders_.contains(name); }

std::string DataSets::unknown() const {
    std::string names = "card, us";
    for (const auto& [name, set] : folders_) names.append(", ").append(name);
    return cat({"--data: not a data set of this server's (", names, ")"});
}

const dataset::UserDataSet* DataSets::folderOf(const generator::RunRequest& request) const {
    const auto it = folders_.find(request.data);
    return it == folders_.end() ? nullptr : it->second.get();
}

std::string DataSets::problem(const generator::RunRequest& r) const {
    if (!has(r.data)) return unknown();
    const dataset::UserDataSet* set = folderOf(r);
    if (!set) return generator::validate(r);
    // A folder's set: what validate() checks of a folder named on the command line, against the
    // copy in memory. The options that are not the data set's own are checked as for us, with
    // the data set's filters and distinct records left to the set itself.
    if (r.format == "card") return cat({"--format card shows the card's tables only, not --data ", r.data});
    if (r.asOf && r.asOf->year < 1000) return cat({"--as-of: with --data ", r.data, ", a date of the years 1000 to 9999"});
    for (generator::Field f : r.chosenFields()) {
        if (generator::describe(f).nationalOnly && f != generator::Field::sex) {
            return cat({"--fields: the data set ", r.data, " does not record ", generator::fieldName(f)});
        }
    }
    generator::RunRequest others = r;
    others.data = "us";
    others.unique = false;
    others.states.clear();
    others.sex.reset();
    others.minAge.reset();
    others.maxAge.reset();
    if (std::string problem = generator::validate(others); !problem.empty()) return problem;
    const dataset::DrawOptions options = generator::nationalOptionsOf(r);
    try {
        set->data->prepare(options);
    } catch (const std::invalid_argument& problem) {
        return cat({r.sex && std::string_view(problem.what()).find("sex") != std::string_view::npos ? "--sex: "
                    : r.minAge || r.maxAge                                                         ? "--min-age/--max-age: "
                                                                                                   : "--state: ",
                    problem.what()});
    }
    if (r.unique && r.count > 0) {
        const generator::NationalSpace space(r.chosenFields(), *set->data, options);
        if (generator::wideSum(r.start, r.count) > space.size()) {
            return cat({"--unique: records ", std::to_string(r.start), " to ",
                        generator::decimalText(generator::wideSum(r.start, r.count - 1)), " ask for more than the ",
                        space.sizeText(), " distinct records of the fields ", generator::fieldList(r.chosenFields())});
        }
    }
    return {};
}

std::string DataSets::statsText(const generator::RunRequest& r) const {
    const dataset::UserDataSet* set = folderOf(r);
    if (!set) return generator::statsText(r);
    const generator::NationalSpace space(r.chosenFields(), *set->data, generator::nationalOptionsOf(r));
    return cat({"fields: ", generator::fieldList(r.chosenFields()), "\ndistinct_records: ", space.sizeText(), "\n"});
}

std::unique_ptr<generator::Run> DataSets::run(const generator::RunRequest& r, generator::WorkerPool* pool) const {
    const auto it = folders_.find(r.data);
    if (it == folders_.end()) return std::make_unique<generator::Run>(r, pool);
    const dataset::DrawOptions options = generator::nationalOptionsOf(r);
    auto format = generator::findFormat(r.format)->make(generator::formatOptionsOf(r));
    generator::Generator generator = r.unique ? generator::Generator(*r.seed, options, it->second, r.chosenFields())
                                              : generator::Generator(*r.seed, options, it->second);
    return std::make_unique<generator::Run>(std::move(format), std::move(generator), generator::planOf(r), pool);
}

std::string parseNamedFolder(std::string_view text, NamedFolder& into) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const auto fail = [&] {
        return cat({"--data: ", quoted(text), " is not NAME=DIR (NAME of letters, digits, - and _, neither card nor us)"});
    };
    if (equals == std::string_view::npos || name.empty() || equals + 1 == text.size() || name == "card" || name == "us") return fail();
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return fail();
    }
    into = {std::string(name), std::string(text.substr(equals + 1))};
    return {};
}

}  // namespace mimeon::server
