#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "dataset/user_data.h"
#include "generator/format.h"
#include "generator/message_text.h"
#include "generator/run.h"
#include "server/api.h"
#include "server/page_folder.h"
#include "server/people.h"
#include "server/query.h"
#include "server/reply.h"

namespace mimeon::server {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using generator::cat;
using generator::quoted;

// A request line and its headers must fit in this: a longer one is answered 431 and closed.
constexpr std::size_t headLimit = 16u << 10;
// What one read of a request's head takes at most: a connection holds no more until its head
// needs it.
constexpr std::size_t readSize = 2048;
// The most of a response written with one deadline: a slow reader gets
// max(--header-timeout, streamPiece / --min-rate) seconds for each.
constexpr std::size_t streamPiece = 256u << 10;
// Outputs longer than this many records draw on the shared pool, which holds up to a few MB for
// each; at most `largeStreams` of them run at once, and more are answered 503.
constexpr std::uint64_t largeRecords = 1u << 16;
constexpr unsigned largeStreams = 8;

// The policy of the page: its own scripts and WebAssembly, its inline style, the files it makes
// (blob: addresses), nothing from elsewhere, never framed.
constexpr const char* pagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; connect-src 'self' blob:; "
    "img-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// What a reload reads again: the page and the operator's data sets.
struct Content {
    std::optional<PageFolder> page;
    DataSets data;
};

std::shared_ptr<const Content> loadContent(const ServerOptions& options) {
    std::optional<PageFolder> page;
    if (options.page) {
        std::string why;
        page = PageFolder::load(*options.page, why);
        if (!page) throw ServerError(why);
    }
    try {
        return std::make_shared<const Content>(Content{std::move(page), DataSets(options.data)});
    } catch (const dataset::UserDataError& problem) {
        throw ServerError(cat({"--data: ", problem.what()}));
    }
}

// The request line seen so far could begin an HTTP/1.x request: a method of token characters, a
// space, a target of visible characters, a space, "HTTP/" and a digit, a dot and a digit, CR LF.
// Checked on every read, so that a connection that does not speak HTTP is answered at once
// rather than when its head is complete or its time is up. Empty lines before it are allowed.
bool plausibleStart(std::string_view bytes) {
    while (bytes.starts_with("\r\n")) bytes.remove_prefix(2);
    const auto token = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    };
    std::size_t i = 0;
    while (i < bytes.size() && token(static_cast<unsigned char>(bytes[i]))) ++i;
    if (i == bytes.size()) return true;
    if (i == 0 || bytes[i] != ' ') return false;
    ++i;
    const std::size_t target = i;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) > 0x20 && bytes[i] != 0x7f) ++i;
    if (i == bytes.size()) return true;
    if (i == target || bytes[i] != ' ') return false;
    ++i;
    constexpr std::string_view version = "HTTP/D.D\r\n";
    for (std::size_t k = 0; k < version.size() && i < bytes.size(); ++k, ++i) {
        const char c = bytes[i];
        if (version[k] == 'D' ? !(c >= '0' && c <= '9') : c != version[k]) return false;
    }
    return true;
}

// The status a malformed head is answered with.
unsigned statusOf(const beast::error_code& error) {
    if (error == http::error::header_limit || error == http::error::buffer_overflow) return 431;
    if (error == http::error::bad_transfer_encoding) return 501;
    return 400;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isAddress(const std::string& host, int family) {
    unsigned char bytes[sizeof(in6_addr)];
    return ::inet_pton(family, host.c_str(), bytes) == 1;
}

// Whether a client accepts a content coding (Accept-Encoding: gzip, br;q=0.8, *;q=0).
bool accepts(std::string_view header, std::string_view coding) {
    bool any = false;
    bool named = false;
    bool refused = false;
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        std::string_view name = item.substr(0, semicolon);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        bool zero = false;
        if (semicolon != std::string_view::npos) {
            std::string params = lowered(item.substr(semicolon + 1));
            params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
            zero = params.starts_with("q=0") && params.find_first_not_of("0.", 2) == std::string::npos;
        }
        const std::string lower = lowered(name);
        if (lower == coding) {
            named = true;
            refused = zero;
        } else if (lower == "*" && !zero) {
            any = true;
        }
    }
    return named ? !refused : any;
}

// The Date header's text, made once a second.
const std::string& httpDate() {
    thread_local std::time_t last = 0;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != last) {
        std::tm parts{};
        ::gmtime_r(&now, &parts);
        char buffer[40];
        std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        text = buffer;
        last = now;
    }
    return text;
}

Reply busyReply() {
    Reply busy = failure(503, cat({"the server is writing ", std::to_string(largeStreams), " long outputs already; try again shortly"}));
    busy.headers.emplace_back("Retry-After", "1");
    return busy;
}

