// The data sets beside the card's tables in a build that offers the card's tables only (see
// generator/national.h): --data us and a folder are refused by validate() with one line, so no
// run, space or generator of theirs is ever made.

#include <stdexcept>

#include "generator/message_text.h"
#include "generator/national.h"
#include "generator/run.h"

namespace mimeon::generator {

namespace {

std::string refusal(const RunRequest& r) {
    if (r.data == "us") return "--data us: the national data set is not built into this program";
    return cat({"--data ", quoted(r.data), ": a data set's folder is read by the command line only"});
}

}  // namespace

std::string dataSetProblem(const RunRequest& r) { return refusal(r); }
std::string dataSetFilterProblem(const RunRequest& r) { return refusal(r); }
DistinctRecords dataSetDistinctRecords(const RunRequest& r) { throw RequestError(refusal(r)); }
Generator dataSetGenerator(const RunRequest& r) { throw RequestError(refusal(r)); }

// No generator of this build is national().
void Generator::nationalRecords(std::uint64_t, std::span<Record>, unsigned) const { throw std::logic_error("no national data set in this build"); }
Record Generator::nationalRecordAt(std::uint64_t) const { throw std::logic_error("no national data set in this build"); }

}  // namespace mimeon::generator
