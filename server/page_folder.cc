/*
 * Reads a folder of web files into memory and answers lookups from there. load walks the tree, and
 * for each file it keeps works out a media type, a tag and, where worthwhile, compressed copies;
 * find then needs only the map. A failure in the walk or in opening a file gives up the whole
 * load, never a partial page.
 */
#include "server/page_folder.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "generator/message_text.h"
#include "server/compression.h"
#include "server/text.h"

namespace mimeon::server {

namespace {

namespace fs = std::filesystem;

// The match is exact and case-sensitive, on the last extension only: app.min.js is .js, while
// INDEX.HTML falls through to the general binary type.
std::string_view mediaTypeOf(const fs::path& path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".woff2", "font/woff2"},
        {".map", "application/json"},
    }};
    const std::string extension = path.extension().string();
    for (const auto& [ext, type] : types) {
        if (ext == extension) return type;
    }
    return "application/octet-stream";
}

std::string etagOf(std::string_view body) {
    // A change of the file changes its tag.
    return generator::cat({"\"", hex16(fnv1a64(body)), "-", std::to_string(body.size()), "\""});
}

}  // namespace

std::optional<PageFolder> PageFolder::load(const std::string& folder, std::string& why) {
    using generator::cat;
    using generator::quoted;
    PageFolder page;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        why = cat({"the page folder ", generator::quoted(folder), " is not a folder"});
        return std::nullopt;
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (name.starts_with(".")) {
            // Skipping the entry alone would still walk into a hidden folder, and its files, whose
            // own names may have no dot, would be kept.
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        // The entry itself, not what a link points to.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        std::ifstream in(path, std::ios::binary);
        std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that cannot be opened leaves the stream failed without reaching its end.
        if (!in && !in.eof()) {
            why = cat({"cannot read ", generator::quoted(path.string())});
            return std::nullopt;
        }
        // The generic form has forward slashes, as request paths do, so find can compare the two
        // directly.
        std::string relative = fs::relative(path, folder, error).generic_string();
        if (error) break;
        PageFile file{std::move(body), mediaTypeOf(path), {}, {}, {}};
        // Taken from file.body, as body itself has been moved from by now.
        file.etag = etagOf(file.body);
        // Images and fonts are compressed formats of their own already.
        if (!file.mediaType.starts_with("image/png") && !file.mediaType.starts_with("font/")) {
            file.gzip = gzipped(file.body);
            file.brotli = brotlied(file.body);
        }
        page.files_.emplace(std::move(relative), std::move(file));
    }
    // Reached with an error when the walk could not start or advance, or a relative path could not
    // be made.
    if (error) {
        why = cat({"cannot read the page folder ", generator::quoted(folder), ": ", error.message()});
        return std::nullopt;
    }
    return page;
}

// The path is compared as given, with no decoding or tidying: /sub/x.js finds sub/x.js, but /sub/
// finds nothing, as only the root stands for an index.html. The pointer is into the map, so it is
// good only while this PageFolder lives.
const PageFile* PageFolder::find(std::string_view path) const {
    if (!path.starts_with("/")) return nullptr;
    path.remove_prefix(1);
    if (path.empty()) path = "index.html";
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace mimeon::server