std::string streamFields(const generator::FormatDescriptor& format) {
    return cat({"Content-Type: ", format.mediaType, "\r\nContent-Disposition: inline; filename=\"people.", format.extension, "\"\r\n"});
}

// A request from its head to the end of its response, for the log.
struct Exchange {
    std::string method;
    std::string target;
    Clock::time_point began = Clock::now();
    unsigned status = 0;
    std::uint64_t bytes = 0;
    bool cut = false;
};

// What a request is answered with.
struct Route {
    enum class Kind : std::uint8_t { reply, page, stream } kind = Kind::reply;
    Reply answer;
    bool api = false;
    const PageFile* file = nullptr;
    std::shared_ptr<const generator::BoundRun> run;
};

}  // namespace

// One client's connection, served by one coroutine on one thread's context.
struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    std::string client;
    // When the connection's present wait or write must be over (steady clock, in ns); the
    // server's watch closes it then. A store a read or write, not a timer armed and cancelled.
    std::atomic<Clock::rep> deadline{Clock::time_point::max().time_since_epoch().count()};
    std::atomic<bool> writing{false};  // the deadline is a write's
    // Whether the connection is waiting for or reading a request's head, which is when it may be
    // cut to make room for another: set by the connection's thread without the server's lock.
    std::atomic<bool> inHead{true};
    bool gone = false;  // left the server's list (evicted or ended)
    std::list<std::shared_ptr<Connection>>::iterator at;
    // The run being streamed, cancelled by stop().
    std::mutex runMutex;
    generator::Run* run = nullptr;

    void allow(std::size_t seconds) { until(Clock::now() + std::chrono::seconds(seconds)); }
    void until(Clock::time_point end) { deadline.store(end.time_since_epoch().count(), std::memory_order_relaxed); }
    bool overdue(Clock::time_point now) const { return deadline.load(std::memory_order_relaxed) < now.time_since_epoch().count(); }
    // On the connection's own thread. abort(): with a reset, what is queued for the client
    // dropped, for a client that takes too long: closed plainly, the kernel would go on sending it
    // all at the client's pace.
    void abort() {
        beast::error_code ignored;
        socket.set_option(net::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
    }
    void close() {
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }
};

struct Server::Impl {
    ServerOptions options;
    ListenAddress listen;
    std::string address;
    bool loopback = false;
    bool wildcard = false;
    std::optional<generator::WorkerPool> pool;
    std::mutex contentMutex;
    std::shared_ptr<const Content> content;
    std::atomic<std::uint64_t> contentGeneration{0};  // how many reloads have been made
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;  // one on each context, all on the one address
    // Each thread's context runs until stop(), with connections or without.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> working;
    std::vector<std::thread> threads;
    std::atomic<unsigned> inFlight{0};
    std::atomic<unsigned> large{0};
    std::atomic<bool> draining{false};
    std::mutex mutex;  // the connections
    std::list<std::shared_ptr<Connection>> connections;
    std::map<std::string, unsigned, std::less<>> perClient;
    bool stopped = false;

    ~Impl() { stop(); }
    void stop();
    std::shared_ptr<const Content> current() {
        const std::lock_guard lock(contentMutex);
        return content;
    }
    void say(std::string_view line) const {
        if (options.log) options.log(line);
    }

    bool admit(const std::shared_ptr<Connection>& c, const tcp::endpoint& remote);  // `remote`: the client's address
    void leave(Connection& c);
    void setHead(Connection& c, bool inHead);
    bool hostAllowed(std::string_view host) const;

    net::awaitable<void> accept(tcp::acceptor& acceptor);
    net::awaitable<void> watch();
    net::awaitable<void> serve(std::shared_ptr<Connection> c);
    // `length`: the Content-Length, if any; `chunked`: the body comes in chunks.
    std::string headOf(unsigned status, unsigned version, std::string_view fields, bool api, std::optional<std::size_t> length,
                       bool keep, bool chunked = false) const;
    net::awaitable<bool> send(Connection& c, std::string_view head, std::string_view body);
    net::awaitable<bool> reply(Connection& c, Exchange& exchange, const http::request<http::empty_body>& request,
                               Reply answer, bool api, bool keep);
    net::awaitable<bool> page(Connection& c, Exchange& exchange, const http::request<http::empty_body>& request,
                              const PageFile& file, bool keep);
    net::awaitable<bool> stream(Connection& c, Exchange& exchange, const http::request<http::empty_body>& request,
                                const std::shared_ptr<const generator::BoundRun>& run, bool keep);
    Route decide(const http::request<http::empty_body>& request, std::optional<std::uint64_t> contentLength,
                 const Content& content, bool& keep);
    void logged(const Connection& c, const Exchange& exchange) const;
    void streamFailed(const std::exception& problem) const { say(cat({"mimeon: a stream failed: ", problem.what()})); }
};

