/*
 * Exercises SqliteWriter against real database files on disk, along with FileSink's error message
 * for a directory. The tests write through the writer and then judge the result from outside it:
 * the rows through a separate read-only connection, the file byte for byte, and the directory by
 * its listing. The failure tests share one pattern: record the file's bytes, provoke the error,
 * then require the same bytes and no stray file beside them. The disk budget
 * failing_disk::bytesLeft is shared by the whole process, so the fixture resets it around each
 * test.
 */
#include "generator/output/sqlite_sink.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/output/failing_disk_vfs.h"

namespace mimeon::generator {
namespace {

namespace fs = std::filesystem;

// The rows are passed by position, so each values array below follows this order.
const std::vector<SqlColumn> personColumns{{"first_name", "TEXT"}, {"zip", "TEXT"}, {"birth_date", "DATE"}};

class SqliteWriterTest : public testing::Test {
protected:
    void SetUp() override {
        failing_disk::install();
        failing_disk::bytesLeft = std::numeric_limits<std::int64_t>::max();
        // The process id and the test name keep test processes running at the same time out of
        // each other's directories.
        dir_ = fs::temp_directory_path() /
               ("mimeon-sqlite-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run with the same process id would upset the checks on
        // files().
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "people.db").string();
    }
    void TearDown() override {
        // The budget outlives the fixture, so it is lifted here even when a test ended early while
        // it was low.
        failing_disk::bytesLeft = std::numeric_limits<std::int64_t>::max();
        fs::remove_all(dir_);
    }

    // Names restart at "O'Brien 0" on each call, so two calls repeat names. The apostrophe would
    // break an SQL statement that had the value pasted in, and the zip's leading zero would be
    // lost if it were stored as a number.
    static void writeRows(const std::string& path, int rows, bool replace, const std::string& table = "people") {
        SqliteWriter writer(path, table, personColumns, replace ? ExistingFile::replace : ExistingFile::appendTo);
        for (int i = 0; i < rows; ++i) {
            // The array holds only views, so this string has to live until addRow returns.
            const std::string name = "O'Brien " + std::to_string(i);
            const std::array<std::string_view, 3> values{name, "04101", "1970-04-26"};
            writer.addRow(values);
        }
        writer.commit();
    }

