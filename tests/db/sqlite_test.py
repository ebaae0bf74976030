"""The sqlite and sql formats read back by the sqlite3 program."""

import hashlib
import json
import os
import shutil
import sqlite3 as sqlite3_module
import subprocess
import tempfile
import time
import unittest

import dbtest
from dbtest import FIELDS, expected_records, mimeon

SQLITE3 = shutil.which("sqlite3") or "/usr/bin/sqlite3"


def sqlite3(path, sql, stdin=None, options=()):
    args = [SQLITE3, "-bail", *options, path] + ([sql] if sql is not None else [])
    done = subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError(f"sqlite3 failed: {done.stderr.decode()}")
    return done.stdout.decode()


def rows(path, table, fields):
    out = sqlite3(path, f"SELECT {', '.join(fields)} FROM {table} ORDER BY rowid;", options=["-json"])
    return json.loads(out) if out.strip() else []


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class SqliteTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mimeon-sqlite-")
        self.db = os.path.join(self.dir, "people.db")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def assertOnlyFiles(self, *names):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(names))

    def check_people(self, path, expected):
        self.assertEqual(rows(path, "people", FIELDS), expected)
        # Text where leading digits matter; dates that SQLite's date functions read as the same day.
        self.assertEqual(sqlite3(path, "SELECT DISTINCT typeof(zip), typeof(phone), typeof(birth_date) FROM people;"),
                         "text|text|text\n")
        self.assertEqual(sqlite3(path, "SELECT count(*) FROM people WHERE date(birth_date) IS NOT birth_date;"), "0\n")
        self.assertEqual(sqlite3(path, "PRAGMA integrity_check;"), "ok\n")

    def test_sqlite_output_holds_every_value_in_typed_columns(self):
        args = ["--count", "5000", "--seed", "42"]
        mimeon(*args, "--format", "sqlite", "--output", self.db)
        self.check_people(self.db, expected_records(*args))
        self.assertEqual(sqlite3(self.db, "SELECT name, type FROM pragma_table_info('people');").splitlines(),
                         [f + "|" + ("DATE" if f == "birth_date" else "TEXT") for f in FIELDS])
        self.assertOnlyFiles("people.db")
        # The same table as the sql format creates, so a sqlite3 client sees no difference.
        sql_db = os.path.join(self.dir, "from_sql.db")
        sqlite3(sql_db, None, stdin=mimeon(*args, "--format", "sql").stdout)
        self.check_people(sql_db, expected_records(*args))
        self.assertEqual(sqlite3(sql_db, ".schema people"), sqlite3(self.db, ".schema people"))

    def test_the_users_table_fields_in_a_file_and_from_the_sql_format(self):
        fields = ["id", "uuid", "email", "username", "age"]
        args = ["--count", "3000", "--seed", "8", "--start", "40", "--fields", ",".join(fields)]
        expected = expected_records(*args)
        mimeon(*args, "--format", "sqlite", "--output", self.db)
        sql_db = os.path.join(self.dir, "from_sql.db")
        sqlite3(sql_db, None, stdin=mimeon(*args, "--format", "sql").stdout)
        for path, uuid_type in ((self.db, "TEXT"), (sql_db, "UUID")):
            with self.subTest(path=path):
                self.assertEqual(rows(path, "people", fields), expected)
                self.assertEqual(sqlite3(path, "SELECT name, type FROM pragma_table_info('people');").splitlines(),
                                 ["id|BIGINT", f"uuid|{uuid_type}", "email|TEXT", "username|TEXT", "age|INTEGER"])
                # Numbers stored as integers, UUIDs as text whatever the column's affinity.
                self.assertEqual(sqlite3(path, "SELECT DISTINCT typeof(id), typeof(uuid), typeof(age) FROM people;"),
                                 "integer|text|integer\n")

    def test_an_existing_file_is_appended_to_when_its_columns_match_and_replaced_on_request(self):
        first = ["--count", "1500", "--seed", "1"]
        second = ["--count", "700", "--seed", "2"]
        mimeon(*first, "--format", "sqlite", "--output", self.db)
        mimeon(*second, "--format", "sqlite", "--output", self.db)
        self.check_people(self.db, expected_records(*first) + expected_records(*second))
        mimeon(*second, "--format", "sqlite", "--output", self.db, "--replace")
        self.check_people(self.db, expected_records(*second))
        # Another table goes into the same file beside the first.
        staff = ["--count", "10", "--seed", "3", "--fields", "last_name,zip"]
        mimeon(*staff, "--format", "sqlite", "--table", "staff", "--output", self.db)
        self.assertEqual(rows(self.db, "staff", ["last_name", "zip"]), expected_records(*staff))
        self.check_people(self.db, expected_records(*second))
        self.assertOnlyFiles("people.db")

    def test_a_second_run_from_its_start_appends_with_no_repeated_key(self):
        fields = "id,uuid,email,username,first_name"
        first = ["--count", "3000", "--seed", "4", "--fields", fields]
        second = ["--count", "2000", "--seed", "4", "--start", "3000", "--fields", fields]
        mimeon(*first, "--format", "sqlite", "--output", self.db)
        mimeon(*second, "--format", "sqlite", "--output", self.db)
        self.assertEqual(sqlite3(self.db, "SELECT count(*), count(DISTINCT id), min(id), max(id) FROM people;").split("|"),
                         ["5000", "5000", "1", "5000\n"])
        schema = sqlite3(self.db, "SELECT sql FROM sqlite_schema WHERE name = 'people';")
        for column in ("id BIGINT NOT NULL PRIMARY KEY", "uuid TEXT NOT NULL UNIQUE", "email TEXT NOT NULL UNIQUE",
                       "username TEXT NOT NULL UNIQUE"):
            self.assertIn(column, schema)
        # The same records again break the keys: refused, and the file keeps what it held.
        again = mimeon(*first, "--format", "sqlite", "--output", self.db, check=False)
        self.assertEqual(again.returncode, 1, again.stderr)
        self.assertIn(b"UNIQUE constraint failed", again.stderr)
        self.assertEqual(sqlite3(self.db, "SELECT count(*) FROM people;"), "5000\n")
        self.assertOnlyFiles("people.db")

    def test_a_file_that_cannot_be_appended_to_is_refused_and_left_untouched(self):
        not_a_database = os.path.join(self.dir, "notes.db")
        with open(not_a_database, "w") as f:
            f.write("not a database, just notes\n" * 200)
        mimeon("--count", "3", "--fields", "first_name,zip", "--format", "sqlite", "--output", self.db)
        cases = [
            (self.db, "has other columns (first_name TEXT, zip TEXT); use --replace to start it afresh"),
            (not_a_database, "not a SQLite database"),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                before = digest(path)
                done = mimeon("--count", "10", "--format", "sqlite", "--output", path, check=False)
                self.assertEqual(done.returncode, 1)
                stderr = done.stderr.decode()
                self.assertEqual(stderr.count("\n"), 1, stderr)
                self.assertIn(f"mimeon: cannot write '{path}': ", stderr)
                self.assertIn(message, stderr)
                self.assertEqual(digest(path), before)
        self.assertOnlyFiles("people.db", "notes.db")
        # --replace starts afresh in either case.
        mimeon("--count", "4", "--seed", "5", "--format", "sqlite", "--output", not_a_database, "--replace")
        self.check_people(not_a_database, expected_records("--count", "4", "--seed", "5"))

    def test_an_append_checks_the_columns_inside_its_own_transaction(self):
        # Another connection changes the table (zip becomes an INTEGER, which would drop its
        # leading zeros) and holds its write lock while mimeon starts: the columns mimeon checks
        # must be those it then writes into, once it has the lock.
        mimeon("--count", "10", "--seed", "1", "--format", "sqlite", "--output", self.db)
        other = sqlite3_module.connect(self.db, isolation_level=None)
        other.execute("BEGIN IMMEDIATE")
        other.execute("DROP TABLE people")
        other.execute("CREATE TABLE people (" +
                      ", ".join(f + (" INTEGER" if f == "zip" else " DATE" if f == "birth_date" else " TEXT")
                                for f in FIELDS) + ")")
        process = subprocess.Popen([dbtest.MIMEON, "--count", "5", "--format", "sqlite", "--output", self.db],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(0.5)  # mimeon opens the file and waits for the lock
        other.execute("COMMIT")
        other.close()
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 1, stderr)
        self.assertIn(b"its table people has other columns", stderr)
        self.assertEqual(sqlite3(self.db, "SELECT count(*) FROM people;"), "0\n")
        self.assertOnlyFiles("people.db")


if __name__ == "__main__":
    dbtest.main()