// ---- Connections: admitted, counted, evicted, closed ----

bool Server::Impl::admit(const std::shared_ptr<Connection>& c, const tcp::endpoint& remote) {
    c->client = remote.address().to_string();
    std::shared_ptr<Connection> victim;
    {
        const std::lock_guard lock(mutex);
        if (stopped) return false;
        unsigned& mine = perClient[c->client];
        if (mine >= options.maxPerClient) {
            if (mine == 0) perClient.erase(c->client);
            return false;
        }
        if (connections.size() >= options.maxConnections) {
            // Room is made by cutting the connection admitted first of those waiting for a
            // request's head to end: a client that holds connections open without asking for
            // anything cannot keep others out. The list is in the order of admission, so the first
            // found is taken, without a walk through them all.
            for (const auto& other : connections) {
                if (other->inHead.load(std::memory_order_relaxed)) {
                    victim = other;
                    break;
                }
            }
            if (!victim) return false;
            victim->gone = true;
            connections.erase(victim->at);
            if (--perClient[victim->client] == 0) perClient.erase(victim->client);
        }
        ++mine;
        c->at = connections.insert(connections.end(), c);
    }
    if (victim) net::post(victim->socket.get_executor(), [victim] { victim->close(); });
    return true;
}

void Server::Impl::leave(Connection& c) {
    const std::lock_guard lock(mutex);
    if (c.gone) return;
    c.gone = true;
    connections.erase(c.at);
    const auto it = perClient.find(c.client);
    if (it != perClient.end() && --it->second == 0) perClient.erase(it);
}

void Server::Impl::setHead(Connection& c, bool inHead) { c.inHead.store(inHead, std::memory_order_relaxed); }

bool Server::Impl::hostAllowed(std::string_view host) const {
    std::string name;
    if (host.starts_with("[")) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = std::string(host.substr(1, close - 1));
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) return false;
        if (!isAddress(name, AF_INET6)) return false;
        return wildcard || (listen.ipv6 && lowered(name) == lowered(listen.host));
    }
    const std::size_t colon = host.rfind(':');
    name = lowered(host.substr(0, colon));
    if (colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    }
    if (isAddress(name, AF_INET)) return wildcard || (!listen.ipv6 && name == listen.host);
    if (name == "localhost") return loopback;
    for (const std::string& allowed : options.hosts) {
        if (lowered(allowed) == name) return true;
    }
    return false;
}

// The kernel grows a process's table of descriptors by doubling, and in a process with threads
// each growth waits for an RCU grace period, which took tens of milliseconds under load: the
// first burst of connections stalled every accept behind it. The table is grown once here, to
// hold `count` descriptors (within the process's limit), before the server's threads start; it
// never shrinks. `near`: an open descriptor to copy, closed again at once.
static void reserveDescriptors(int near, std::size_t count) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
    const rlim_t top = std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(count)) - 1;
    // The lowest free descriptor from `top` on: one that is open is never touched.
    const int copy = fcntl(near, F_DUPFD_CLOEXEC, static_cast<int>(top));
    if (copy >= 0) ::close(copy);
}

net::awaitable<void> Server::Impl::accept(tcp::acceptor& acceptor) {
    for (;;) {
        beast::error_code error;
        tcp::endpoint remote;
        tcp::socket socket = co_await acceptor.async_accept(remote, net::redirect_error(net::use_awaitable, error));
        if (error) {
            if (!acceptor.is_open() || error == net::error::operation_aborted) co_return;
            // Out of descriptors or memory: a moment for connections to end.
            net::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(20));
            co_await pause.async_wait(net::redirect_error(net::use_awaitable, error));
            continue;
        }
        socket.set_option(tcp::no_delay(true), error);
        auto c = std::make_shared<Connection>(std::move(socket));
        if (!admit(c, remote)) {
            c->close();
            continue;
        }
        net::co_spawn(acceptor.get_executor(), serve(std::move(c)), net::detached);
    }
}

// Ten times a second: each connection whose wait or write is past its deadline is closed.
net::awaitable<void> Server::Impl::watch() {
    net::steady_timer timer(co_await net::this_coro::executor);
    for (;;) {
        timer.expires_after(std::chrono::milliseconds(100));
        beast::error_code error;
        co_await timer.async_wait(net::redirect_error(net::use_awaitable, error));
        if (error) co_return;
        std::vector<std::shared_ptr<Connection>> late;
        {
            const std::lock_guard lock(mutex);
            if (stopped) co_return;
            const auto now = Clock::now();
            for (const auto& c : connections) {
                if (c->overdue(now)) late.push_back(c);
            }
        }
        for (const auto& c : late) {
            c->until(Clock::time_point::max());
            // A reader too slow for what is being written is reset; a wait for a head is closed.
            if (c->writing.load()) net::post(c->socket.get_executor(), [c] { c->abort(); });
            else net::post(c->socket.get_executor(), [c] { c->close(); });
        }
    }
}

