/*
 * Checks the SQL output by running whole or partial generator runs into a string. The text is then
 * counted, executed by SQLite, joined from slices or compared with a stored file. One sqlOf()
 * overload writes a slice of a run with a worker pool, the other a run from a chosen seed without
 * one; both end in bytesOf().
 */
#include "generator/sql_format.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "generator/generator.h"
#include "generator/run.h"
#include "generator/sink.h"

namespace mimeon::generator {
namespace {

// Takes the format from the lookup by name, so these tests also depend on "sql" being registered.
std::unique_ptr<Format> makeSqlFormat(const FormatOptions& options) { return findFormat("sql")->make(options); }

std::string bytesOf(std::shared_ptr<const Format> format, const Generator& generator, const RunPlan& plan, WorkerPool* pool) {
    Run run(std::move(format), generator, plan, pool);
    std::string bytes;
    // The bytes are appended at once, so nothing here relies on the view after the callback
    // returns.
    pullAll(run, [&](std::string_view b) { bytes += b; });
    return bytes;
}

// Writes rows from up to but not including to, out of a run of count rows, with a fixed seed.
std::string sqlOf(std::uint64_t count, std::uint64_t from, std::uint64_t to, const FormatOptions& options = {}) {
    RunPlan plan;
    plan.count = count;
    plan.from = from;
    plan.to = to;
    // Only the slice that starts at row 0 writes the opening and only the one that reaches count
    // writes the end, so joined slices hold each once.
    plan.writeBegin = from == 0;
    plan.writeEnd = to == count;
    WorkerPool pool(3);
    return bytesOf(makeSqlFormat(options), Generator(11), plan, &pool);
}

// FormatOptions as the third argument selects this overload; a number there selects the one above.
std::string sqlOf(std::uint64_t seed, std::uint64_t count, const FormatOptions& options) {
    RunPlan plan;
    plan.count = count;
    plan.to = count;
    return bytesOf(makeSqlFormat(options), Generator(seed), plan, nullptr);
}

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The statements SQLite's parser finds in the whole output, and the rows they leave.
TEST(SqlFormat, BatchesOfAThousandRowsTenToATransactionWhateverTheCount) {
    struct Case {
        std::uint64_t count, inserts, transactions;
    };
    // Inserts are count / 1000 and transactions count / 10000, both rounded up: 25500 rows give 26
    // inserts in 3 transactions. With no rows there are neither, yet the table must exist for the
    // query below.
    const std::vector<Case> cases{{0, 0, 0},     {1, 1, 1},      {999, 1, 1},     {1000, 1, 1},
                                  {1001, 2, 1},  {10000, 10, 1}, {10001, 11, 2},  {25500, 26, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string sql = sqlOf(c.count, 0, c.count);
        EXPECT_EQ(occurrences(sql, "INSERT INTO people "), c.inserts);
        EXPECT_EQ(occurrences(sql, "BEGIN;\n"), c.transactions);
        EXPECT_EQ(occurrences(sql, "COMMIT;\n"), c.transactions);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        char* error = nullptr;
        // The message is streamed only when the check fails, so the null pointer left by a
        // successful run is not printed.
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
        EXPECT_EQ(sqlite3_get_autocommit(db), 1) << "a transaction left open";
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM people", -1, &count, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(static_cast<std::uint64_t>(sqlite3_column_int64(count, 0)), c.count);
        // The statement must be finalized first, as sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(count);
        sqlite3_close(db);
    }
}

TEST(SqlFormat, SlicesCutAnywhereJoinUpToTheWholeRun) {
    const std::uint64_t n = 23'456;
    const std::string whole = sqlOf(n, 0, n);
    // The cuts fall inside a batch (1, 17777), on a batch boundary (1000), on a transaction
    // boundary (10000) and one row to either side of a boundary (999, 1001, 9999).
    const std::vector<std::vector<std::uint64_t>> cuts{{0, 1, n}, {0, 999, 1000, 1001, n}, {0, 9999, 10000, 17777, n}};
    for (const auto& cut : cuts) {
        std::string joined;
        for (std::size_t i = 0; i + 1 < cut.size(); ++i) joined += sqlOf(n, cut[i], cut[i + 1]);
        EXPECT_EQ(joined, whole) << cut[1];
    }
}

TEST(SqlFormat, TheTableAndColumnsAreTheOnesAskedFor) {
    FormatOptions options;
    options.table = "staff";
    options.fields = {Field::birthDate, Field::zip};
    const std::string sql = sqlOf(1, 0, 1, options);
    EXPECT_EQ(sql.substr(0, sql.find("VALUES")),
              "CREATE TABLE IF NOT EXISTS staff (birth_date DATE NOT NULL, zip TEXT NOT NULL);\n"
              "BEGIN;\nINSERT INTO staff (birth_date, zip) ");
    options.table = "drop table people";
    // The name is refused when the format is made, before a run could write anything.
    EXPECT_THROW(makeSqlFormat(options), std::invalid_argument);
}

// The bytes of a seed never change within a major version.
TEST(SqlFormat, TheBytesOfASeedAreTheGoldenOnes) {
    FormatOptions options;
    options.table = "staff";
    options.fields = {Field::firstName, Field::streetAddress, Field::zip, Field::phone, Field::birthDate};
    // Binary mode keeps line ends as they are stored, so the comparison is byte for byte.
    std::ifstream golden(MIMEON_GOLDEN_DIR "/sql_seed5.sql", std::ios::binary);
    ASSERT_TRUE(golden) << "missing golden file";
    EXPECT_EQ(sqlOf(5, 3, options), std::string(std::istreambuf_iterator<char>(golden), {}));
}

}  // namespace
}  // namespace mimeon::generator
