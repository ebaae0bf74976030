#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/user_data.h"
#include "generator/request.h"
#include "generator/run.h"

namespace mimeon::server {

// The data sets a client may name with data=: the built-in card and us, and the folders the
// operator named when starting the server (--data NAME=DIR), each read whole then and held in
// memory. A client's data= is only ever looked up among these names, never taken as a path: the
// server opens no file for a request.
//
// This is the one place where data=NAME becomes what a run draws from: it checks a request as
// validate() does and makes its run, for a folder's set from the copy in memory.
struct NamedFolder {
    std::string name;
    std::string folder;
};

class DataSets {
public:
    // Reads each folder whole; throws dataset::UserDataError with its message.
    explicit DataSets(const std::vector<NamedFolder>& folders);

    // Whether a client may ask for `name`.
    bool has(std::string_view name) const;
    // The one message for every other name, whether or not a file or folder of that name exists.
    std::string unknown() const;
    std::size_t folders() const { return folders_.size(); }

    // What is wrong with a request whose data set has() takes, as validate() says it; empty if
    // nothing.
    std::string problem(const generator::RunRequest& request) const;
    // --stats of a request problem() takes.
    std::string statsText(const generator::RunRequest& request) const;
    // The run of a request problem() takes, with its seed set.
    std::unique_ptr<generator::Run> run(const generator::RunRequest& request, generator::WorkerPool* pool) const;

private:
    const dataset::UserDataSet* folderOf(const generator::RunRequest& request) const;
    std::map<std::string, std::shared_ptr<const dataset::UserDataSet>, std::less<>> folders_;
};

// "NAME=DIR" as --data takes it: NAME of letters, digits, '-' and '_', neither card nor us; the
// one-line message of what is wrong, or an empty text.
std::string parseNamedFolder(std::string_view text, NamedFolder& into);

}  // namespace mimeon::server