// ---- Responses ----

// The head of a response: the status line, `fields` (each line "Name: value\r\n"), the headers
// every response has, the length and whether the connection stays open.
std::string Server::Impl::headOf(unsigned status, unsigned version, std::string_view fields, bool api,
                                 std::optional<std::size_t> length, bool keep, bool chunked) const {
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    std::string head;
    head.reserve(256 + fields.size());
    head.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ").append(std::to_string(status)).append(" ");
    head.append(reason.data(), reason.size()).append("\r\n");
    head.append(fields);
    head.append("Date: ").append(httpDate()).append("\r\nX-Content-Type-Options: nosniff\r\n");
    if (api) head.append("Cache-Control: no-store\r\n");
    if (options.cors) {
        head.append("Access-Control-Allow-Origin: ").append(*options.cors).append("\r\n");
        if (*options.cors != "*") head.append("Vary: Origin\r\n");
    }
    if (length) head.append("Content-Length: ").append(std::to_string(*length)).append("\r\n");
    else if (chunked) head.append("Transfer-Encoding: chunked\r\n");
    if (version == 10 && keep) head.append("Connection: keep-alive\r\n");
    if (version != 10 && !keep) head.append("Connection: close\r\n");
    return head.append("\r\n");
}

// Writes bytes whole; whether they all went. A reader slower than the minimum rate is cut.
net::awaitable<bool> Server::Impl::send(Connection& c, std::string_view head, std::string_view body) {
    beast::error_code error;
    c.allow(std::max<std::size_t>(options.headerSeconds, (head.size() + body.size()) / std::max(1U, options.minRate) + 1));
    const std::array<net::const_buffer, 2> buffers{net::buffer(head.data(), head.size()), net::buffer(body.data(), body.size())};
    c.writing.store(true);
    co_await net::async_write(c.socket, buffers, net::redirect_error(net::use_awaitable, error));
    c.writing.store(false);
    co_return !error;
}

net::awaitable<bool> Server::Impl::reply(Connection& c, Exchange& exchange, const http::request<http::empty_body>& request,
                                         Reply answer, bool api, bool keep) {
    std::string fields;
    if (!answer.mediaType.empty()) fields.append("Content-Type: ").append(answer.mediaType).append("\r\n");
    for (const auto& [name, value] : answer.headers) fields.append(name).append(": ").append(value).append("\r\n");
    exchange.status = answer.status;
    exchange.bytes = answer.body.size();
    const bool bodiless = answer.status == 204 || answer.status == 304;
    const std::string head = headOf(answer.status, request.version(), fields, api,
                                    bodiless ? std::nullopt : std::optional<std::size_t>(answer.body.size()), keep);
    const bool headOnly = request.method() == http::verb::head || bodiless;
    co_return co_await send(c, head, headOnly ? std::string_view() : std::string_view(answer.body));
}

net::awaitable<bool> Server::Impl::page(Connection& c, Exchange& exchange, const http::request<http::empty_body>& request,
                                        const PageFile& file, bool keep) {
    const auto acceptEncoding = request[http::field::accept_encoding];
    const std::string_view wanted(acceptEncoding.data(), acceptEncoding.size());
    const std::string* body = &file.body;
    std::string etag = file.etag;
    std::string_view coding;
    if (file.brotli && accepts(wanted, "br")) {
        body = &*file.brotli;
        coding = "br";
    } else if (file.gzip && accepts(wanted, "gzip")) {
        body = &*file.gzip;
        coding = "gzip";
    }
    if (!coding.empty()) etag.insert(etag.size() - 1, std::string("-").append(coding));
    const auto match = request[http::field::if_none_match];
    const bool fresh = std::string_view(match.data(), match.size()) == etag;
    std::string fields;
    if (!fresh) {
        fields.append("Content-Type: ").append(file.mediaType).append("\r\n");
        if (!coding.empty()) fields.append("Content-Encoding: ").append(coding).append("\r\n");
    }
    fields.append("ETag: ").append(etag).append("\r\nCache-Control: no-cache\r\n");
    if (file.gzip || file.brotli) fields.append("Vary: Accept-Encoding\r\n");
    fields.append("Content-Security-Policy: ").append(pagePolicy).append("\r\n");
    exchange.status = fresh ? 304 : 200;
    exchange.bytes = fresh ? 0 : body->size();
    const std::string head = headOf(exchange.status, request.version(), fields, false,
                                    fresh ? std::nullopt : std::optional<std::size_t>(body->size()), keep);
    const bool headOnly = fresh || request.method() == http::verb::head;
    co_return co_await send(c, head, headOnly ? std::string_view() : std::string_view(*body));
}

