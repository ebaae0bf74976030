#include "fill/postgres_load.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "generator/fnv1a.h"
#include "generator/output/stop_cleanup.h"
#include "process/shared_library.h"

namespace {

// libpq is loaded when a load first connects: no other run of the program maps it.
#define MIMEON_LIBPQ_FUNCTIONS(X) \
    X(PQconnectdb)                \
    X(PQstatus)                   \
    X(PQerrorMessage)             \
    X(PQexec)                     \
    X(PQexecParams)               \
    X(PQntuples)                  \
    X(PQnfields)                  \
    X(PQgetvalue)                 \
    X(PQresultStatus)             \
    X(PQresultErrorField)         \
    X(PQclear)                    \
    X(PQputCopyData)              \
    X(PQputCopyEnd)               \
    X(PQgetResult)                \
    X(PQfinish)

MIMEON_LIBRARY_FUNCTIONS("libpq.so.5", MIMEON_LIBPQ_FUNCTIONS)

}  // namespace

namespace mimeon::fill {

namespace {

// The first line of a libpq or server message.
std::string firstLine(const char* message) {
    std::string text = message ? message : "";
    if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
    return text;
}

class Connection {
public:
    explicit Connection(const std::string& connection) : pq_(library()) {
        if (!pq_.loaded()) throw LoadError("cannot load PostgreSQL's client library: " + pq_.failure);
        conn_ = pq_.PQconnectdb(connection.c_str());
        if (!conn_ || pq_.PQstatus(conn_) != CONNECTION_OK) {
            // The destructor does not run for a constructor that throws.
            const std::string why = firstLine(conn_ ? pq_.PQerrorMessage(conn_) : "out of memory");
            if (conn_) pq_.PQfinish(conn_);
            conn_ = nullptr;
            throw LoadError("cannot connect to the database: " + why);
        }
    }
    ~Connection() {
        if (conn_) pq_.PQfinish(conn_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs `sql`; a failure names `what` and the server's message.
    void exec(const std::string& sql, const std::string& what) {
        PGresult* result = pq_.PQexec(conn_, sql.c_str());
        const ExecStatusType status = result ? pq_.PQresultStatus(result) : PGRES_FATAL_ERROR;
        const std::string message = result ? firstLine(pq_.PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : firstLine(pq_.PQerrorMessage(conn_));
        if (result) pq_.PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN) throw LoadError(what + ": " + message);
    }
    // Runs `sql` with the texts `params` as $1, $2...; gives its rows' texts (a NULL as "").
    std::vector<std::vector<std::string>> query(const std::string& sql, const std::vector<std::string>& params, const std::string& what) {
        std::vector<const char*> values;
        for (const std::string& p : params) values.push_back(p.c_str());
        PGresult* result = pq_.PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = result ? pq_.PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string message = result ? firstLine(pq_.PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : firstLine(pq_.PQerrorMessage(conn_));
            if (result) pq_.PQclear(result);
            throw LoadError(what + ": " + message);
        }
        std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(pq_.PQntuples(result)));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int f = 0; f < pq_.PQnfields(result); ++f) rows[r].emplace_back(pq_.PQgetvalue(result, static_cast<int>(r), f));
        }
        pq_.PQclear(result);
        return rows;
    }
    void rollback() noexcept {
        PGresult* result = pq_.PQexec(conn_, "ROLLBACK");
        if (result) pq_.PQclear(result);
    }
    const Library& pq() const { return pq_; }
    PGconn* conn() const { return conn_; }

private:
    const Library& pq_;
    PGconn* conn_ = nullptr;
};

// One table's rows, already in COPY's text format, into the COPY the loader began.
class CopySink final : public generator::Sink {
public:
    // `firstRow`: the table's row before the COPY's first (a shard's slice), for messages;
    // `then`: run once the rows are in (a shard's commit).
    // `check`: asked before each piece, may throw to end the COPY (another shard's failure).
    CopySink(Connection& connection, std::string table, std::uint64_t firstRow = 0, std::function<void()> then = {},
             std::function<void()> check = {})
        : db_(connection), table_(std::move(table)), firstRow_(firstRow), then_(std::move(then)), check_(std::move(check)) {}

