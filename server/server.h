#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/data_sets.h"

namespace mimeon::server {

struct ServerOptions {
    std::string listen = "127.0.0.1:8080";  // ADDR:PORT, [IPv6]:PORT; port 0: any free port
    std::vector<std::string> hosts;          // the names a Host header may give besides an address
    unsigned threads = 1;                    // the threads that serve connections, and that draw records
    std::optional<std::string> cors;         // the origin answered in Access-Control-Allow-Origin ("*" allowed)
    std::optional<std::string> page;         // the page's folder; none: no page is served
    std::vector<NamedFolder> data;           // the data sets a client may name besides card and us
    unsigned timeoutSeconds = 10;            // a connection idle this long between requests is closed
    unsigned headerSeconds = 10;             // a request's line and headers must all come within this
    unsigned minRate = 1024;                 // bytes a second a slow reader must take, over each block
    unsigned maxConnections = 1024;          // open at once, in all
    unsigned maxPerClient = 128;             // open at once from one address
    // One line a request (the client, method, path and query, status, bytes, time), from the
    // serving threads; none: nothing is said.
    std::function<void(std::string_view line)> log;
    // Where the seeds come from of requests that give none (the host's random source).
    std::function<std::uint64_t()> drawSeed;
};

// What stops a server from starting: the one-line message.
class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The HTTP server: the page's files, GET /api/ and GET /v1/people, on Boost.Beast over Asio, on
// `threads` threads. It listens once made; it never touches signals or the process: the host
// decides when to reload and when to stop.
class Server {
public:
    explicit Server(const ServerOptions& options);  // throws ServerError
    ~Server();                                      // stop()
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Where it listens: "127.0.0.1:8080", "[::1]:8080", the port found when 0 was asked.
    std::string address() const;

    // Reads the page's folder and the data sets' folders again; connections and responses in
    // flight go on, each request after it gets the new ones. On a failure the old ones stay.
    // The one-line message of what was read, or of what is wrong (then `ok` is false).
    std::string reload(bool& ok);

    // Accepts no more connections; those open go on.
    void stopAccepting();
    // Waits until no request is in progress or `limit` has passed; whether none is.
    bool waitIdle(std::chrono::milliseconds limit);
    // Closes every connection, responses in flight included (their runs cancelled), and ends the
    // threads.
    void stop();

    struct Impl;  // the library's own

private:
    std::unique_ptr<Impl> impl_;
};

// "ADDR:PORT" as --listen takes it, or the one-line message of what is wrong.
struct ListenAddress {
    std::string host;  // numeric, without brackets
    std::uint16_t port = 0;
    bool ipv6 = false;
};
std::optional<ListenAddress> parseListen(std::string_view text);

}  // namespace mimeon::server