net::awaitable<bool> Server::Impl::stream(Connection& c, Exchange& exchange, const http::request<http::empty_body>& request,
                                          const std::shared_ptr<const generator::BoundRun>& run, bool keep) {
    const generator::FormatDescriptor& format = run->format();
    const bool isLarge = run->records() > largeRecords;
    if (isLarge && large.fetch_add(1) >= largeStreams) {
        large.fetch_sub(1);
        co_return co_await reply(c, exchange, request, busyReply(), true, keep);
    }
    struct Release {
        std::atomic<unsigned>* count;
        ~Release() {
            if (count) count->fetch_sub(1);
        }
    } release{isLarge ? &large : nullptr};

    // HTTP/1.0 has no chunks: the body ends with the connection.
    const bool chunked = request.version() != 10;
    if (!chunked) keep = false;
    exchange.status = 200;
    const std::string head =
        headOf(200, chunked ? 11 : 10, streamFields(format), true, std::nullopt, keep, chunked);
    if (!co_await send(c, head, {})) co_return false;
    if (request.method() == http::verb::head) co_return true;

    beast::error_code error;
    std::unique_ptr<generator::Run> drawn;
    try {
        drawn = std::make_unique<generator::Run>(run, generator::RunHost{pool ? &*pool : nullptr});
    } catch (const std::exception& problem) {
        streamFailed(problem);
        exchange.cut = true;
        co_return false;
    }
    {
        const std::lock_guard lock(c.runMutex);
        c.run = drawn.get();
    }
    struct Unregister {
        Connection& c;
        ~Unregister() {
            const std::lock_guard lock(c.runMutex);
            c.run = nullptr;
        }
    } unregister{c};
    for (;;) {
        std::optional<std::string_view> bytes;
        try {
            bytes = drawn->next();
        } catch (const generator::RunCancelled&) {
            exchange.cut = true;
            co_return false;
        } catch (const std::exception& problem) {
            streamFailed(problem);
            exchange.cut = true;
            co_return false;  // the body stops short of its last chunk: the client sees it cut
        }
        if (!bytes) break;
        if (bytes->empty()) continue;
        // In pieces of at most a quarter MiB, each with its own time at the minimum rate, so that
        // a reader that stalls is cut within seconds however large the run's blocks are.
        for (std::string_view rest = *bytes; !rest.empty() && !error;) {
            const std::string_view piece = rest.substr(0, streamPiece);
            rest.remove_prefix(piece.size());
            if (chunked) {
                char size[24];
                const int n = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                c.allow(std::max<std::size_t>(options.headerSeconds, piece.size() / std::max(1U, options.minRate) + 1));
                const std::array<net::const_buffer, 3> buffers{net::buffer(size, static_cast<std::size_t>(n)),
                                                               net::buffer(piece.data(), piece.size()), net::buffer("\r\n", 2)};
                c.writing.store(true);
                co_await net::async_write(c.socket, buffers, net::redirect_error(net::use_awaitable, error));
                c.writing.store(false);
            } else if (!co_await send(c, piece, {})) {
                error = net::error::broken_pipe;
            }
        }
        if (error) {
            exchange.cut = true;
            co_return false;
        }
        exchange.bytes += bytes->size();
    }
    if (chunked) co_return co_await send(c, "0\r\n\r\n", {});
    co_return true;
}

void Server::Impl::logged(const Connection& c, const Exchange& exchange) const {
    if (!options.log) return;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - exchange.began).count();
    std::string line = cat({c.client, " ", exchange.method.empty() ? "-" : exchange.method, " ", quoted(exchange.target), " ",
                            exchange.status ? std::to_string(exchange.status) : std::string("-"), " ",
                            std::to_string(exchange.bytes), " ", std::to_string(micros / 1000), ".",
                            std::to_string(micros / 100 % 10), "ms"});
    if (exchange.cut) line += " (cut short)";
    say(line);
}

// ---- One connection: heads read against the clock, each request answered once ----