    void write(std::string_view bytes) override {
        if (const int signal = generator::stopRequested()) {
            abandon();
            throw generator::StopRequested(signal);
        }
        if (check_) check_();
        while (!bytes.empty()) {
            const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 << 20);
            if (db_.pq().PQputCopyData(db_.conn(), bytes.data(), static_cast<int>(piece)) != 1)
                throw LoadError("table " + table_ + ": " + firstLine(db_.pq().PQerrorMessage(db_.conn())));
            bytes.remove_prefix(piece);
        }
    }
    void finish() override {
        ended_ = true;
        if (db_.pq().PQputCopyEnd(db_.conn(), nullptr) != 1) throw LoadError("table " + table_ + ": " + firstLine(db_.pq().PQerrorMessage(db_.conn())));
        std::string failure;
        while (PGresult* result = db_.pq().PQgetResult(db_.conn())) {
            if (db_.pq().PQresultStatus(result) != PGRES_COMMAND_OK && failure.empty()) failure = describe(result);
            db_.pq().PQclear(result);
        }
        if (!failure.empty()) throw LoadError(failure);
        if (then_) then_();
    }
    void abandon() noexcept override {
        if (ended_) return;
        ended_ = true;
        db_.pq().PQputCopyEnd(db_.conn(), "mimeon fill stopped");
        while (PGresult* result = db_.pq().PQgetResult(db_.conn())) db_.pq().PQclear(result);
    }

private:
    // "table orders, row 1234: new row ... violates check constraint ...": the row from the COPY's
    // context ("COPY orders, line 1234: ...").
    std::string describe(const PGresult* result) const {
        const std::string message = firstLine(db_.pq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        const std::string context = firstLine(db_.pq().PQresultErrorField(result, PG_DIAG_CONTEXT));
        std::string row;
        if (const std::size_t at = context.find(", line "); at != std::string::npos) {
            const std::size_t start = at + 7;
            std::size_t end = start;
            while (end < context.size() && context[end] >= '0' && context[end] <= '9') ++end;
            row = context.substr(start, end - start);
            if (firstRow_ != 0 && !row.empty()) row = std::to_string(firstRow_ + std::strtoull(row.c_str(), nullptr, 10));
        }
        return "table " + table_ + (row.empty() ? "" : ", row " + row) + ": " + message;
    }

    Connection& db_;
    std::string table_;
    std::uint64_t firstRow_;
    std::function<void()> then_, check_;
    bool ended_ = false;
};

// The schema's own text, in the transaction open. pg_dump's sets the search_path to '' for the
// rest of the session, which would hide the tables it made from the COPYs after it: the path is
// put back as it was.
void runSchema(Connection& db, const std::string& schemaText) {
    const std::string path = db.query("SELECT pg_catalog.current_setting('search_path')", {}, "cannot read the search_path")[0][0];
    db.exec(schemaText, "cannot create the tables from the schema");
    db.query("SELECT pg_catalog.set_config('search_path', $1, false)", {path}, "cannot set the search_path back after the schema");
}

// Another shard's failure or silence, which stops this one.
class OtherShard : public LoadError {
public:
    using LoadError::LoadError;
};

// A shard's place among the N loading the same run into one database at once. They meet in a
// table of the database, mimeon_fill_shards (made, and dropped once the run is over, under an
// advisory lock): a row per shard of the run, saying how many tables (in the plan's order) it has
// committed, whether it failed and why, and when it was last heard from (a thread of its own
// says so every second, on a connection of its own). A shard loads a table's slice once every
// shard has committed the tables it references (those before it, for a reference to itself),
// each slice in a transaction of its own, which also counts it done. A shard that fails says so
// there and the others stop; one silent for the wait stops them too. The run is told from an
// earlier one of the same seed and N by a generation: a shard joins the latest if its own place
// there is free and the run is alive, else begins the next.
class Shards {
public:
    Shards(Connection& db, const std::string& connection, const Plan& plan, const WriteOptions& options, const std::string& schemaText,
           const LoadOptions& load)
        : db_(db), connection_(connection), plan_(plan), load_(load), shard_(options.shard), shards_(options.shards) {
        name_ = "shard " + std::to_string(shard_ + 1) + "/" + std::to_string(shards_);
        run_ = "seed " + std::to_string(plan.seed) + ", " + std::to_string(shards_) + " shards";
        // The schema, and every table's count and every column's choice (the recipe's among them).
        const std::string print = schemaText + (load.create ? "\ncreate\n" : "\n") + explainPlan(plan);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(generator::fnv1a64(print)));
        fingerprint_ = hex;
    }
    ~Shards() { stopHeartbeat(); }
    Shards(const Shards&) = delete;
    Shards& operator=(const Shards&) = delete;

