#pragma once

#include <string>

#include "generator/generator.h"
#include "generator/request.h"

// The generator's way to the data sets beside the card's tables: the national one built into the
// library (dataset/us_data.h) and one read from a folder (dataset/user_data.h). national.cc has
// them. Builds that offer the card's tables only link national_none.cc in its place, which
// refuses --data us and a folder with one line, as validate() gives every refusal, and brings in
// nothing of the data sets: the npm package's first module, which every page and program loads
// (its second, loaded for --data us alone, links national.cc; there are no folders to read).

namespace mimeon::generator {

// Whether --data names a folder (neither card nor us).
inline bool isFolderData(const RunRequest& request) { return request.data != "card" && request.data != "us"; }

// What is wrong with the data set that a request other than the card's names and with the
// fields it asks of it, as validate() checks it before the format's options; empty if nothing.
std::string dataSetProblem(const RunRequest& request);
// What is wrong with its filters for that data set (a sex, an age window or a state that leaves
// nobody to draw), as validate() checks them last; empty if nothing.
std::string dataSetFilterProblem(const RunRequest& request);
// The distinct records of the chosen fields among that data set's people.
DistinctRecords dataSetDistinctRecords(const RunRequest& request);
// The generator of such a request once validate() takes it.
Generator dataSetGenerator(const RunRequest& request);

}  // namespace mimeon::generator