net::awaitable<void> Server::Impl::serve(std::shared_ptr<Connection> c) {
    struct Leave {
        Impl& server;
        Connection& c;
        ~Leave() { server.leave(c); }
    } leaving{*this, *c};
    beast::flat_buffer buffer;
    beast::error_code error;
    std::shared_ptr<const Content> content = current();
    std::uint64_t seenGeneration = contentGeneration.load();
    bool linger = false;  // whether the client may have sent bytes not read, which a close would answer with a reset
    for (;;) {
        setHead(*c, true);
        if (draining.load()) break;
        // Between requests a connection may be idle for the timeout; from a request's first byte,
        // its line and headers must all come within the head's time, however they trickle in.
        if (buffer.size() == 0) {
            c->allow(options.timeoutSeconds);
            const std::size_t n =
                co_await c->socket.async_read_some(buffer.prepare(readSize), net::redirect_error(net::use_awaitable, error));
            if (error) break;
            buffer.commit(n);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(options.headerSeconds);
        http::request_parser<http::empty_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(headLimit));
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // a body is never read
        std::size_t taken = 0;
        unsigned refusal = 0;
        std::string why;
        for (;;) {
            const auto data = buffer.data();
            const std::string_view seen(static_cast<const char*>(data.data()), std::min(data.size(), headLimit));
            // An obsolete line folding (a header line beginning with a space or tab), which the
            // parser would take as part of the line before.
            const std::string_view head = seen.substr(0, seen.find("\r\n\r\n"));
            if (head.find("\n ") != std::string_view::npos || head.find("\n\t") != std::string_view::npos) {
                refusal = 400;
                why = "the request's headers have a line folded onto the next";
                break;
            }
            // Until the parser has taken the request line, which it does once the line is whole.
            if (taken == 0 && !plausibleStart(seen)) {
                refusal = 400;
                why = "the request does not begin with an HTTP/1 request line";
                break;
            }
            const std::size_t used = parser.put(data, error);
            buffer.consume(used);
            taken += used;
            if (error == http::error::need_more) {
                error = {};
            } else if (error) {
                refusal = statusOf(error);
                why = "the request's head is not well-formed HTTP: " + error.message();
                break;
            }
            if (parser.is_header_done()) break;
            if (buffer.size() > headLimit) {
                refusal = 431;
                why = "the request's line and headers are longer than 16 KiB";
                break;
            }
            c->until(deadline);
            const std::size_t n = co_await c->socket.async_read_some(buffer.prepare(std::min(readSize, headLimit + 1 - buffer.size())),
                                                                     net::redirect_error(net::use_awaitable, error));
            if (error) co_return;  // the time for the head is up, or the client went: closed unanswered
            buffer.commit(n);
        }
        setHead(*c, false);
        inFlight.fetch_add(1);
        struct Done {
            std::atomic<unsigned>& count;
            ~Done() { count.fetch_sub(1); }
        } done{inFlight};

        const http::request<http::empty_body>& request = parser.get();
        Exchange exchange;
        if (options.log) {
            exchange.method = std::string(request.method_string());
            exchange.target = std::string(request.target());
        }
        if (refusal != 0) {
            http::request<http::empty_body> plain;
            plain.version(11);
            co_await reply(*c, exchange, plain, failure(refusal, why), false, false);
            logged(*c, exchange);
            linger = true;
            break;
        }

        // The page and data sets as last read, fetched again only after a reload.
        if (const auto generation = contentGeneration.load(); generation != seenGeneration) {
            content = current();
            seenGeneration = generation;
        }
        bool keep = false;
        const auto length = parser.content_length();
        Route route = decide(request, length ? std::optional<std::uint64_t>(*length) : std::nullopt, *content, keep);
        bool sent = false;
        if (route.kind == Route::Kind::page) {
            sent = co_await page(*c, exchange, request, *route.file, keep);
        } else if (route.kind == Route::Kind::stream) {
            sent = co_await stream(*c, exchange, request, route.run, keep);
        } else {
            sent = co_await reply(*c, exchange, request, std::move(route.answer), route.api, keep);
        }
        if (!sent) exchange.cut = true;
        logged(*c, exchange);
        linger = sent && (buffer.size() > 0 || request.count(http::field::transfer_encoding) || (length && *length > 0));
        if (!sent || !keep) break;
    }
    // A lingering close where the client may still be sending: what it sends is read and dropped
    // for a moment, not answered with a reset that would drop the response it has not read yet.
    if (linger) {
        beast::error_code ignored;
        c->socket.shutdown(tcp::socket::shutdown_send, ignored);
        c->allow(1);
        for (int i = 0; i < 16 && !ignored; ++i) {
            co_await c->socket.async_read_some(buffer.prepare(4096), net::redirect_error(net::use_awaitable, ignored));
            buffer.clear();
        }
    }
    c->close();
}