    const std::string& name() const { return name_; }
    // Another shard's failure, as the heartbeat last heard of it (empty if none): what stops a
    // COPY under way at once, on a connection that cannot ask meanwhile.
    std::string halted() {
        std::lock_guard<std::mutex> hold(mutex_);
        return halted_;
    }

    // Takes a place in the run; true for the first shard of it, which makes the tables with --create.
    bool join() {
        lock();
        struct Unlock {
            Shards& shards;
            ~Unlock() { shards.unlock(); }
        } unlock{*this};
        const auto schema = db_.query("SELECT current_schema()", {}, "cannot find a schema for the shards to meet in");
        if (schema.empty() || schema[0][0].empty()) throw LoadError("cannot find a schema for the shards to meet in (the search_path names none)");
        table_ = doubleQuoted(schema[0][0]) + ".mimeon_fill_shards";
        if (db_.query("SELECT to_regclass($1) IS NULL", {table_}, "cannot look for " + table_)[0][0] == "t") {
            db_.exec("CREATE TABLE " + table_ + " (run text NOT NULL, generation integer NOT NULL, shard integer NOT NULL, fingerprint text NOT NULL,"
                     " tables_done integer NOT NULL DEFAULT 0, created boolean NOT NULL DEFAULT false, state text NOT NULL DEFAULT 'loading',"
                     " message text, seen timestamptz NOT NULL DEFAULT clock_timestamp(), PRIMARY KEY (run, generation, shard))",
                     "cannot make the table the shards meet in, " + table_);
        }
        const auto rows = db_.query("SELECT generation, shard, fingerprint, state, extract(epoch FROM clock_timestamp() - seen)::float8 FROM " + table_ +
                                        " WHERE run = $1 AND generation = (SELECT max(generation) FROM " + table_ + " WHERE run = $1)",
                                    {run_}, "cannot read " + table_);
        generation_ = rows.empty() ? 1 : std::stoll(rows[0][0]);
        bool mine = false, failed = false, alive = false, same = true;
        for (const auto& row : rows) {
            mine = mine || std::stoull(row[1]) == shard_ + 1;
            failed = failed || row[3] == "failed" || row[3] == "stopped";
            alive = alive || std::strtod(row[4].c_str(), nullptr) < static_cast<double>(load_.waitSeconds) || row[3] == "over";
            same = same && row[2] == fingerprint_;
        }
        const bool joins = !rows.empty() && !mine && !failed && alive;
        if (joins && !same)
            throw LoadError(name_ + ": the other shards of this run (" + run_ + ") were started with another schema, other counts or without the same --create");
        if (!rows.empty() && !joins) ++generation_;
        db_.query("INSERT INTO " + table_ + " (run, generation, shard, fingerprint) VALUES ($1, $2, $3, $4)",
                  {run_, std::to_string(generation_), std::to_string(shard_ + 1), fingerprint_}, "cannot take a place in " + table_);
        joined_ = std::chrono::steady_clock::now();
        startHeartbeat();
        return !joins;
    }

    // The statement that counts `tables` done (and the tables made) in the transaction that does it.
    void count(std::size_t tables, bool created = false) {
        db_.query("UPDATE " + table_ + " SET tables_done = $4, created = created OR $5 WHERE run = $1 AND generation = $2 AND shard = $3",
                  {run_, std::to_string(generation_), std::to_string(shard_ + 1), std::to_string(tables), created ? "true" : "false"},
                  "cannot count the table done in " + table_);
    }

