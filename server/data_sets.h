#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/bind.h"

namespace mimeon::server {

// The data sets a client may name with data=: the built-in card and us, and the folders the
// operator named when starting the server (--data NAME=DIR), each read whole then and held in
// memory. A client's data= is only ever looked up among these names, never taken as a path: the
// server opens no file for a request. Requests are bound (generator/bind.h) against these.
struct NamedFolder {
    std::string name;
    std::string folder;
};

class DataSets final : public generator::DataSources {
public:
    // Reads each folder whole; throws dataset::UserDataError with its message.
    explicit DataSets(const std::vector<NamedFolder>& folders);

    // Whether a client may ask for `name`.
    bool has(std::string_view name) const;
    // The one message for every other name, whether or not a file or folder of that name exists.
    std::string unknown() const;
    std::size_t folders() const { return names_.size() - 2; }

    generator::FoundDataSet find(std::string_view name) const override;

private:
    generator::NamedDataSources sets_;
    std::vector<std::string> names_;  // card, us and the operator's, as unknown() lists them
};

// "NAME=DIR" as --data takes it: NAME of letters, digits, '-' and '_', neither card nor us; the
// one-line message of what is wrong, or an empty text.
std::string parseNamedFolder(std::string_view text, NamedFolder& into);

}  // namespace mimeon::server