    // A file that can't be opened gives an empty string.
    static std::string bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The answers of one query, a line per row, columns joined by '|'.
    static std::string query(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        // Opening read-only never creates the database, so a missing file fails here instead of
        // passing as an empty one.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::string out;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i > 0) out += '|';
                out += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            }
            out += '\n';
        }
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to make lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(SqliteWriterTest, AppendsToATableWithTheSameColumnsAndReplacesOnRequest) {
    writeRows(path_, 3, false);
    writeRows(path_, 2, false);
    // 3 + 2 rows make 5, but the second call reuses the names numbered 0 and 1, which leaves 3
    // distinct ones.
    EXPECT_EQ(query(path_, "SELECT count(*), count(DISTINCT first_name), min(zip), typeof(zip) FROM people"),
              "5|3|04101|text\n");
    writeRows(path_, 4, true);
    EXPECT_EQ(query(path_, "SELECT count(*) FROM people"), "4\n");
    // The column name notnull is quoted because NOTNULL is also an SQLite operator.
    EXPECT_EQ(query(path_, "SELECT name, type, \"notnull\" FROM pragma_table_info('people')"),
              "first_name|TEXT|1\nzip|TEXT|1\nbirth_date|DATE|1\n");
    EXPECT_EQ(query(path_, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(files(), std::vector<std::string>{"people.db"});
}

TEST_F(SqliteWriterTest, AddsTheTableToAnExistingDatabaseWithoutIt) {
    writeRows(path_, 2, false, "others");
    writeRows(path_, 3, false, "people");
    EXPECT_EQ(query(path_, "SELECT (SELECT count(*) FROM others), (SELECT count(*) FROM people)"), "2|3\n");
}

TEST_F(SqliteWriterTest, RefusesAFileItCannotAppendToAndLeavesItUntouched) {
    struct Case {
        std::string name;
        std::string contents;  // empty: a database whose people table has other columns
        std::string message;
    };
    const std::vector<Case> cases{
        {"other columns", "", "its table people has other columns (first_name TEXT, zip TEXT); use --replace"},
        {"not a database", std::string(4096, 'x'), "not a SQLite database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        if (c.contents.empty()) {
            // Committing without adding a row is enough to leave a people table, here with only
            // two of the three columns.
            SqliteWriter writer(path_, "people", {personColumns[0], personColumns[1]}, ExistingFile::appendTo);
            writer.commit();
        } else {
            std::ofstream(path_, std::ios::binary) << c.contents;
        }
        const std::string before = bytes(path_);
        try {
            writeRows(path_, 1, false);
            ADD_FAILURE() << "no error";
        } catch (const OutputError& error) {
            // Only this part of the message is required, so other text may surround it.
            EXPECT_NE(std::string(error.what()).find("cannot write '" + path_ + "': " + c.message), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(bytes(path_), before);
        EXPECT_EQ(files(), std::vector<std::string>{"people.db"});
    }
}

TEST_F(SqliteWriterTest, AFullDiskLeavesTheOldFileAsItWas) {
    struct Case {
        std::string name;
        int oldRows;  // -1: no file before
        bool replace;
    };
    const std::vector<Case> cases{{"new file", -1, false}, {"replacing", 50, true}, {"appending", 50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        if (c.oldRows >= 0) writeRows(path_, c.oldRows, false);
        const std::string before = c.oldRows >= 0 ? bytes(path_) : "";
        // Set only after the old file is written. Each new row carries at least 9 + 5 + 10 = 24
        // bytes of text, so 20,000 rows need over 480,000 bytes and must run out partway.
        failing_disk::bytesLeft = 200'000;
        try {
            writeRows(path_, 20'000, c.replace);
            ADD_FAILURE() << "no error";
        } catch (const OutputError& error) {
            EXPECT_EQ(std::string(error.what()), "cannot write '" + path_ + "': database or disk is full");
        }
        // Lifted before the checks and before the next case writes its old rows.
        failing_disk::bytesLeft = std::numeric_limits<std::int64_t>::max();
        if (c.oldRows < 0) {
            EXPECT_TRUE(files().empty());
        } else {
            EXPECT_EQ(files(), std::vector<std::string>{"people.db"});
            EXPECT_EQ(bytes(path_), before);
            EXPECT_EQ(query(path_, "PRAGMA integrity_check"), "ok\n");
        }
    }
}

TEST_F(SqliteWriterTest, AWriterDroppedBeforeItsCommitLeavesTheOldFile) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "appending");
        writeRows(path_, 5, true);
        const std::string before = bytes(path_);
        {
            // The inner block destroys the writer without a commit before the file is compared.
            SqliteWriter writer(path_, "people", personColumns, replace ? ExistingFile::replace : ExistingFile::appendTo);
            const std::array<std::string_view, 3> values{"Bob", "98109", "1961-01-02"};
            for (int i = 0; i < 10'000; ++i) writer.addRow(values);
        }
        EXPECT_EQ(bytes(path_), before);
        EXPECT_EQ(files(), std::vector<std::string>{"people.db"});
    }
}

// What the command line's handler does on a first signal during an append: the stop is noted, and
// the writer rolls back at its next step and says so.
TEST_F(SqliteWriterTest, AStopNotedDuringAnAppendRollsItBackAtTheNextStep) {
    for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(atCommit ? "at the commit" : "at a row");
        writeRows(path_, 5, true);
        const std::string before = bytes(path_);
        SqliteWriter writer(path_, "people", personColumns, ExistingFile::appendTo);
        const std::array<std::string_view, 3> values{"Bob", "98109", "1961-01-02"};
        for (int i = 0; i < 1000; ++i) writer.addRow(values);
        // Notes the stop directly, without raising a signal. If it were not accepted, the next
        // step would have nothing to react to, so the test ends here.
        ASSERT_TRUE(deferStop(SIGTERM));
        try {
            if (atCommit) {
                writer.commit();
            } else {
                writer.addRow(values);
            }
            ADD_FAILURE() << "not stopped";
        } catch (const StopRequested& stop) {
            EXPECT_EQ(stop.signal(), SIGTERM);
        }
        // The stop must be used up by the throw, or it would carry over into the next pass.
        EXPECT_EQ(stopRequested(), 0);
        // The writer is still alive here, so the rollback must come from the failing step itself
        // and not from the destructor.
        EXPECT_EQ(bytes(path_), before);
        EXPECT_EQ(query(path_, "SELECT count(*) FROM people"), "5\n");
    }
}

TEST_F(SqliteWriterTest, ADanglingSymbolicLinkIsKeptAndTheDatabaseItNamesWritten) {
    fs::create_directory(dir_ / "real");
    // The relative target is resolved from the link's own directory, so it names the file inside
    // real, which doesn't exist yet.
    fs::create_symlink("real/people.db", path_);
    writeRows(path_, 3, false);
    // Renaming a finished file over path_ would have replaced the link with a plain file.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(query((dir_ / "real" / "people.db").string(), "SELECT count(*) FROM people"), "3\n");
    writeRows(path_, 2, false);  // now through the link to the file: appended
    EXPECT_EQ(query(path_, "SELECT count(*) FROM people"), "5\n");
    EXPECT_TRUE(fs::is_symlink(path_));
}

// A name with a line break or an escape sequence in it cannot break the one line of the message
// or reach the terminal.
TEST_F(SqliteWriterTest, APathInAMessageIsQuotedWithItsControlBytesShown) {
    const fs::path odd = dir_ / "odd\nname\x1b[2J";
    fs::create_directory(odd);
    // The line break (byte 0x0a) and the escape byte (0x1b) appear as hex, while the printable
    // "[2J" stays as it is.
    const std::string shown = "'" + dir_.string() + "/odd\\x0aname\\x1b[2J'";
    try {
        FileSink out(odd.string());
        ADD_FAILURE() << "no error";
    } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write " + shown + ": Is a directory");
    }
    try {
        SqliteWriter writer(odd.string(), "people", personColumns, ExistingFile::appendTo);
        ADD_FAILURE() << "no error";
    } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write " + shown + ": not a regular file");
    }
    try {
        SqliteWriter writer((odd / "nosuch" / "people.db").string(), "people", personColumns, ExistingFile::appendTo);
        ADD_FAILURE() << "no error";
    } catch (const OutputError& error) {
        // Dropping the closing quote lets the rest of the path continue inside the same pair of
        // quotes.
        EXPECT_EQ(std::string(error.what()), "cannot create " + shown.substr(0, shown.size() - 1) +
                                                 "/nosuch/people.db': No such file or directory");
    }
}

TEST_F(SqliteWriterTest, ANewFileDoesNotReplaceOneAnotherRunCreatedMeanwhile) {
    // Opened while path_ doesn't exist, so this writer sets out to create a new file.
    SqliteWriter late(path_, "people", personColumns, ExistingFile::appendTo);
    const std::array<std::string_view, 3> values{"Bob", "98109", "1961-01-02"};
    late.addRow(values);
    writeRows(path_, 7, false);  // another run, started later, finished first
    const std::string before = bytes(path_);
    try {
        late.commit();
        ADD_FAILURE() << "no error";
    } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write '" + path_ +
                                                 "': another run created it meanwhile, so nothing was added "
                                                 "(run again to append to it)");
    }
    EXPECT_EQ(bytes(path_), before);
    // The late writer is still in scope, so its failed commit must already have removed any
    // working file.
    EXPECT_EQ(files(), std::vector<std::string>{"people.db"});
}

}  // namespace
}  // namespace mimeon::generator