    // Waits until the shard may load table t (t = the plan's count: until every shard has loaded
    // every table); throws LoadError when another shard failed or is not heard from.
    void waitFor(std::size_t t) {
        const bool all = t == plan_.tables.size();
        std::vector<std::size_t> parents;  // every shard must have committed these
        bool self = false;
        if (!all) {
            for (const PlannedForeignKey& fk : plan_.tables[t].foreignKeys) {
                if (fk.nullShare >= 1) continue;
                if (fk.self) self = true;
                else parents.push_back(fk.parent);
            }
        }
        const std::string what = all ? "the end of the load" : "table " + plan_.tables[t].table->name;
        for (;;) {
            if (const int signal = generator::stopRequested()) throw generator::StopRequested(signal);
            const auto rows = db_.query("SELECT shard, tables_done, created, state, coalesce(message, ''), extract(epoch FROM clock_timestamp() - seen)::float8 FROM " +
                                            table_ + " WHERE run = $1 AND generation = $2 ORDER BY shard",
                                        {run_, std::to_string(generation_)}, "cannot read " + table_);
            std::vector<bool> present(shards_, false);
            bool ready = true, created = !load_.create;
            // A failure first: the others stopped by it.
            for (const auto& row : rows) {
                if (row[3] == "failed")
                    throw OtherShard("shard " + row[0] + "/" + std::to_string(shards_) + " failed (" + row[4] + "); " + name_ + " stopped before " + what);
            }
            for (const auto& row : rows) {
                const std::uint64_t other = std::stoull(row[0]) - 1;
                const std::size_t done = std::stoull(row[1]);
                if (other >= shards_) continue;
                present[other] = true;
                created = created || row[2] == "t";
                const std::string otherName = "shard " + row[0] + "/" + std::to_string(shards_);
                if (row[3] == "stopped" && other != shard_) throw OtherShard(otherName + " stopped (" + row[4] + "); " + name_ + " stopped before " + what);
                const bool finished = row[3] == "over";
                if (!finished && other != shard_ && std::strtod(row[5].c_str(), nullptr) > static_cast<double>(load_.waitSeconds))
                    throw OtherShard(otherName + " has not been heard from for " + std::to_string(load_.waitSeconds) + " s; " + name_ + " stopped before " + what);
                if (all) ready = ready && done >= plan_.tables.size();
                for (std::size_t parent : parents) ready = ready && done > parent;
                if (self && other < shard_) ready = ready && done > t;
            }
            std::string missing;
            for (std::uint64_t i = 0; i < shards_; ++i) {
                if (!present[i]) missing += (missing.empty() ? "" : ", ") + std::to_string(i + 1) + "/" + std::to_string(shards_);
            }
            if (missing.empty() && ready && created) return;
            if (!missing.empty() && std::chrono::steady_clock::now() - joined_ > std::chrono::seconds(load_.waitSeconds))
                throw OtherShard("shard " + missing + " did not start within " + std::to_string(load_.waitSeconds) + " s; " + name_ + " stopped before " + what);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Whether some shard has failed (before a commit, which is then not made).
    void checkNoFailure(const std::string& what) {
        const auto rows = db_.query("SELECT shard, state, coalesce(message, '') FROM " + table_ +
                                        " WHERE run = $1 AND generation = $2 AND state IN ('failed', 'stopped') ORDER BY state, shard",
                                    {run_, std::to_string(generation_)}, "cannot read " + table_);
        if (!rows.empty())
            throw OtherShard("shard " + rows[0][0] + "/" + std::to_string(shards_) + " " + rows[0][1] + " (" + rows[0][2] + "); " + name_ + " rolled back " + what);
    }

    // The shard's end: "over" (after every shard has loaded every table), "failed" (its own
    // failure, `message` saying why) or "stopped" (another's). The last shard of the run to end
    // clears the run's rows, and the table once no run has any. Never throws.
    void end(const std::string& state, const std::string& message) noexcept {
        stopHeartbeat();
        if (table_.empty()) return;
        try {
            db_.query("UPDATE " + table_ + " SET state = $4, message = $5 WHERE run = $1 AND generation = $2 AND shard = $3",
                      {run_, std::to_string(generation_), std::to_string(shard_ + 1), state, message}, "cannot end");
            lock();
            struct Unlock {
                Shards& shards;
                ~Unlock() { shards.unlock(); }
            } unlock{*this};
            // Once no shard of it loads any more (one that never came would begin a run of its own).
            db_.query("DELETE FROM " + table_ + " WHERE run = $1 AND generation = $2 AND NOT EXISTS (SELECT 1 FROM " + table_ +
                          " WHERE run = $1 AND generation = $2 AND state NOT IN ('over', 'failed', 'stopped'))",
                      {run_, std::to_string(generation_)}, "cannot clear");
            if (db_.query("SELECT count(*) FROM " + table_, {}, "cannot count")[0][0] == "0") db_.exec("DROP TABLE " + table_, "cannot drop");
        } catch (const std::exception&) {
            // Left for the next run, which tells it from its own.
        }
    }

private:
    // The advisory lock that the shards of every run take to meet, for at most the wait.
    void lock() {
        db_.exec("SET lock_timeout = '" + std::to_string(load_.waitSeconds) + "s'", "cannot set a lock timeout");
        db_.exec("SELECT pg_advisory_lock(" + std::to_string(static_cast<long long>(generator::fnv1a64("mimeon fill shards") >> 1)) + ")",
                 name_ + ": cannot take the lock the shards meet under");
        db_.exec("RESET lock_timeout", "cannot reset the lock timeout");
    }
    void unlock() noexcept {
        try {
            db_.exec("SELECT pg_advisory_unlock(" + std::to_string(static_cast<long long>(generator::fnv1a64("mimeon fill shards") >> 1)) + ")", "");
        } catch (const std::exception&) {
            // The lock goes with the connection.
        }
    }
    void startHeartbeat() {
        beat_ = std::make_unique<Connection>(connection_);
        beating_ = true;
        heart_ = std::thread([this] {
            const std::vector<std::string> key{run_, std::to_string(generation_), std::to_string(shard_ + 1)};
            std::unique_lock<std::mutex> hold(mutex_);
            while (beating_) {
                hold.unlock();
                std::string failure;
                try {
                    beat_->query("UPDATE " + table_ + " SET seen = clock_timestamp() WHERE run = $1 AND generation = $2 AND shard = $3", key, "");
                    const auto rows = beat_->query("SELECT shard, state, coalesce(message, '') FROM " + table_ +
                                                       " WHERE run = $1 AND generation = $2 AND shard <> $3 AND state IN ('failed', 'stopped') ORDER BY state, shard",
                                                   key, "");
                    if (!rows.empty()) failure = "shard " + rows[0][0] + "/" + std::to_string(shards_) + " " + rows[0][1] + " (" + rows[0][2] + ")";
                } catch (const std::exception&) {
                    // Unheard, the others stop once the wait is over.
                }
                hold.lock();
                if (halted_.empty()) halted_ = failure;
                wake_.wait_for(hold, std::chrono::seconds(1), [this] { return !beating_; });
            }
        });
    }
    void stopHeartbeat() noexcept {
        if (!heart_.joinable()) return;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            beating_ = false;
        }
        wake_.notify_all();
        heart_.join();
        beat_.reset();
    }

    Connection& db_;
    const std::string& connection_;
    const Plan& plan_;
    LoadOptions load_;
    std::uint64_t shard_, shards_;
    std::string name_, run_, fingerprint_, table_;
    long long generation_ = 0;
    std::chrono::steady_clock::time_point joined_;
    std::unique_ptr<Connection> beat_;
    std::thread heart_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool beating_ = false;
    std::string halted_;
};

// Shard I of N, loading at once with the others (see Shards).
void loadShard(Connection& db, const Plan& plan, const WriteOptions& options, const std::string& connection, const std::string& schemaText,
               const LoadOptions& load) {
    Shards shards(db, connection, plan, options, schemaText, load);
    bool open = false;
    try {
        const bool first = shards.join();
        if (load.create && first) {
            db.exec("BEGIN", "cannot begin a transaction");
            open = true;
            runSchema(db, schemaText);
            shards.count(0, true);
            db.exec("COMMIT", "cannot create the tables from the schema");
            open = false;
        }
        shards.waitFor(0);  // every shard there, the tables made
        WriteOptions copy = options;
        copy.format = Format::copy;
        std::size_t next = 0;
        writeFill(plan, copy, [&](const std::string& table) -> std::unique_ptr<generator::Sink> {
            const std::size_t t = next++;
            const PlannedTable& p = plan.tables[t];
            shards.waitFor(t);
            db.exec("BEGIN", "cannot begin a transaction");
            open = true;
            db.exec(copyStatement(p), "table " + table);
            return std::make_unique<CopySink>(db, table, shardRows(p.rows, options.shard, options.shards).first, [&, t, table] {
                // Deferred constraints checked now, and the slice counted in its own transaction.
                db.exec("SET CONSTRAINTS ALL IMMEDIATE", "table " + table);
                shards.checkNoFailure("its rows of table " + table);
                shards.count(t + 1);
                db.exec("COMMIT", "table " + table + ": cannot commit");
                open = false;
            }, [&shards, table] {
                if (const std::string failure = shards.halted(); !failure.empty())
                    throw OtherShard(failure + "; " + shards.name() + " rolled back its rows of table " + table);
            });
        });
        shards.waitFor(plan.tables.size());
        const std::string sequences = sequenceStatements(plan);
        if (!sequences.empty()) db.exec(sequences, "cannot set the sequences past the rows");
    } catch (const generator::StopRequested&) {
        if (open) db.rollback();
        shards.end("failed", "stopped by a signal");
        throw;
    } catch (const OtherShard& stopped) {
        if (open) db.rollback();
        shards.end("stopped", stopped.what());
        throw;
    } catch (const std::exception& failure) {
        if (open) db.rollback();
        shards.end("failed", failure.what());
        throw LoadError(shards.name() + ": " + failure.what());
    }
    shards.end("over", "");
}

}  // namespace

