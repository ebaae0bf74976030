#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "generator/bind.h"
#include "generator/generator.h"
#include "generator/request.h"

// The generator's way to the data sets beside the card's tables: the national one built into the
// library (dataset/us_data.h) and one read from a folder (dataset/user_data.h). national.cc has
// them. Builds that offer the card's tables only link national_none.cc in its place, which
// refuses --data us and a folder with one line, as bind() gives every refusal, and brings in
// nothing of the data sets: the npm package's first module, which every page and program loads
// (its second, loaded for --data us alone, links national.cc; there are no folders to read).

namespace mimeon::generator {

// The standard data sets (standardDataSources()): card, us, or a folder's path.
FoundDataSet findStandardDataSet(std::string_view name);
// The national data set where the build has it built in.
std::optional<DataSet> builtInNationalDataSet();
// What is wrong with a data set's filters (a sex, an age window or a state that leaves nobody
// to draw), as bind() checks them last; empty if nothing.
// `name`: the data set's, as --data names it.
Problem peopleFilterProblem(const DataSet& set, std::string_view name, const dataset::DrawOptions& options);
// Whether two pairs of a data set's first names and surnames join into one full_name ("Mary Ann"
// "Lee" and "Mary" "Ann Lee"): then full_name cannot be made unique.
bool namesJoinAmbiguously(const DataSet& set);
// The distinct people of the chosen fields among a data set's.
std::shared_ptr<const NationalSpace> peopleSpace(std::span<const Field> fields, const DataSet& set,
                                                 const dataset::DrawOptions& options);
// The generator of a data set's people; with a space (--unique), its distinct people.
Generator peopleGenerator(std::uint64_t seed, const DataSet& set, const dataset::DrawOptions& options,
                          std::shared_ptr<const NationalSpace> space);

}  // namespace mimeon::generator
