#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mimeon::server {

struct PageFile {
    std::string body;
    std::string_view mediaType;
    std::string etag;  // quoted, as the header carries it
    // The body compressed when the page is read, where that makes it smaller: served to clients
    // that accept them (Content-Encoding), each with a tag of its own.
    std::optional<std::string> gzip;
    std::optional<std::string> brotli;
};

// The page's folder, read whole when the server starts: the regular files under it, by their
// path relative to it ("index.html", "sub/x.js"). Symbolic links, other special files and names
// beginning with a dot are left out, so that no request can reach a file elsewhere whatever
// its path says: a request is only ever looked up among these names.
class PageFolder {
public:
    // The files under `folder`; std::nullopt with `why` set if it cannot be read.
    static std::optional<PageFolder> load(const std::string& folder, std::string& why);

    // The file of a request's path ("/" is index.html), or nullptr.
    const PageFile* find(std::string_view path) const;
    std::size_t size() const { return files_.size(); }

private:
    std::map<std::string, PageFile, std::less<>> files_;
};

}  // namespace mimeon::server