void loadPostgres(const Plan& plan, const WriteOptions& options, const std::string& connection, const std::string& schemaText,
                  const LoadOptions& load) {
    Connection db(connection);
    // While a transaction is open a first stop is only noted: the load rolls back, then ends.
    std::optional<generator::DeferStop> defer;
    defer.emplace();
    bool open = false;
    try {
        if (options.shards > 1) {
            loadShard(db, plan, options, connection, schemaText, load);
            if (const int signal = defer->end()) throw generator::StopRequested(signal);
            return;
        }
        if (!load.perTable) {
            db.exec("BEGIN", "cannot begin a transaction");
            open = true;
        }
        if (load.create) {
            if (load.perTable) db.exec("BEGIN", "cannot begin a transaction");
            runSchema(db, schemaText);
            if (load.perTable) db.exec("COMMIT", "cannot create the tables from the schema");
        }
        WriteOptions copy = options;
        copy.format = Format::copy;
        writeFill(plan, copy, [&](const std::string& table) -> std::unique_ptr<generator::Sink> {
            if (load.perTable) {
                if (open) db.exec("COMMIT", "table " + table + ": cannot commit the table before it");
                db.exec("BEGIN", "cannot begin a transaction");
                open = true;
            }
            for (const PlannedTable& p : plan.tables) {
                if (p.table->name == table) db.exec(copyStatement(p), "table " + table);
            }
            return std::make_unique<CopySink>(db, table);
        });
        const std::string sequences = sequenceStatements(plan);
        if (!sequences.empty()) db.exec(sequences, "cannot set the sequences past the rows");
        db.exec("COMMIT", "cannot commit");
        open = false;
    } catch (const generator::StopRequested&) {
        if (open) db.rollback();
        throw;
    } catch (...) {
        if (open) db.rollback();
        if (const int signal = defer->end()) throw generator::StopRequested(signal);
        throw;
    }
    if (const int signal = defer->end()) throw generator::StopRequested(signal);
}

}  // namespace mimeon::fill
