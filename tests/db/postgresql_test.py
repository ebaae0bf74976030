"""The sql and csv formats loaded into a real, throwaway PostgreSQL server through psql."""

import concurrent.futures
import os
import subprocess
import tempfile
import unittest

import dbtest
from dbtest import FIELDS, expected_records, mimeon
from pg_server import PgServer

server = None


def setUpModule():
    global server
    server = PgServer().start()


def tearDownModule():
    server.stop()


def rows(table, fields):
    """The table's rows, sorted (a heap keeps no order), every column as text, birth_date as the date it
    parsed to."""
    columns = ", ".join("to_char(birth_date, 'YYYY-MM-DD')" if f == "birth_date" else f for f in fields)
    out = server.psql(f"SELECT {columns} FROM {table}")
    return sorted(line.split("\t") for line in out.splitlines())


def records(fields, *args):
    """The records of these options, as NDJSON gives them, sorted like rows()."""
    return sorted([record[f] for f in fields] for record in expected_records(*args))


class PostgreSqlTest(unittest.TestCase):
    def setUp(self):
        server.psql("DROP TABLE IF EXISTS people; DROP TABLE IF EXISTS staff")

    def test_sql_output_loads_with_every_value_and_typed_columns(self):
        # 12,500 records: a whole transaction of ten INSERTs, then a short one ending in a short INSERT.
        args = ["--data", "card", "--count", "12500", "--seed", "42"]
        sql = mimeon(*args, "--format", "sql").stdout
        server.psql(None, stdin=sql)
        self.assertEqual(rows("people", FIELDS), records(FIELDS, *args))
        types = server.psql("SELECT column_name, data_type FROM information_schema.columns "
                            "WHERE table_name = 'people' ORDER BY ordinal_position")
        self.assertEqual(types.splitlines(), [f + "\t" + ("date" if f == "birth_date" else "text") for f in FIELDS])
        # Leading zeros kept, and real dates to compute with.
        self.assertEqual(server.psql("SELECT count(*) > 0 FROM people WHERE zip LIKE '0%'").strip(), "t")
        self.assertEqual(server.psql("SELECT min(birth_date) >= date '1960-01-01', max(birth_date) < date '1985-01-01',"
                                     " count(*) FILTER (WHERE extract(day FROM birth_date) > 28) FROM people").split(),
                         ["t", "t", "0"])

    def test_sql_output_into_an_existing_table_of_another_name_and_chosen_columns(self):
        fields = ["last_name", "birth_date", "zip"]
        args = ["--count", "1001", "--seed", "7", "--fields", ",".join(fields)]
        server.psql(None, stdin=mimeon(*args, "--start", "5", "--format", "sql", "--table", "staff").stdout)
        server.psql(None, stdin=mimeon(*args, "--format", "sql", "--table", "staff").stdout)
        self.assertEqual(rows("staff", fields), sorted(records(fields, *args, "--start", "5") + records(fields, *args)))

    def test_csv_output_loads_with_copy_into_the_table_the_sql_format_creates(self):
        args = ["--count", "3000", "--seed", "9"]
        server.psql(None, stdin=mimeon("--count", "0", "--format", "sql").stdout)
        with tempfile.TemporaryDirectory() as work:
            csv = os.path.join(work, "people.csv")
            mimeon(*args, "--output", csv)
            server.psql(f"\\copy people FROM '{csv}' CSV HEADER")
        self.assertEqual(rows("people", FIELDS), records(FIELDS, *args))

    def test_the_users_table_fields_load_with_their_types(self):
        fields = ["id", "uuid", "email", "username", "age", "first_name", "birth_date"]
        args = ["--count", "2500", "--seed", "3", "--start", "9223372036854770000", "--fields", ",".join(fields)]
        server.psql(None, stdin=mimeon(*args, "--format", "sql").stdout)
        types = server.psql("SELECT column_name, data_type FROM information_schema.columns "
                            "WHERE table_name = 'people' ORDER BY ordinal_position")
        self.assertEqual(types.splitlines(), ["id\tbigint", "uuid\tuuid", "email\ttext", "username\ttext",
                                              "age\tinteger", "first_name\ttext", "birth_date\tdate"])
        got = sorted(line.split("\t") for line in server.psql(
            "SELECT id, uuid, email, username, age, first_name, to_char(birth_date, 'YYYY-MM-DD') FROM people").splitlines())
        self.assertEqual(got, sorted([str(r[f]) for f in fields] for r in expected_records(*args)))
        # A data set's ids count from 1: the last record's id is its number + 1.
        self.assertEqual(server.psql("SELECT max(id) = 9223372036854772500, count(DISTINCT uuid), "
                                     "bool_and(age = extract(year FROM age(date '2025-01-01', birth_date))) FROM people").split(),
                         ["t", "2500", "t"])

    def test_ten_million_people_meet_the_keys_the_table_declares(self):
        """id, uuid, email and username are distinct by construction: the sql format's table declares
        them PRIMARY KEY and UNIQUE, and ten million records of the default data set load into it."""
        fields = "id,uuid,email,username,first_name,last_name,age"
        server.psql(None, stdin=mimeon("-n", "0", "-f", "sql", "--fields", fields).stdout)
        keys = server.psql("SELECT c.constraint_type, k.column_name FROM information_schema.table_constraints c "
                           "JOIN information_schema.key_column_usage k USING (constraint_name) "
                           "WHERE c.table_name = 'people' ORDER BY k.column_name")
        self.assertEqual(keys.splitlines(), ["UNIQUE\temail", "PRIMARY KEY\tid", "UNIQUE\tusername", "UNIQUE\tuuid"])
        with subprocess.Popen([dbtest.MIMEON, "-q", "-n", "1e7", "-s", "1", "-j", "4", "--fields", fields],
                              stdout=subprocess.PIPE) as made:
            loaded = subprocess.run(server.psql_args("-c", "\\copy people FROM STDIN CSV HEADER"), stdin=made.stdout,
                                    capture_output=True, timeout=280)
        self.assertEqual((made.returncode, loaded.returncode, loaded.stderr), (0, 0, b""))
        self.assertEqual(server.psql("SELECT count(*), min(id), max(id) FROM people").split(), ["10000000", "1", "10000000"])
        # The card's emails are drawn, not distinct: its table declares no keys.
        self.assertNotIn(b"UNIQUE", mimeon("--data", "card", "-n", "0", "-f", "sql", "--fields", fields).stdout)

    def test_national_surnames_with_an_apostrophe_load(self):
        # O'Brien and the like: the sql format doubles the quote, PostgreSQL reads the name back.
        fields = ["first_name", "last_name", "city", "county"]
        args = ["--data", "us", "--count", "5000", "--seed", "8", "--fields", ",".join(fields)]
        server.psql(None, stdin=mimeon(*args, "--format", "sql").stdout)
        expected = records(fields, *args)
        self.assertGreater(sum("'" in r[1] for r in expected), 5)
        self.assertEqual(rows("people", fields), expected)

    def test_every_word_postgresql_reserves_is_refused_and_every_other_keyword_loads(self):
        keywords = [line.split("\t") for line in server.psql("SELECT word, catcode FROM pg_get_keywords()").splitlines()]

        def try_name(word):
            return word, mimeon("--count", "1", "--seed", "1", "--format", "sql", "--table", word, check=False)

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = dict(pool.map(try_name, [word for word, _ in keywords]))
        taken = []
        for word, category in keywords:
            done = results[word]
            if category in ("R", "T"):
                self.assertEqual(done.returncode, 2, word)
                self.assertIn("is a reserved word", done.stderr.decode(), word)
            elif done.returncode == 0:
                taken.append(done.stdout)
            else:
                self.assertIn("is a reserved word", done.stderr.decode(), word)  # reserved by SQLite
        self.assertGreater(len(taken), 300)
        server.psql(None, stdin=b"".join(taken))


if __name__ == "__main__":
    dbtest.main()