Route Server::Impl::decide(const http::request<http::empty_body>& request, std::optional<std::uint64_t> contentLength,
                           const Content& content, bool& keep) {
    // A request with a body is answered without its body being read, and the connection is
    // closed after: nothing it sends after its head is taken for a request.
    const bool hasBody = request.count(http::field::transfer_encoding) || (contentLength && *contentLength > 0);
    keep = request.keep_alive() && !hasBody && !draining.load();
    const auto hosts = request.count(http::field::host);
    const auto transfer = request[http::field::transfer_encoding];
    const std::string_view coding(transfer.data(), transfer.size());
    const auto refuse = [&keep](Reply answer) {
        keep = false;
        return Route{Route::Kind::reply, std::move(answer), false, nullptr, {}};
    };
    if (request.version() != 10 && request.version() != 11) return refuse(failure(505, "only HTTP/1.0 and HTTP/1.1 are served"));
    if (hosts > 1) return refuse(failure(400, "the request has more than one Host header"));
    if (hosts == 0 && request.version() == 11) return refuse(failure(400, "an HTTP/1.1 request needs a Host header"));
    if (!coding.empty() && lowered(coding) != "chunked") {
        return refuse(failure(501, cat({"the transfer coding ", quoted(coding), " is not served (chunked is)"})));
    }
    if (!coding.empty() && request.count(http::field::content_length)) {
        return refuse(failure(400, "the request has both Transfer-Encoding and Content-Length"));
    }
    if (hosts == 1) {
        const auto host = request[http::field::host];
        const std::string_view name(host.data(), host.size());
        if (!hostAllowed(name)) return refuse(failure(421, cat({"this server does not answer for the host ", quoted(name)})));
    }

    std::string problem;
    const auto target = parseTarget(std::string_view(request.target().data(), request.target().size()), problem);
    if (!target) return refuse(failure(400, problem));
    const std::string_view path = target->path;
    const bool api = path == "/api/" || path == "/api" || path == "/v1/people";
    const auto answer = [api](Reply reply) { return Route{Route::Kind::reply, std::move(reply), api, nullptr, {}}; };
    const http::verb method = request.method();
    if (method == http::verb::options && options.cors) {
        return answer({204, "", "", {{"Access-Control-Allow-Methods", "GET, HEAD"}, {"Access-Control-Max-Age", "600"}}});
    }
    if (method != http::verb::get && method != http::verb::head) {
        Reply refused = failure(405, cat({"the method ", quoted(request.method_string()), " is not served: GET and HEAD are"}));
        refused.headers.emplace_back("Allow", "GET, HEAD");
        return answer(std::move(refused));
    }
    try {
        if (path == "/api/" || path == "/api") return answer(apiReply(target->query, content.data, options.drawSeed));
        if (path == "/v1/people") {
            PeopleRequest people = peopleRequest(target->query, content.data, options.drawSeed);
            if (!people.error.empty()) return answer(badParameter(people.parameter, people.error));
            if (people.request.stats) return answer({200, "text/plain; charset=utf-8", people.bound->statsText(), {}});
            if (people.bound->records() > largeRecords && large.load() >= largeStreams) return answer(busyReply());
            return Route{Route::Kind::stream, {}, true, nullptr, std::move(people.bound)};
        }
    } catch (const std::exception& failed) {
        return answer(failure(500, failed.what()));
    }
    if (const PageFile* file = content.page ? content.page->find(path) : nullptr) return Route{Route::Kind::page, {}, false, file, {}};
    return answer(failure(404, cat({"no such page: ", quoted(path)})));
}

// ---- The server ----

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
    if (!isAddress(address.host, address.ipv6 ? AF_INET6 : AF_INET)) return std::nullopt;
    return address;
}

