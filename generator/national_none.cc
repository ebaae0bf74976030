// The data sets beside the card's tables in a build that offers the card's tables only (see
// generator/national.h): --data us and a folder are refused by bind() with one line, so no run,
// space or generator of theirs is ever made.

#include <stdexcept>

#include "generator/message_text.h"
#include "generator/national.h"

namespace mimeon::generator {

FoundDataSet findStandardDataSet(std::string_view name) {
    FoundDataSet found;
    if (name == "card") found.set = DataSet{};
    else if (name == "us") found.problem = {"data", "--data us: the national data set is not built into this program"};
    else found.problem = {"data", cat({"--data ", quoted(name), ": a data set's folder is read by the command line only"})};
    return found;
}

std::optional<DataSet> builtInNationalDataSet() { return std::nullopt; }

Problem peopleFilterProblem(const DataSet&, std::string_view, const dataset::DrawOptions&) {
    throw std::logic_error("no national data set in this build");
}
bool namesJoinAmbiguously(const DataSet&) { throw std::logic_error("no national data set in this build"); }
std::shared_ptr<const NationalSpace> peopleSpace(std::span<const Field>, const DataSet&, const dataset::DrawOptions&) {
    throw std::logic_error("no national data set in this build");
}
Generator peopleGenerator(std::uint64_t, const DataSet&, const dataset::DrawOptions&, std::shared_ptr<const NationalSpace>) {
    throw std::logic_error("no national data set in this build");
}

// No generator of this build is national().
void Generator::nationalRecords(std::uint64_t, std::span<Record>, unsigned) const {
    throw std::logic_error("no national data set in this build");
}
Record Generator::nationalRecordAt(std::uint64_t) const { throw std::logic_error("no national data set in this build"); }

}  // namespace mimeon::generator
