#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "generator/format.h"
#include "generator/message_text.h"
#include "generator/run.h"
#include "server/api.h"
#include "server/microhttpd_library.h"
#include "server/page_folder.h"
#include "server/people.h"
#include "server/query.h"

namespace mimeon::server {

namespace {

using generator::cat;
using generator::quoted;
using Clock = std::chrono::steady_clock;

// A request line and its headers must fit in this, the buffer each connection reads into: a
// longer one is answered 414 or 431 and closed.
constexpr std::size_t connectionMemory = 16u << 10;
// The block of a streamed response handed to the kernel at once.
constexpr std::size_t streamBlock = 256u << 10;
// Outputs longer than this many records draw on the shared pool, which holds up to a few MB for
// each; at most `largeStreams` of them run at once, and more are answered 503.
constexpr std::uint64_t largeRecords = 1u << 16;
constexpr unsigned largeStreams = 8;

// The policy of the page: its own scripts and WebAssembly, its inline style, the files it makes
// (blob: addresses), nothing from elsewhere, never framed.
constexpr const char* pagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; connect-src 'self' blob:; "
    "img-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// A request from its first line to its end, made by the URI callback.
struct Exchange {
    std::string uri;  // as the client sent it, before decoding
    std::string method;
    Clock::time_point began = Clock::now();
    unsigned status = 0;
    std::uint64_t bytes = 0;
    bool headersSeen = false;
};

}  // namespace

struct Server::Impl {
    ServerOptions options;
    std::optional<PageFolder> page;
    int listenFd = -1;
    std::string address;
    MHD_Daemon* daemon = nullptr;
    std::optional<generator::WorkerPool> pool;
    std::atomic<unsigned> inFlight{0};
    std::atomic<unsigned> large{0};
    bool accepting = true;

    ~Impl() { stop(); }
    void stop() {
        if (daemon) MHD_stop_daemon(daemon);
        daemon = nullptr;
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
    }

    MHD_Result answer(MHD_Connection* connection, std::string_view url, std::string_view method, Exchange& exchange);
    MHD_Result queue(MHD_Connection* connection, Exchange& exchange, const Reply& reply, bool api);
    MHD_Result stream(MHD_Connection* connection, Exchange& exchange, std::shared_ptr<const generator::BoundRun> bound);
    void common(MHD_Response* response, bool api) const;
    void say(std::string_view line) const {
        if (options.log) options.log(line);
    }
};

namespace {

// A /v1/people response: the run is made when the library first asks for bytes (never for HEAD).
struct Stream {
    Server::Impl* server;
    std::shared_ptr<const generator::BoundRun> bound;
    Exchange* exchange;
    bool large;
    std::unique_ptr<generator::Run> run;
    std::string_view pending;

    ~Stream() {
        if (large) server->large.fetch_sub(1);
    }
};

ssize_t readStream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
    auto& s = *static_cast<Stream*>(cls);
    try {
        if (!s.run) s.run = std::make_unique<generator::Run>(s.bound, generator::RunHost{s.server->pool ? &*s.server->pool : nullptr});
        std::size_t n = 0;
        while (n < max) {
            if (s.pending.empty()) {
                const auto bytes = s.run->next();
                if (!bytes) break;
                s.pending = *bytes;
                continue;
            }
            const std::size_t take = std::min(max - n, s.pending.size());
            std::memcpy(buffer + n, s.pending.data(), take);
            s.pending.remove_prefix(take);
            n += take;
        }
        if (s.exchange) s.exchange->bytes += n;
        return n == 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(n);
    } catch (const std::exception& failure) {
        s.server->say(cat({"mimeon: a stream failed: ", failure.what()}));
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

void freeStream(void* cls) { delete static_cast<Stream*>(cls); }

MHD_Result collect(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<Query*>(cls)->push_back({key ? key : "", value ? std::optional<std::string>(value) : std::nullopt});
    return MHD_YES;
}

std::size_t unescapeCallback(void*, MHD_Connection*, char* s) { return unescape(s); }

void* began(void* cls, const char* uri, MHD_Connection*) {
    static_cast<Server::Impl*>(cls)->inFlight.fetch_add(1);
    return new Exchange{uri ? uri : "", {}, Clock::now(), 0, 0, false};
}

std::string clientOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "-";
    char text[INET6_ADDRSTRLEN] = "-";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

void ended(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code) {
    auto* server = static_cast<Server::Impl*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    *context = nullptr;
    if (!exchange) return;
    if (server->options.log) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - exchange->began).count();
        std::string line = cat({clientOf(connection), " ", exchange->method.empty() ? "-" : exchange->method, " ",
                                generator::quoted(exchange->uri), " ",
                                exchange->status ? std::to_string(exchange->status) : std::string("-"), " ",
                                std::to_string(exchange->bytes), " ", std::to_string(micros / 1000), ".",
                                std::to_string(micros / 100 % 10), "ms"});
        if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK) line += " (cut short)";
        server->say(line);
    }
    delete exchange;
    server->inFlight.fetch_sub(1);
}

