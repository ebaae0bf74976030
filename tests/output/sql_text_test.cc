/*
 * Tests the checks on table names and the writing of string literals for SQL, first against fixed
 * answers and then against SQLite itself. The keyword test and the literal test each open an
 * in-memory database and let its parser decide, so the expectations follow the SQLite library the
 * tests are linked with. No state passes from one test to the next.
 */
#include "generator/sql_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace mimeon::generator {
namespace {

TEST(TableName, TakesPlainIdentifiersAndSaysWhatIsWrongWithOthers) {
    struct Case {
        std::string name;
        std::string problem;  // empty: taken
    };
    // The limit lies between 63 and 64 characters. "ORDER" is refused under its lower-case form
    // while "orders" is taken, so the comparison ignores case and covers the whole word. The name
    // with a NUL in it is given its length of 3, since a string built from the bare pointer would
    // end at the NUL and be the valid name "a".
    const std::vector<Case> cases{
        {"people", ""},
        {"People_2026", ""},
        {"_x", ""},
        {std::string(63, 'a'), ""},
        {"orders", ""},
        {std::string(64, 'a'), "the table name is longer than 63 characters"},
        {"", "the table name is empty"},
        {"2people", "the table name starts with a digit"},
        {"people's", "the table name may hold only ASCII letters, digits and underscores"},
        {"a;b", "the table name may hold only ASCII letters, digits and underscores"},
        {"my people", "the table name may hold only ASCII letters, digits and underscores"},
        {"Jos\xc3\xa9", "the table name may hold only ASCII letters, digits and underscores"},
        {"a\"b", "the table name may hold only ASCII letters, digits and underscores"},
        {"a-b", "the table name may hold only ASCII letters, digits and underscores"},
        {std::string("a\0b", 3), "the table name may hold only ASCII letters, digits and underscores"},
        {"ORDER", "'order' is a reserved word in SQL"},
        {"user", "'user' is a reserved word in SQL"},
        {"transaction", "'transaction' is a reserved word in SQL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableNameProblem(c.name), c.problem) << c.name;
    }
}

// Against SQLite's own keyword list: a word it will not take as a table name is refused, and a word
// that is taken works in every statement the sql and sqlite formats write.
TEST(TableName, RefusesExactlyTheKeywordsSqliteCannotUseAsATable) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    int refused = 0;
    for (int i = 0; i < sqlite3_keyword_count(); ++i) {
        const char* text = nullptr;
        int size = 0;
        ASSERT_EQ(sqlite3_keyword_name(i, &text, &size), SQLITE_OK);
        // The length is needed because SQLite does not end the keyword's text with a NUL.
        const std::string word(text, static_cast<std::size_t>(size));
        const std::string sql = "CREATE TABLE IF NOT EXISTS " + word + " (zip TEXT NOT NULL); BEGIN; INSERT INTO " + word +
                                " (zip) VALUES ('1'), ('2'); COMMIT; DROP TABLE " + word + ";";
        const bool works = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // A script that fails after its BEGIN leaves the transaction open, and the next word's
        // BEGIN would then fail for that reason alone. Without an open transaction this is an
        // error that changes nothing, so its result is ignored.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        const std::string problem = tableNameProblem(word);
        if (!works) {
            EXPECT_NE(problem, "") << word;
            ++refused;
        } else if (!problem.empty()) {
            EXPECT_NE(problem.find("is a reserved word"), std::string::npos) << word;  // reserved by PostgreSQL
        }
    }
    // Keeps the test from passing on an empty keyword list or on scripts that all succeed.
    EXPECT_GT(refused, 50);
    sqlite3_close(db);
}

// The literal as SQLite's parser reads it back: one statement, the whole text, the same value.
TEST(SqlString, EveryTextReadsBackAsItselfInOneLiteral) {
    const std::vector<std::string> texts{
        "", "Bob", "O'Brien", "''", "'", "it''s", "back\\slash\\", "two\nlines\r\n", "tab\there",
        "'); DROP TABLE people; --", "José Ñúñez", "\"double\"", "semi;colon", "%_*?",
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const auto& text : texts) {
        std::string sql = "SELECT ";
        appendSqlString(sql, text);
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, &tail), SQLITE_OK) << sql;
        // A literal that closed too early could leave a second statement behind the first; the
        // tail at the terminating NUL shows that the parser took the whole text.
        EXPECT_EQ(*tail, '\0') << sql;
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0))), text);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

}  // namespace
}  // namespace mimeon::generator
