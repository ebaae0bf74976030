// A folder's data set in a build that reads no files (the npm package's module), in place of
// user_data.cc: every name is taken for a folder, which loadUserDataSet() then refuses with one
// line, and a data set made from texts is refused alike.

#include "dataset/user_data.h"

namespace mimeon::dataset {

namespace {
[[noreturn]] void refuse() { throw UserDataError("a data set's folder is read by the command line only"); }
}  // namespace

bool isFolder(const std::string&) { return true; }

std::shared_ptr<const UserDataSet> loadUserDataSet(const std::string&, CivilDate) { refuse(); }

std::shared_ptr<const UserDataSet> buildUserDataSet(const UserDataTexts&, CivilDate) { refuse(); }

}  // namespace mimeon::dataset
