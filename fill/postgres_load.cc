#include "fill/postgres_load.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "generator/output/stop_cleanup.h"
#include "process/shared_library.h"

namespace {

// libpq is loaded when a load first connects: no other run of the program maps it.
#define MIMEON_LIBPQ_FUNCTIONS(X) \
    X(PQconnectdb)                \
    X(PQstatus)                   \
    X(PQerrorMessage)             \
    X(PQexec)                     \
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
    CopySink(Connection& connection, std::string table) : db_(connection), table_(std::move(table)) {}

    void write(std::string_view bytes) override {
        if (const int signal = generator::stopRequested()) {
            abandon();
            throw generator::StopRequested(signal);
        }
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
        }
        return "table " + table_ + (row.empty() ? "" : ", row " + row) + ": " + message;
    }

    Connection& db_;
    std::string table_;
    bool ended_ = false;
};

}  // namespace

void loadPostgres(const Plan& plan, const WriteOptions& options, const std::string& connection, const std::string& schemaText,
                  const LoadOptions& load) {
    Connection db(connection);
    // While a transaction is open a first stop is only noted: the load rolls back, then ends.
    std::optional<generator::DeferStop> defer;
    defer.emplace();
    bool open = false;
    try {
        if (!load.perTable) {
            db.exec("BEGIN", "cannot begin a transaction");
            open = true;
        }
        if (load.create) {
            if (load.perTable) db.exec("BEGIN", "cannot begin a transaction");
            db.exec(schemaText, "cannot create the tables from the schema");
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