void libraryMessage(void* cls, const char* format, va_list arguments) {
    auto* server = static_cast<Server::Impl*>(cls);
    if (!server->options.log) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = cat({"libmicrohttpd: ", text});
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    server->say(line);
}

MHD_Result handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char*, std::size_t* uploadSize, void** context) {
    auto* server = static_cast<Server::Impl*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (!exchange) return MHD_NO;
    if (exchange->status != 0) {
        *uploadSize = 0;  // a body after the answer is queued: dropped
        return MHD_YES;
    }
    const std::string_view verb = method ? method : "";
    // GET and HEAD without a body are answered once the request is all read, which keeps the
    // connection open for the next; anything else at once, and the library closes the connection
    // rather than read a body no one wants.
    const bool bodiless = !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) &&
                          !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if ((verb == "GET" || verb == "HEAD") && bodiless && !exchange->headersSeen) {
        exchange->headersSeen = true;
        return MHD_YES;
    }
    exchange->method = generator::quoted(method ? method : "").substr(1);
    exchange->method.pop_back();
    return server->answer(connection, url ? url : "", method ? method : "", *exchange);
}

}  // namespace

void Server::Impl::common(MHD_Response* response, bool api) const {
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (api) MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (options.cors) {
        MHD_add_response_header(response, "Access-Control-Allow-Origin", options.cors->c_str());
        if (*options.cors != "*") MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Origin");
    }
}

MHD_Result Server::Impl::queue(MHD_Connection* connection, Exchange& exchange, const Reply& reply, bool api) {
    MHD_Response* response =
        MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    if (!reply.mediaType.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.mediaType.c_str());
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    common(response, api);
    exchange.status = reply.status;
    exchange.bytes = reply.body.size();
    const MHD_Result result = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result Server::Impl::stream(MHD_Connection* connection, Exchange& exchange, std::shared_ptr<const generator::BoundRun> bound) {
    const generator::FormatDescriptor& format = bound->format();
    const bool isLarge = bound->records() > largeRecords;
    if (isLarge && large.fetch_add(1) >= largeStreams) {
        large.fetch_sub(1);
        Reply busy = failure(503, cat({"the server is writing ", std::to_string(largeStreams),
                                       " long outputs already; try again shortly"}));
        busy.headers.emplace_back(MHD_HTTP_HEADER_RETRY_AFTER, "1");
        return queue(connection, exchange, busy, true);
    }
    auto* state = new Stream{this, std::move(bound), &exchange, isLarge, nullptr, {}};
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, streamBlock, readStream, state, freeStream);
    if (!response) {
        delete state;
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(format.mediaType).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                            cat({"inline; filename=\"people.", format.extension, "\""}).c_str());
    common(response, true);
    exchange.status = MHD_HTTP_OK;
    const MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result Server::Impl::answer(MHD_Connection* connection, std::string_view url, std::string_view method,
                                Exchange& exchange) {
    const bool api = url == "/api/" || url == "/api" || url == "/v1/people";
    if (method == "OPTIONS" && options.cors) {
        Reply reply{204, "", "", {{"Access-Control-Allow-Methods", "GET, HEAD"}, {"Access-Control-Max-Age", "600"}}};
        return queue(connection, exchange, reply, api);
    }
    if (method != "GET" && method != "HEAD") {
        Reply reply = failure(405, cat({"the method ", generator::quoted(method), " is not served: GET and HEAD are"}));
        reply.headers.emplace_back(MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        return queue(connection, exchange, reply, api);
    }
    Query query;
    if (api) MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect, &query);
    try {
        if (url == "/api/" || url == "/api") return queue(connection, exchange, apiReply(query, options.drawSeed()), true);
        if (url == "/v1/people") {
            PeopleRequest people = peopleRequest(query, options.drawSeed);
            if (!people.error.empty()) return queue(connection, exchange, badParameter(people.parameter, people.error), true);
            if (people.request.stats) {
                return queue(connection, exchange, {200, "text/plain; charset=utf-8", people.bound->statsText(), {}}, true);
            }
            return stream(connection, exchange, std::move(people.bound));
        }
    } catch (const std::exception& error) {
        return queue(connection, exchange, failure(500, error.what()), true);
    }
    const PageFile* file = page ? page->find(url) : nullptr;
    if (!file) return queue(connection, exchange, failure(404, cat({"no such page: ", generator::quoted(url)})), false);

    const char* match = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    const bool fresh = match && std::string_view(match) == file->etag;
    MHD_Response* response =
        fresh ? MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT)
              : MHD_create_response_from_buffer(file->body.size(), const_cast<char*>(file->body.data()), MHD_RESPMEM_PERSISTENT);
    if (!response) return MHD_NO;
    if (!fresh) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(file->mediaType).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, file->etag.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    MHD_add_response_header(response, "Content-Security-Policy", pagePolicy);
    common(response, false);
    exchange.status = fresh ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK;
    exchange.bytes = fresh ? 0 : file->body.size();
    const MHD_Result result = MHD_queue_response(connection, exchange.status, response);
    MHD_destroy_response(response);
    return result;
}

