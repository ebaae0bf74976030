/*
 * Keeps the list of data set names a request may use, and splits the operator's NAME=DIR text into
 * its two parts. The constructor loads the folders, and find passes a name on to the loaded sets
 * only if it is in the list; any other gets the message of unknown.
 */
#include "server/data_sets.h"

#include <algorithm>

#include "generator/message_text.h"

namespace mimeon::server {

namespace {

using generator::cat;
using generator::quoted;

}  // namespace

DataSets::DataSets(const std::vector<NamedFolder>& folders) : names_{"card", "us"} {
    for (const NamedFolder& f : folders) {
        sets_.add(f.name, generator::readFolderDataSet(f.folder));
        if (!has(f.name)) names_.push_back(f.name);
    }
    // The two built-in names stay in front, and folders() counts on there being exactly two.
    std::sort(names_.begin() + 2, names_.end());
}

bool DataSets::has(std::string_view name) const { return std::find(names_.begin(), names_.end(), name) != names_.end(); }

std::string DataSets::unknown() const {
    std::string names;
    for (const std::string& name : names_) names.append(names.empty() ? "" : ", ").append(name);
    return cat({"--data: not a data set of this server's (", names, ")"});
}

generator::FoundDataSet DataSets::find(std::string_view name) const {
    if (has(name)) return sets_.find(name);
    generator::FoundDataSet unknownName;
    unknownName.problem = {"data", unknown()};
    return unknownName;
}

std::string parseNamedFolder(std::string_view text, NamedFolder& into) {
    // The first equals sign splits the text, so a=b=c names the folder b=c.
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
    // Written only once every check has passed; a refused text leaves into as it was.
    into = {std::string(name), std::string(text.substr(equals + 1))};
    return {};
}

}  // namespace mimeon::server