Server::Server(const ServerOptions& options) : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.options = options;
    if (!s.options.drawSeed) throw ServerError("the server needs a source of seeds");
    const auto listen = parseListen(options.listen);
    if (!listen) {
        throw ServerError(cat({"--listen: ", quoted(options.listen), " is not ADDR:PORT (127.0.0.1:8080, [::1]:8080)"}));
    }
    s.listen = *listen;
    s.content = loadContent(s.options);

    const unsigned threads = std::max(1U, options.threads);
    beast::error_code error;
    const auto ip = net::ip::make_address(listen->host, error);
    s.loopback = ip.is_loopback();
    s.wildcard = ip.is_unspecified();
    tcp::endpoint endpoint(ip, listen->port);
    for (unsigned i = 0; i < threads; ++i) s.contexts.push_back(std::make_unique<net::io_context>(1));
    // Whether the address is free, and which port 0 stands for: bound once without sharing, so
    // that an address another server holds is refused, a second Mimeon's included.
    {
        tcp::acceptor probe(*s.contexts[0]);
        probe.open(endpoint.protocol(), error);
        if (error) throw ServerError(cat({"cannot make a socket: ", error.message()}));
        probe.set_option(tcp::acceptor::reuse_address(true), error);
        probe.bind(endpoint, error);
        if (error) throw ServerError(cat({"cannot listen on ", options.listen, ": ", error.message()}));
        endpoint.port(probe.local_endpoint(error).port());
    }
    // A listening socket on each thread, all on the one address (SO_REUSEPORT): the kernel deals
    // each new connection to one of them, so that each thread accepts its own connections and
    // serves them where they were accepted. One acceptor dealing connections out to the others
    // spent its thread on every accept and woke another thread for each; acceptors on every
    // thread sharing one socket were all woken by each connection (bench/README.md).
    for (unsigned i = 0; i < threads; ++i) {
        auto acceptor = std::make_unique<tcp::acceptor>(*s.contexts[i]);
        acceptor->open(endpoint.protocol(), error);
        if (error) throw ServerError(cat({"cannot make a socket: ", error.message()}));
        acceptor->set_option(tcp::acceptor::reuse_address(true), error);
        const int on = 1;
        if (!error && ::setsockopt(acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
            error.assign(errno, boost::system::system_category());
        }
        if (!error) acceptor->bind(endpoint, error);
        if (!error) acceptor->listen(1024, error);
        if (error) throw ServerError(cat({"cannot listen on ", options.listen, ": ", error.message()}));
        s.acceptors.push_back(std::move(acceptor));
    }
    s.address = listen->ipv6 ? cat({"[", listen->host, "]:", std::to_string(endpoint.port())})
                             : cat({listen->host, ":", std::to_string(endpoint.port())});
    reserveDescriptors(s.acceptors[0]->native_handle(), std::size_t{s.options.maxConnections} + 64);
    s.pool.emplace(threads);
    net::co_spawn(*s.contexts[0], s.watch(), net::detached);
    for (unsigned i = 0; i < threads; ++i) net::co_spawn(*s.contexts[i], s.accept(*s.acceptors[i]), net::detached);
    for (auto& context : s.contexts) s.working.push_back(net::make_work_guard(*context));
    for (unsigned i = 0; i < threads; ++i) {
        s.threads.emplace_back([&context = *s.contexts[i]] {
            for (;;) {
                try {
                    context.run();
                    return;
                } catch (const std::exception&) {
                    // A connection's failure is its own: the thread goes on serving the others.
                }
            }
        });
    }
}

Server::~Server() = default;

std::string Server::address() const { return impl_->address; }

std::string Server::reload(bool& ok) {
    Impl& s = *impl_;
    try {
        auto fresh = loadContent(s.options);
        const std::size_t files = fresh->page ? fresh->page->size() : 0;
        const std::size_t sets = fresh->data.folders();
        {
            const std::lock_guard lock(s.contentMutex);
            s.content = std::move(fresh);
        }
        s.contentGeneration.fetch_add(1);
        ok = true;
        return cat({"reloaded the page (", std::to_string(files), " files) and the data sets (", std::to_string(sets), " folders)"});
    } catch (const ServerError& problem) {
        ok = false;
        return cat({"not reloaded, the page and data sets stay as they were: ", problem.what()});
    }
}

void Server::stopAccepting() {
    Impl& s = *impl_;
    if (s.draining.exchange(true)) return;
    for (std::size_t i = 0; i < s.acceptors.size(); ++i) {
        net::post(*s.contexts[i], [acceptor = s.acceptors[i].get()] {
            beast::error_code ignored;
            acceptor->close(ignored);
        });
    }
    // Connections waiting for a request get none now; those answering one end it, then close.
    const std::lock_guard lock(s.mutex);
    for (const auto& c : s.connections) {
        if (c->inHead.load()) net::post(c->socket.get_executor(), [c] { c->close(); });
    }
}

// Polls every 10 ms. The count is tested before the clock, so a limit of 0 still makes one check,
// and a wait can overrun by about one sleep. Unless stopAccepting came first, new connections can
// keep the count above zero.
bool Server::waitIdle(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (impl_->inFlight.load() != 0) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Server::stop() { impl_->stop(); }

void Server::Impl::stop() {
    {
        const std::lock_guard lock(mutex);
        if (stopped) return;
        stopped = true;
        draining = true;
        // A response being drawn is cancelled, so that no thread waits on the pool.
        for (const auto& c : connections) {
            const std::lock_guard runLock(c->runMutex);
            if (c->run) c->run->cancel();
        }
    }
    working.clear();
    for (auto& context : contexts) context->stop();
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
    // The coroutines' frames, and with them the connections' sockets, go with the contexts.
    {
        const std::lock_guard lock(mutex);
        for (const auto& c : connections) c->gone = true;
        connections.clear();
        perClient.clear();
    }
    acceptors.clear();
    contexts.clear();
}

}  // namespace mimeon::server