std::optional<ListenAddress> parseListen(std::string_view text) {
    ListenAddress address;
    std::string_view host;
    std::string_view port;
    if (text.starts_with("[")) {
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        address.ipv6 = true;
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) return std::nullopt;
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(value);
    unsigned char bytes[sizeof(in6_addr)];
    if (::inet_pton(address.ipv6 ? AF_INET6 : AF_INET, address.host.c_str(), bytes) != 1) return std::nullopt;
    return address;
}

Server::Server(const ServerOptions& options) : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.options = options;
    if (!s.options.drawSeed) throw ServerError("the server needs a source of seeds");
    const auto listen = parseListen(options.listen);
    if (!listen) {
        throw ServerError(cat({"--listen: ", generator::quoted(options.listen), " is not ADDR:PORT (127.0.0.1:8080, [::1]:8080)"}));
    }
    if (options.page) {
        std::string why;
        s.page = PageFolder::load(*options.page, why);
        if (!s.page) throw ServerError(why);
    }

    sockaddr_storage storage{};
    socklen_t length = 0;
    if (listen->ipv6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(listen->port);
        ::inet_pton(AF_INET6, listen->host.c_str(), &a.sin6_addr);
        length = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        a.sin_port = htons(listen->port);
        ::inet_pton(AF_INET, listen->host.c_str(), &a.sin_addr);
        length = sizeof a;
    }
    s.listenFd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.listenFd < 0) throw ServerError(cat({"cannot make a socket: ", std::strerror(errno)}));
    const int on = 1;
    ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(s.listenFd, 1024) != 0) {
        const int error = errno;
        s.stop();
        throw ServerError(cat({"cannot listen on ", options.listen, ": ", std::strerror(error)}));
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    const auto port = ntohs(listen->ipv6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    s.address = listen->ipv6 ? cat({"[", listen->host, "]:", std::to_string(port)}) : cat({listen->host, ":", std::to_string(port)});

    const unsigned threads = std::max(1U, options.threads);
    s.pool.emplace(threads);
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    if (listen->ipv6) flags |= MHD_USE_IPv6;
    std::vector<MHD_OptionItem> items{
        {MHD_OPTION_LISTEN_SOCKET, s.listenFd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(std::max(1U, options.maxConnections)), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(std::max(1U, options.maxPerClient)), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(std::max(1U, options.timeoutSeconds)), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(connectionMemory), nullptr},
        {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
    };
    // One thread serves all connections, or a pool of them shares them out.
    if (threads > 1) items.push_back({MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(threads), nullptr});
    items.push_back({MHD_OPTION_END, 0, nullptr});
    // The logger first, so that no message of the library's ever goes to standard error.
    s.daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, handle, &s,                                     //
                                MHD_OPTION_EXTERNAL_LOGGER, libraryMessage, &s,                             //
                                MHD_OPTION_ARRAY, items.data(),                                             //
                                MHD_OPTION_URI_LOG_CALLBACK, began, &s,                                     //
                                MHD_OPTION_NOTIFY_COMPLETED, ended, &s,                                     //
                                MHD_OPTION_UNESCAPE_CALLBACK, unescapeCallback, nullptr,                    //
                                MHD_OPTION_END);
    if (!s.daemon) {
        s.stop();
        const std::string missing = microhttpdFailure();
        if (!missing.empty()) throw ServerError(cat({"the HTTP library cannot be loaded: ", missing}));
        throw ServerError(cat({"the HTTP library cannot start on ", options.listen}));
    }
}

Server::~Server() = default;

std::string Server::address() const { return impl_->address; }
std::size_t Server::pageFiles() const { return impl_->page ? impl_->page->size() : 0; }

void Server::stopAccepting() {
    Impl& s = *impl_;
    if (!s.daemon || !s.accepting) return;
    s.accepting = false;
    MHD_quiesce_daemon(s.daemon);  // gives back the listening socket, ours to close
    if (s.listenFd >= 0) ::close(s.listenFd);
    s.listenFd = -1;
}

bool Server::waitIdle(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (impl_->inFlight.load() != 0) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Server::stop() { impl_->stop(); }

}  // namespace mimeon::server
