"""mimeon fill: the shop schema filled and loaded into a real, throwaway PostgreSQL server with every
constraint in force; the bytes the same on any number of threads and shards; the refusals; the
recipe's distributions followed (chi-square); a stop leaving nothing half-written."""

import math
import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "db"))
from pg_server import PgServer  # noqa: E402

MIMEON = os.environ.get("MIMEON_BINARY", "")
SHOP = os.path.join(HERE, "shop.sql")
# The tables in the order they are written: parents first.
ORDER = ["users", "addresses", "products", "orders", "order_items", "shipments", "employees", "reviews", "payments"]
ROWS = "users=3000,addresses=4000,products=500,orders=8000,order_items=20000,shipments=5000,employees=700,reviews=6000,payments=3000"
COUNTS = dict(item.split("=") for item in ROWS.split(","))

server = None


def setUpModule():
    global server
    server = PgServer().start()


def tearDownModule():
    server.stop()


def fill(*args, check=True, **kw):
    done = subprocess.run([MIMEON, "fill", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **kw)
    if check and done.returncode != 0:
        raise AssertionError(f"mimeon fill {' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done


def fresh_schema():
    server.psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public; DROP TYPE IF EXISTS order_status CASCADE")
    with open(SHOP, "rb") as f:
        server.psql(None, stdin=f.read())


def table_text(table):
    return server.psql(f"SELECT * FROM {table} ORDER BY 1, 2")


def copy_blocks(script):
    """The data lines of each table's COPY block in an SQL script."""
    blocks, current = {}, None
    for line in script.decode().split("\n"):
        if line.startswith("COPY "):
            current = line.split()[1]
            blocks[current] = []
        elif line == "\\.":
            current = None
        elif current is not None:
            blocks[current].append(line)
    return blocks


class LoadTest(unittest.TestCase):
    def test_the_shop_loads_with_every_constraint_and_the_csv_files_give_the_same_rows(self):
        fresh_schema()
        script = fill(SHOP, "--seed", "11", "--rows", ROWS).stdout
        server.psql(None, stdin=script)
        for table in ORDER:
            self.assertEqual(server.psql(f"SELECT count(*) FROM {table}").strip(), COUNTS[table], table)
        # Every manager is an earlier employee: a tree, no cycles.
        self.assertEqual(server.psql("SELECT count(*) FROM employees WHERE manager_id >= id").strip(), "0")
        self.assertEqual(server.psql("SELECT count(*) FROM employees WHERE manager_id IS NULL").strip(), "1")
        # Both partitions take rows; ids run 1 to N though the key is (id, paid_on).
        self.assertEqual(server.psql("SELECT (SELECT count(*) > 1000 FROM payments_2023), (SELECT count(*) > 1000 FROM payments_2024),"
                                     " (SELECT min(id) || '-' || max(id) FROM payments)").split(), ["t", "t", "1-3000"])
        # An order's line numbers are 1 to 3: the key (order_id, line_no) has just the room its rows need.
        self.assertEqual(server.psql("SELECT min(line_no), max(line_no) FROM order_items").split(), ["1", "3"])
        self.assertEqual(server.psql("SELECT count(DISTINCT n) > 3 FROM (SELECT count(*) n FROM orders o "
                                     "JOIN users u ON u.id = o.user_id GROUP BY u.id) c").strip(), "t")
        # The sequences continue after the rows: a new row takes the next number.
        server.psql("INSERT INTO users (email, username, first_name, last_name, birth_date) "
                    "VALUES ('a@example.com', 'a', 'A', 'B', '2000-01-01')")
        self.assertEqual(server.psql("SELECT max(id) FROM users").strip(), str(int(COUNTS["users"]) + 1))
        # The person of a row is one person: the email is made of the row's names.
        mismatched = server.psql("SELECT count(*) FROM users WHERE id <= 3000 AND email NOT LIKE "
                                 "lower(left(regexp_replace(first_name, '[^A-Za-z]', '', 'g'), 1)) || '%'")
        self.assertEqual(mismatched.strip(), "0")
        server.psql("DELETE FROM users WHERE id > 3000")
        loaded = {table: table_text(table) for table in ORDER}

        fresh_schema()
        with tempfile.TemporaryDirectory() as folder:
            fill(SHOP, "--seed", "11", "--rows", ROWS, "--format", "csv", "-o", folder)
            self.assertEqual(sorted(os.listdir(folder)), sorted(t + ".csv" for t in ORDER))
            for table in ORDER:
                with open(os.path.join(folder, table + ".csv"), "rb") as f:
                    header = f.readline().decode().strip()
                    server.psql(None, stdin=f"\\copy {table} ({header}) FROM STDIN (FORMAT csv)\n".encode() + f.read() + b"\\.\n")
        for table in ORDER:
            self.assertEqual(table_text(table), loaded[table], table)


def url_of(name):
    return f"postgresql:///{name}?host={server.dir}&user={server.user}"


def database(name):
    server.psql(f"DROP DATABASE IF EXISTS {name}")
    server.psql(f"CREATE DATABASE {name}")
    return url_of(name)


def written(folder, name, text):
    """A file of that text in the folder, by its path."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def psql_in(name, sql, stdin=None):
    args = server.psql_args("-A", "-t")
    args[args.index("postgres")] = name
    done = subprocess.run(args + (["-c", sql] if sql else []), input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return done.stdout.decode()


class CopyIntoPostgreSqlTest(unittest.TestCase):
    def test_to_a_database_made_from_the_schema_gives_the_scripts_rows(self):
        url = database("fill_to")
        fill(SHOP, "--seed", "11", "--rows", ROWS, "--to", url, "--create", "-j", "3")
        for table in ORDER:
            self.assertEqual(psql_in("fill_to", f"SELECT count(*) FROM {table}").strip(), COUNTS[table], table)
        # The same rows as the script gives.
        script = copy_blocks(fill(SHOP, "--seed", "11", "--rows", ROWS).stdout)
        got = psql_in("fill_to", "COPY (SELECT * FROM orders ORDER BY id) TO STDOUT").rstrip("\n").split("\n")
        self.assertEqual(got, script["orders"])
        # The sequences continue after the rows.
        self.assertEqual(psql_in("fill_to", "SELECT nextval(pg_get_serial_sequence('orders', 'id'))").strip(), str(int(COUNTS["orders"]) + 1))

    def test_a_failing_row_rolls_the_load_back_and_is_named(self):
        script = copy_blocks(fill(SHOP, "--seed", "11", "--rows", ROWS).stdout)
        # The first order of 500 or more, which the added CHECK refuses, counted from 1.
        failing = next(i for i, line in enumerate(script["orders"], 1) if float(line.split("\t")[4]) >= 500)
        for mode, loaded in [([], []), (["--per-table"], ["users", "addresses", "products"])]:
            with self.subTest(mode=mode):
                url = database("fill_fail")
                with open(SHOP, "rb") as f:
                    psql_in("fill_fail", None, stdin=f.read())
                psql_in("fill_fail", "ALTER TABLE orders ADD CONSTRAINT small CHECK (total < 500)")
                done = fill(SHOP, "--seed", "11", "--rows", ROWS, "--to", url, *mode, check=False)
                self.assertEqual(done.returncode, 1)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(f"table orders, row {failing}: new row for relation \"orders\" violates check constraint \"small\"", lines[0])
                for table in ORDER:
                    expected = COUNTS[table] if table in loaded else "0"
                    self.assertEqual(psql_in("fill_fail", f"SELECT count(*) FROM {table}").strip(), expected, table)

    def test_the_password_is_never_shown(self):
        done = fill(SHOP, "--to", f"postgresql://{server.user}:sekrit-word@/no_such_db?host={server.dir}", check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot connect to the database", done.stderr.decode())
        self.assertNotIn("sekrit", done.stderr.decode())
        self.assertEqual(len(done.stderr.decode().splitlines()), 1)


def loaded(name, ddl, args):
    """A fresh database of the schema, the script of `fill args` loaded into it, stopping at its first error."""
    database(name)
    psql_in(name, None, stdin=ddl.encode())
    psql_in(name, None, stdin=b"\\set ON_ERROR_STOP on\n" + fill(*args).stdout)


def table_sums(name):
    """Each table's count and a checksum of its rows, in the database named."""
    return {table: psql_in(name, f"SELECT count(*), md5(coalesce(string_agg(t::text, E'\\n' ORDER BY t::text), '')) FROM {table} t").strip()
            for table in ORDER}


def shards(url, count, *extra):
    """Shards 1 to `count` of the shop, each its own process, started together; their statuses and messages."""
    runs = [subprocess.Popen([MIMEON, "fill", SHOP, "--seed", "11", "--rows", ROWS, "--to", url, "--shard", f"{i}/{count}", "-j", "2", *extra],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for i in range(1, count + 1)]
    messages = [run.communicate(timeout=300)[1].decode() for run in runs]
    return [(run.returncode, message) for run, message in zip(runs, messages)]


class ShardsIntoOneDatabaseTest(unittest.TestCase):
    """N shards loading into one database at the same time, every constraint in force."""

    def test_three_shards_at_once_load_the_rows_of_one_run(self):
        fill(SHOP, "--seed", "11", "--rows", ROWS, "--to", database("fill_one"), "--create")
        one = table_sums("fill_one")
        # One of them makes the tables; the others wait for it. A password in the string is never shown.
        done = shards(database("fill_shards") + "&password=sekrit-word", 3, "--create")
        self.assertEqual(done, [(0, "")] * 3)
        self.assertEqual(table_sums("fill_shards"), one)
        self.assertEqual(psql_in("fill_shards", "SELECT to_regclass('mimeon_fill_shards'), nextval(pg_get_serial_sequence('orders', 'id'))").strip(),
                         "|" + str(int(COUNTS["orders"]) + 1))
        # Again into the same tables: each shard's first slice fails on a key taken, is rolled back, and the others stop.
        again = shards(url_of("fill_shards"), 3)
        self.assertTrue(all(status == 1 and len(message.splitlines()) == 1 for status, message in again), again)
        self.assertTrue(any("duplicate key value violates unique constraint" in message for _, message in again), again)
        self.assertEqual(table_sums("fill_shards"), one)

    def test_a_failing_shard_rolls_back_its_rows_and_stops_the_others(self):
        url = database("fill_shard_fail")
        with open(SHOP, "rb") as f:
            psql_in("fill_shard_fail", None, stdin=f.read())
        # Order 6000 falls in the third shard's slice (rows 5334 to 8000).
        psql_in("fill_shard_fail", "ALTER TABLE orders ADD CONSTRAINT no_6000 CHECK (id <> 6000)")
        done = shards(url + "&password=sekrit-word", 3)
        failure = 'table orders, row 6000: new row for relation "orders" violates check constraint "no_6000"'
        self.assertEqual(done[2], (1, f"mimeon fill: shard 3/3: {failure}\n"))
        for i in (0, 1):
            status, message = done[i]
            self.assertEqual(status, 1)
            self.assertRegex(message, rf"^mimeon fill: shard 3/3 failed \({re.escape(failure)}\); shard {i + 1}/3 (stopped before|rolled back its rows of) table \w+\n$")
        q = lambda sql: psql_in("fill_shard_fail", sql).strip()
        # Its own rows rolled back, no child of a table it did not finish loaded, and the meeting table gone.
        self.assertEqual(q("SELECT (SELECT count(*) FROM orders WHERE id > 5333), (SELECT count(*) FROM order_items), to_regclass('mimeon_fill_shards')"), "0|0|")
        self.assertEqual(q("SELECT count(*) FROM users"), COUNTS["users"])

    def test_a_shard_stopped_by_a_signal_stops_the_others_in_their_copy(self):
        url = database("fill_shard_stop")
        runs = [subprocess.Popen([MIMEON, "fill", SHOP, "--seed", "3", "--rows", "users=1e6", "--to", url, "--create", "--shard", f"{i}/2", "-j", "2"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for i in (1, 2)]
        deadline = time.monotonic() + 60
        # Once both are copying users.
        copying = "SELECT count(*) FROM pg_stat_progress_copy p JOIN pg_class c ON c.oid = p.relid WHERE c.relname = 'users'"
        while psql_in("fill_shard_stop", copying).strip() != "2":
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.05)
        runs[0].send_signal(signal.SIGTERM)
        messages = [run.communicate(timeout=120)[1].decode() for run in runs]
        self.assertEqual([run.returncode for run in runs], [-signal.SIGTERM, 1])
        self.assertEqual(messages[1], "mimeon fill: shard 1/2 failed (stopped by a signal); shard 2/2 rolled back its rows of table users\n")
        self.assertEqual(psql_in("fill_shard_stop", "SELECT (SELECT count(*) FROM users), to_regclass('mimeon_fill_shards')").strip(), "0|")

    def test_a_shard_missing_or_silent_stops_the_others_after_the_wait(self):
        url = database("fill_shard_wait")
        with open(SHOP, "rb") as f:
            psql_in("fill_shard_wait", None, stdin=f.read())
        started = time.monotonic()
        done = fill(SHOP, "--seed", "11", "--rows", ROWS, "--to", url, "--shard", "1/2", "--wait", "2", check=False)
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "mimeon fill: shard 2/2 did not start within 2 s; shard 1/2 stopped before table users\n"))
        self.assertLess(time.monotonic() - started, 60)
        # Shard 2 starts, takes its place and waits for shard 1; stopped there, it falls silent.
        second = subprocess.Popen([MIMEON, "fill", SHOP, "--seed", "11", "--rows", ROWS, "--to", url, "--shard", "2/2"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 60

            def waiting():
                try:
                    return psql_in("fill_shard_wait", "SELECT count(*) FROM mimeon_fill_shards WHERE state = 'loading'").strip() == "1"
                except subprocess.CalledProcessError:  # the table not made yet
                    return False
            while not waiting():
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            second.send_signal(signal.SIGSTOP)
            done = fill(SHOP, "--seed", "11", "--rows", ROWS, "--to", url, "--shard", "1/2", "--wait", "2", check=False)
            self.assertEqual(done.returncode, 1)
            self.assertRegex(done.stderr.decode(), r"^mimeon fill: shard 2/2 (has not been heard from for 2 s|did not start within 2 s); "
                                                   r"shard 1/2 stopped before table \w+\n$")
        finally:
            second.send_signal(signal.SIGCONT)
        message = second.communicate(timeout=60)[1].decode()
        self.assertEqual(second.returncode, 1)
        self.assertRegex(message, r"^mimeon fill: shard 1/2 stopped \(.*\); shard 2/2 stopped before table users\n$")
        # Nothing of the silent shard's; what the other committed before it stopped stays.
        self.assertEqual(psql_in("fill_shard_wait", "SELECT (SELECT count(*) FROM users WHERE id > 1500), to_regclass('mimeon_fill_shards')").strip(), "0|")


PAGILA = os.path.join(HERE, "pagila", "pagila-schema.sql")


class PagilaTest(unittest.TestCase):
    def test_the_pagila_sample_schema_fills_and_loads_with_its_triggers_and_partitions(self):
        url = database("pagila")
        with open(PAGILA, "rb") as f:
            # The dump gives its objects to a role "postgres" that the test server lacks.
            psql_in("pagila", None, stdin=f.read().replace(b"OWNER TO postgres;", b"OWNER TO CURRENT_USER;"))
        explained = fill(PAGILA, "--explain").stdout.decode()
        self.assertRegex(explained, r"payment_date +moments 2022-01-01 00:00:00 to 2022-07-31 23:59:59 UTC; CHECK or partition range")
        fill(PAGILA, "--seed", "5", "--rows", "film=300,payment=5000,rental=4000", "--to", url)
        q = lambda sql: psql_in("pagila", sql).split()
        self.assertEqual(q("SELECT count(*) FROM payment"), ["5000"])
        # Through the parent into its monthly partitions; the film's tsvector kept by its trigger.
        self.assertEqual(q("SELECT count(*) > 5 FROM (SELECT tableoid FROM payment GROUP BY tableoid) p"), ["t"])
        self.assertEqual(q("SELECT count(*) FROM film WHERE fulltext IS DISTINCT FROM "
                           "to_tsvector('pg_catalog.english', coalesce(title, '') || ' ' || coalesce(description, ''))"), ["0"])
        loaded = {t: psql_in("pagila", f"SELECT count(*), md5(string_agg(x::text, '' ORDER BY x::text)) FROM {t} x") for t in ("payment", "rental", "film")}

        # Made from the dump itself by --create (which sets the search_path to '' on its way), in
        # one run and by two shards at once.
        server.psql("DO $$ BEGIN CREATE ROLE postgres; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
        args = [PAGILA, "--seed", "5", "--rows", "film=300,payment=5000,rental=4000", "--create"]
        fill(*args, "--to", database("pagila_create"))
        url = database("pagila_shards")
        runs = [subprocess.Popen([MIMEON, "fill", *args, "--to", url, "--shard", f"{i}/2"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for i in (1, 2)]
        self.assertEqual([(run.communicate(timeout=300)[1], run.returncode) for run in runs], [(b"", 0)] * 2)
        for name in ("pagila_create", "pagila_shards"):
            for t, sums in loaded.items():
                self.assertEqual(psql_in(name, f"SELECT count(*), md5(string_agg(x::text, '' ORDER BY x::text)) FROM {t} x"), sums, (name, t))


class ScriptPerTableTest(unittest.TestCase):
    def test_a_script_per_table_loaded_in_order_gives_the_one_scripts_rows(self):
        fresh_schema()
        server.psql(None, stdin=fill(SHOP, "--seed", "6", "--rows", ROWS).stdout)
        whole = {table: table_text(table) for table in ORDER}
        fresh_schema()
        with tempfile.TemporaryDirectory() as folder:
            fill(SHOP, "--seed", "6", "--rows", ROWS, "-o", folder + "/")
            names = sorted(os.listdir(folder))
            self.assertEqual(names, [f"{i}-{t}.sql" for i, t in enumerate(ORDER, 1)])
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    server.psql(None, stdin=f.read())
        for table in ORDER:
            self.assertEqual(table_text(table), whole[table], table)


class SqliteTest(unittest.TestCase):
    def test_the_shop_as_a_sqlite_file_keeps_its_keys_with_foreign_keys_on(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shop.db")
            fill(SHOP, "--seed", "4", "--rows", ROWS, "--format", "sqlite", "-o", path)
            fill(SHOP, "--seed", "4", "--rows", ROWS, "--format", "csv", "-o", os.path.join(folder, "csv"))
            db = sqlite3.connect(path)
            db.execute("PRAGMA foreign_keys=ON")
            self.assertEqual(db.execute("PRAGMA foreign_key_check").fetchall(), [])
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            for table in ORDER:
                self.assertEqual(db.execute(f"SELECT count(*) FROM {table}").fetchone()[0], int(COUNTS[table]), table)
            # The same rows as the CSV files'.
            with open(os.path.join(folder, "csv", "orders.csv")) as f:
                f.readline()
                expected = [line.rstrip("\n") for line in f]
            got = [",".join(str(v) for v in row) for row in db.execute("SELECT id, user_id, status, placed_at, printf('%.2f', total), ref FROM orders ORDER BY rowid")]
            self.assertEqual(got, expected)
            # The file's constraints are the schema's: a dangling reference, a repeated key, a value off the list.
            for bad in ["INSERT INTO orders (id, user_id, status, placed_at, ref) VALUES (999999, 999999, 'new', '2020-01-01', 'x')",
                        "INSERT INTO users (id, email, username, first_name, last_name, birth_date, created_at) "
                        "SELECT 999999, email, 'u', 'a', 'b', '2000-01-01', '2020-01-01' FROM users LIMIT 1",
                        "UPDATE addresses SET kind = 'moon' WHERE id = 1"]:
                with self.subTest(bad=bad), self.assertRaises(sqlite3.IntegrityError):
                    db.execute(bad)
            db.close()


    def test_an_existing_sqlite_databases_schema_is_filled(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "library.db")
            db = sqlite3.connect(source)
            db.executescript("""
                CREATE TABLE authors (id INTEGER PRIMARY KEY AUTOINCREMENT, first_name VARCHAR(40) NOT NULL,
                    last_name VARCHAR(40) NOT NULL, email TEXT UNIQUE, born DATE);
                CREATE TABLE books (id INTEGER PRIMARY KEY, author_id INTEGER NOT NULL REFERENCES authors(id),
                    isbn CHAR(13) NOT NULL, title TEXT, price DECIMAL(6,2), in_print BOOLEAN, added DATETIME);
                CREATE UNIQUE INDEX books_isbn ON books (isbn);
                CREATE TABLE shelves (book_id INTEGER NOT NULL REFERENCES books, author_id INTEGER NOT NULL REFERENCES authors,
                    PRIMARY KEY (book_id, author_id)) WITHOUT ROWID;
            """)
            db.close()
            explained = fill(source, "--explain").stdout.decode()
            self.assertIn("table books: 1000 rows", explained)
            self.assertRegex(explained, r"author_id +a row's of authors, uniform; REFERENCES authors\(id\)")
            self.assertRegex(explained, r"isbn +text of 1 to 13 characters; words; unique")
            out = os.path.join(folder, "filled.db")
            fill(source, "--seed", "3", "--rows", "authors=300,books=2000,shelves=3000", "--format", "sqlite", "-o", out)
            db = sqlite3.connect(out)
            db.execute("PRAGMA foreign_keys=ON")
            self.assertEqual(db.execute("PRAGMA foreign_key_check").fetchall(), [])
            self.assertEqual(db.execute("SELECT count(*), count(DISTINCT isbn), max(length(isbn)) <= 13 FROM books").fetchone(), (2000, 2000, 1))
            self.assertEqual(db.execute("SELECT count(*) FROM shelves").fetchone(), (3000,))
            self.assertEqual(db.execute("SELECT count(*) FROM authors WHERE email NOT LIKE '%@example.___'").fetchone(), (0,))
            db.close()
            # A CHECK, which SQLite keeps only as text, is refused.
            db = sqlite3.connect(source)
            db.execute("CREATE TABLE t (a INTEGER CHECK (a > 0))")
            db.commit()
            db.close()
            done = fill(source, check=False)
            self.assertEqual(done.returncode, 2)
            self.assertEqual(done.stderr.decode(), f"mimeon fill: {source}: table t: CHECK constraints of a SQLite schema not supported\n")


AWKWARD = """CREATE TYPE awkward_mood AS ENUM ('a\\b', 'tab\tx', 'q"x', 'c,d');
CREATE TABLE awkward (id serial PRIMARY KEY, j json[], m awkward_mood, ms awkward_mood[], b bytea,
    k text CHECK (k IN ('x\\y', 'p,q', ' lead')));
CREATE TABLE awkward_keys (k text PRIMARY KEY CHECK (k IN ('x\\y', 'p,q', 'e"f', 'tab\tz')));
CREATE TABLE awkward_child (id serial PRIMARY KEY, m awkward_mood NOT NULL,
    k text NOT NULL, FOREIGN KEY (k) REFERENCES awkward_keys (k));
"""


class AwkwardTextTest(unittest.TestCase):
    def test_backslashes_tabs_quotes_and_commas_load_as_they_are_by_copy_and_by_csv(self):
        with tempfile.TemporaryDirectory() as folder:
            schema = written(folder, "awkward.sql", AWKWARD)
            url = database("awkward")
            psql_in("awkward", None, stdin=AWKWARD.encode())
            args = [schema, "--seed", "3", "--rows", "awkward=300,awkward_keys=4,awkward_child=200"]
            psql_in("awkward", None, stdin=fill(*args).stdout)
            dump = lambda: {t: psql_in("awkward", f"SELECT * FROM {t} ORDER BY 1") for t in ("awkward", "awkward_keys", "awkward_child")}
            loaded = dump()
            self.assertEqual(psql_in("awkward", "SELECT count(DISTINCT m), count(DISTINCT k) FROM awkward").split("|"), ["4", "3\n"])
            self.assertEqual(psql_in("awkward", "SELECT string_agg(k, '|' ORDER BY k) FROM awkward_keys").strip(), "e\"f|p,q|tab\tz|x\\y")
            psql_in("awkward", "TRUNCATE awkward, awkward_child, awkward_keys")
            out = os.path.join(folder, "csv")
            fill(*args, "--format", "csv", "-o", out)
            for table in ("awkward", "awkward_keys", "awkward_child"):
                with open(os.path.join(out, table + ".csv"), "rb") as f:
                    header = f.readline().decode().strip()
                    psql_in("awkward", None, stdin=f"\\copy {table} ({header}) FROM STDIN (FORMAT csv)\n".encode() + f.read() + b"\\.\n")
            self.assertEqual(dump(), loaded)


# Addresses and spans of time, a UNIQUE address among them, and both as NULL-able columns.
NETWORK = """CREATE TABLE visits (id serial PRIMARY KEY, addr inet NOT NULL UNIQUE, proxy inet, stay interval NOT NULL,
    idle interval);
"""


class InetIntervalTest(unittest.TestCase):
    def test_inet_and_interval_columns_load_by_script_and_by_copy_with_unique_addresses(self):
        with tempfile.TemporaryDirectory() as folder:
            schema = written(folder, "network.sql", NETWORK)
            args = [schema, "--seed", "4", "--rows", "visits=5000"]
            database("network")
            psql_in("network", None, stdin=NETWORK.encode())
            psql_in("network", None, stdin=fill(*args).stdout)
            check = ("SELECT count(*), count(DISTINCT addr), bool_and(addr << inet '10.0.0.0/8'), bool_and(stay >= interval '0' "
                     "AND stay < interval '30 days'), count(DISTINCT stay) > 4000, bool_and(proxy << inet '10.0.0.0/8') FROM visits")
            self.assertEqual(psql_in("network", check).strip(), "5000|5000|t|t|t|t")
            loaded = psql_in("network", "SELECT * FROM visits ORDER BY id")
            # By COPY into a database made from the schema: the same rows.
            fill(*args, "--to", database("network_to"), "--create")
            self.assertEqual(psql_in("network_to", "SELECT * FROM visits ORDER BY id"), loaded)

    def test_a_range_for_them_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            schema = written(folder, "network.sql", NETWORK)
            for line, column in (("visits.stay 0..100\n", "stay"), ("visits.addr 0..9\n", "addr")):
                with self.subTest(line=line):
                    recipe = written(folder, "recipe", line)
                    done = fill(schema, "--recipe", recipe, check=False)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn(f"table visits, column {column}: a range for a column of", done.stderr.decode())


COMPARED = os.path.join(HERE, "compared.sql")
COMPARED_ROWS = "plans=2000,bookings=20000"
# One column's range narrowed (the columns compared with it follow), NULLs on either side of a
# comparison, a law on a column drawn from another, a lower side drawn after a parent's date.
COMPARED_RECIPE = ("plans.price 10..20\nplans.discount null 25%\nbookings.ends_at null 30%\nbookings.check_in null 20%\n"
                   "bookings.last_seq null 10%\nbookings.local_end normal\nbookings.starts_at after plans.created_on\n")
SPANS = "CREATE TABLE spans (id serial PRIMARY KEY, stay interval NOT NULL, longest interval, CHECK (longest >= stay));\n"


class ComparedColumnsTest(unittest.TestCase):
    """CHECKs comparing two columns of a row, kept by drawing one from the other."""

    def test_they_load_into_postgresql_with_every_check_in_force(self):
        with tempfile.TemporaryDirectory() as folder:
            recipe = written(folder, "recipe", COMPARED_RECIPE)
            for extra in ([], ["--recipe", recipe]):
                with self.subTest(extra=extra):
                    url = database("compared")
                    fill(COMPARED, "--seed", "7", "--rows", COMPARED_ROWS, *extra, "--to", url, "--create")
                    q = lambda sql: psql_in("compared", sql).strip().split("|")
                    self.assertEqual(q("SELECT (SELECT count(*) FROM plans), (SELECT count(*) FROM bookings), (SELECT count(lead_id) FROM staff)"),
                                     ["2000", "20000", "999"])
                    # Spread, not pinned to the bound: an end 0 to 30 days after its start, seldom the same gap twice.
                    self.assertEqual(q("SELECT bool_and(ends_at <= starts_at + interval '30 days'), count(DISTINCT ends_at - starts_at) > 10000, "
                                       "count(DISTINCT closes - opens) > 10000, count(DISTINCT local_end - local_start) > 10000 FROM bookings"),
                                     ["t", "t", "t", "t"])
                    self.assertEqual(q("SELECT count(DISTINCT max_qty - min_qty) > 100, count(DISTINCT price - discount) > 500 FROM plans"), ["t", "t"])
                    if extra:
                        # The narrowed price, and the discount and rounded price kept beside it.
                        self.assertEqual(q("SELECT min(price) >= 10, max(price) <= 20, max(discount) <= 20, min(rounded) >= 10, "
                                           "count(*) - count(discount) BETWEEN 400 AND 600 FROM plans"), ["t", "t", "t", "t", "t"])
                        # A start after its plan's day, an end after the start.
                        self.assertEqual(q("SELECT count(*) FROM bookings b JOIN plans p ON p.id = b.plan_id WHERE b.starts_at <= p.created_on"), ["0"])
                        # Where the lower side is NULL the upper one spreads over its own window.
                        self.assertEqual(q("SELECT count(*) - count(ends_at) BETWEEN 5500 AND 6500, count(check_out) FILTER (WHERE check_in IS NULL) > 3500,"
                                           " count(DISTINCT check_out) FILTER (WHERE check_in IS NULL) > 1000 FROM bookings"), ["t", "t", "t"])
            url = database("spans")
            spans = written(folder, "spans.sql", SPANS)
            fill(spans, "--seed", "2", "--rows", "spans=5000", "--to", url, "--create")
            self.assertEqual(psql_in("spans", "SELECT count(*), count(DISTINCT longest - stay) > 4000 FROM spans").strip(), "5000|t")
            # SQLite compares intervals as texts ("10 days" before "2 days"): refused there.
            done = fill(spans, "--format", "sqlite", "-o", os.path.join(folder, "spans.db"), check=False)
            self.assertEqual(done.returncode, 2)
            self.assertIn("table spans, column longest: CHECK (longest >= stay) on intervals cannot be kept in a SQLite file", done.stderr.decode())
            self.assertFalse(os.path.exists(os.path.join(folder, "spans.db")))

    def test_they_hold_in_a_sqlite_file_and_the_bytes_split_as_one_run(self):
        with tempfile.TemporaryDirectory() as folder:
            recipe = written(folder, "recipe", COMPARED_RECIPE)
            path = os.path.join(folder, "compared.db")
            fill(COMPARED, "--seed", "7", "--rows", COMPARED_ROWS, "--recipe", recipe, "--format", "sqlite", "-o", path)
            db = sqlite3.connect(path)
            db.execute("PRAGMA foreign_keys=ON")
            self.assertEqual(db.execute("PRAGMA foreign_key_check").fetchall(), [])
            self.assertEqual(db.execute("SELECT count(*), count(ends_at) < 15000 FROM bookings").fetchone(), (20000, 1))
            # The comparisons are the file's CHECKs too.
            for bad in ["UPDATE bookings SET ends_at = starts_at WHERE id = 1", "UPDATE plans SET max_qty = min_qty WHERE id = 1",
                        "UPDATE bookings SET check_out = check_in WHERE check_in IS NOT NULL"]:
                with self.subTest(bad=bad), self.assertRaises(sqlite3.IntegrityError):
                    db.execute(bad)
            db.close()
            args = [COMPARED, "--seed", "7", "--rows", COMPARED_ROWS, "--recipe", recipe]
            one = fill(*args, "-j", "1").stdout
            self.assertEqual(fill(*args, "-j", "5").stdout, one)
            pieces = [copy_blocks(fill(*args, "--shard", f"{i}/3").stdout) for i in (1, 2, 3)]
            for table, lines in copy_blocks(one).items():
                self.assertEqual(sum((p.get(table, []) for p in pieces), []), lines, table)

    def test_a_recipe_leaving_a_comparison_no_value_is_refused(self):
        for text, message in [
            ("plans.discount 500..600\nplans.price 10..20\n",
             ":14: table plans, column discount: CHECK (discount <= price) leaves the column no value beside its other CHECKs"),
            # Its dates known only row by row, beside a column with a CHECK above.
            ("bookings.local_start after plans.created_on\n",
             ":31: table bookings, column local_start: CHECK (check_in >= local_start) cannot hold for every moment the recipe's after gives"),
            ("bookings.ends_at after plans.created_on\n",
             ":23: table bookings, column ends_at: CHECK (ends_at > starts_at) on a column the recipe draws after another table's: not supported"),
        ]:
            with self.subTest(text=text), tempfile.TemporaryDirectory() as folder:
                done = fill(COMPARED, "--recipe", written(folder, "recipe", text), check=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode().splitlines(), [f"mimeon fill: {COMPARED}{message}"])


class BytesTest(unittest.TestCase):
    def test_threads_and_shards_give_the_bytes_of_one_run(self):
        args = [SHOP, "--seed", "5", "--rows", ROWS]
        one = fill(*args, "-j", "1").stdout
        self.assertEqual(fill(*args, "-j", "7").stdout, one)
        whole = copy_blocks(one)
        pieces = [copy_blocks(fill(*args, "--shard", f"{i}/3", "-j", "3").stdout) for i in (1, 2, 3)]
        for table, lines in whole.items():
            self.assertEqual(sum((p.get(table, []) for p in pieces), []), lines, table)
        with tempfile.TemporaryDirectory() as folder:
            fill(*args, "--format", "csv", "-o", os.path.join(folder, "all"), "-j", "4")
            for i in (1, 2):
                fill(*args, "--format", "csv", "-o", os.path.join(folder, str(i)), "--shard", f"{i}/2", "-j", "2")
            for table in ORDER:
                read = lambda part: open(os.path.join(folder, part, table + ".csv"), "rb").read()
                first, second = read("1"), read("2")
                self.assertEqual(first + second.split(b"\n", 1)[1], read("all"), table)

    def test_children_per_parent_split_across_shards_as_one_run(self):
        with tempfile.NamedTemporaryFile("w") as recipe:
            recipe.write("users = 3000\norders per users 0..9 normal 2\norder_items per orders 1..5\n"
                         "orders.placed_at after users.created_at\nshipments per order_items 0..1\n")
            recipe.flush()
            args = [SHOP, "--seed", "12", "--recipe", recipe.name]
            one = fill(*args, "-j", "1").stdout
            self.assertEqual(fill(*args, "-j", "5").stdout, one)
            whole = copy_blocks(one)
            pieces = [copy_blocks(fill(*args, "--shard", f"{i}/4").stdout) for i in (1, 2, 3, 4)]
            for table, lines in whole.items():
                self.assertEqual(sum((p.get(table, []) for p in pieces), []), lines, table)

    def test_a_table_added_moves_no_byte_of_the_others(self):
        with tempfile.NamedTemporaryFile("w", suffix=".sql") as more:
            more.write(open(SHOP).read() + "\nCREATE TABLE tags (id serial PRIMARY KEY, label text NOT NULL);\n")
            more.flush()
            before = copy_blocks(fill(SHOP, "--seed", "9", "--rows", "users=300").stdout)
            after = copy_blocks(fill(more.name, "--seed", "9", "--rows", "users=300").stdout)
        self.assertEqual(len(after), len(before) + 1)
        for table, lines in before.items():
            self.assertEqual(after[table], lines, table)
        self.assertNotEqual(fill(SHOP, "--seed", "10", "--rows", "users=300").stdout, fill(SHOP, "--seed", "9", "--rows", "users=300").stdout)


# A partition's own CHECKs, in both forms pg_dump and migrations write: declared with PARTITION OF
# or added after, and on a table made on its own and ATTACHed. Every row of the parent keeps them;
# a partition's UNIQUE key is kept unique across the parent.
PARTITIONED = """
CREATE TABLE sales (id int NOT NULL, sold_on date NOT NULL, amount numeric(8,2) NOT NULL, region text NOT NULL,
  code varchar(8), PRIMARY KEY (id, sold_on)) PARTITION BY RANGE (sold_on);
CREATE TABLE sales_2023 PARTITION OF sales (CONSTRAINT big CHECK (amount > 5)) FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');
CREATE TABLE sales_2024 PARTITION OF sales (code WITH OPTIONS CHECK (length(code) >= 3)) FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
ALTER TABLE sales_2024 ADD CONSTRAINT known CHECK (region IN ('north', 'south'));
ALTER TABLE ONLY sales_2024 ADD CONSTRAINT one_code UNIQUE (code);
CREATE TABLE visits (id int NOT NULL, seen_at timestamptz NOT NULL, stay int NOT NULL, PRIMARY KEY (id, seen_at))
  PARTITION BY RANGE (seen_at);
CREATE TABLE visits_early (id int NOT NULL, seen_at timestamptz NOT NULL, stay int NOT NULL, CONSTRAINT short CHECK (stay BETWEEN 1 AND 9),
  CONSTRAINT late CHECK (seen_at >= '2023-06-01 00:00:00+00'));
ALTER TABLE ONLY visits ATTACH PARTITION visits_early FOR VALUES FROM ('2023-01-01 00:00:00+00') TO ('2024-01-01 00:00:00+00');
CREATE TABLE visits_late PARTITION OF visits FOR VALUES FROM ('2024-01-01 00:00:00+00') TO ('2025-01-01 00:00:00+00');
"""


class PartitionCheckTest(unittest.TestCase):
    def test_a_partitions_own_checks_hold_for_the_rows_routed_into_it(self):
        with tempfile.TemporaryDirectory() as folder:
            schema = written(folder, "partitioned.sql", PARTITIONED)
            args = [schema, "--seed", "3", "--rows", "sales=4000,visits=3000"]
            explained = fill(*args, "--explain").stdout.decode()
            self.assertRegex(explained, r"amount +numbers 5\.01 to ")
            self.assertRegex(explained, r"region +one of north south")
            self.assertRegex(explained, r"code +text of 3 to 8 characters")
            self.assertRegex(explained, r"stay +numbers 1 to 9")
            self.assertRegex(explained, r"seen_at +moments 2023-06-01 00:00:00 to 2024-12-31 23:59:59 UTC")
            loaded("partitioned", PARTITIONED, args)
            # Both partitions of each table take rows, every CHECK in force while they went in.
            check = ("SELECT (SELECT count(*) FROM sales_2023) > 1000, (SELECT count(*) FROM sales_2024) > 1000, (SELECT min(amount) > 5 FROM sales),"
                     " (SELECT count(*) FROM visits_early) > 500, (SELECT count(*) FROM visits_late) > 1000, (SELECT count(*) FROM visits)")
            self.assertEqual(psql_in("partitioned", check).strip(), "t|t|t|t|t|3000")
            fill(*args, "--to", database("partitioned_to"), "--create")
            self.assertEqual(psql_in("partitioned_to", "SELECT * FROM sales ORDER BY 1, 2"), psql_in("partitioned", "SELECT * FROM sales ORDER BY 1, 2"))


# A list beside a range of the same column, in one CHECK, in two, from a domain and as an enum's
# labels beside length bounds: only the listed values within the range may be drawn.
LISTED = """
CREATE DOMAIN grade AS int CHECK (VALUE IN (1, 2, 3, 4, 5));
CREATE TYPE size AS ENUM ('s', 'm', 'xl', 'xxl');
CREATE TABLE listed (id serial PRIMARY KEY, level int NOT NULL CHECK (level IN (1, 2, 3) AND level > 1),
  price numeric(6,2) NOT NULL CHECK (price IN (0.50, 9.99, 20.00, 99.95)), mark grade NOT NULL CHECK (mark <= 2),
  tag text NOT NULL CHECK (tag IN ('a', 'bb', 'ccc')), fit size NOT NULL, due date NOT NULL CHECK (due IN ('2020-01-01', '2024-06-01')),
  CONSTRAINT priced CHECK (price BETWEEN 1 AND 50), CONSTRAINT tagged CHECK (length(tag) >= 2), CONSTRAINT fitted CHECK (length(fit::text) <= 2),
  CONSTRAINT later CHECK (due > '2021-01-01'));
"""


class ListBesideRangeTest(unittest.TestCase):
    def test_only_the_listed_values_within_the_range_are_drawn_and_load_with_every_check_in_force(self):
        with tempfile.TemporaryDirectory() as folder:
            schema = written(folder, "listed.sql", LISTED)
            args = [schema, "--seed", "5", "--rows", "listed=3000"]
            explained = fill(*args, "--explain").stdout.decode()
            self.assertRegex(explained, r"level +one of 2 3;")
            self.assertRegex(explained, r"price +one of 9\.99 20\.00;")
            self.assertRegex(explained, r"mark +one of 1 2;")
            self.assertRegex(explained, r"tag +one of bb ccc;")
            self.assertRegex(explained, r"fit +one of s m xl;")
            self.assertRegex(explained, r"due +one of 2024-06-01;")
            loaded("listed", LISTED, args)
            check = "SELECT count(*), count(DISTINCT level), count(DISTINCT price), count(DISTINCT mark), count(DISTINCT tag), count(DISTINCT fit) FROM listed"
            self.assertEqual(psql_in("listed", check).strip(), "3000|2|2|2|2|3")


# Schemas it cannot honour: each refused with one line naming the table, column and clause.
REFUSALS = [
    ("CREATE TABLE t (a int CHECK (a % 2 = 0));", "table t, column a: CHECK not understood"),
    ("CREATE TABLE t (a int[][]);", "table t, column a: type int4 with more than one dimension not supported"),
    ("CREATE TABLE t (a int[] CHECK (a <> '{}'));", "table t, column a: CHECK on an array column not supported"),
    ("CREATE TABLE t (a point);", "table t, column a: type point not supported"),
    # Drawn as a whole number of its smallest units in 64 bits: numeric(100,70) once died of SIGFPE.
    ("CREATE TABLE t (a numeric(100,70));", "table t, column a: type numeric with a scale above 18 not supported"),
    ("CREATE TABLE t (a interval CHECK (a > interval '1 day'));", "table t, column a: CHECK not understood"),
    ("CREATE TABLE t (a int REFERENCES nowhere);", "table t, column a: REFERENCES nowhere, which the schema does not create"),
    ("CREATE TABLE p (a int); CREATE TABLE t (a int REFERENCES p (a));",
     "table t, column a: REFERENCES columns of p that are not its PRIMARY KEY or UNIQUE"),
    ("CREATE TABLE t (a int, b int, c int, CHECK (a + b < c));", "table t: CHECK not understood"),
    ("CREATE TABLE t (a int, b int, CHECK (a < b), CHECK (b <= a));", "table t, column b: CHECK (a < b) in a cycle of CHECKs comparing columns"),
    ("CREATE TABLE t (a int CHECK (a > 100), b int CHECK (b < 50), CHECK (a < b));",
     "table t, column a: CHECK (a < b) leaves the column no value beside its other CHECKs"),
    ("CREATE TABLE t (id int PRIMARY KEY CHECK (id BETWEEN 1 AND 1000), b int CHECK (b <= 500), CHECK (b > id));",
     "table t, column id: CHECK (b > id) cannot hold for every value of the key"),
    ("CREATE TABLE t (id serial PRIMARY KEY, b int CHECK (b < id));", "table t, column id: CHECK (b < id) on a column of a key"),
    ("CREATE TABLE t (a date, b timestamptz CHECK (a < b));", "table t, column b: CHECK (a < b) compares timestamptz with date: not supported"),
    ("CREATE TABLE t (a text, b text, CHECK (a < b));", "table t, column a: CHECK (a < b) compares a column drawn as text: not supported"),
    ("CREATE TABLE p (id int PRIMARY KEY); CREATE TABLE t (a int REFERENCES p, b int CHECK (b > a));",
     "table t, column a: CHECK (b > a) compares a column drawn as a reference: not supported"),
    ("CREATE TABLE t (id serial PRIMARY KEY, up int NOT NULL REFERENCES t CHECK (up <> id));",
     "table t, column up: CHECK (up <> id) cannot hold for the first row, whose reference to the table itself is NOT NULL"),
    ("CREATE TABLE t (a real, b real CHECK (b > a));", "table t, column b: CHECK (b > a) on real columns, which may round"),
    ("CREATE TABLE t (a int CHECK (a BETWEEN 1 AND 2), b int CHECK (b BETWEEN 1 AND 2), c int CHECK (c BETWEEN 1 AND 2),"
     " CHECK (a <> b AND a <> c));", "table t, column a: CHECK (a <> b) leaves the column no value"),
    ("CREATE TABLE t (a boolean UNIQUE);", "table t: 1000 rows, but UNIQUE (a) allows only 2 distinct values"),
    ("CREATE TABLE t (a int, EXCLUDE USING gist (a WITH =));", "table t: constraint EXCLUDE not supported"),
    ("CREATE TABLE t (a int) PARTITION BY RANGE (a);", "table t, column a: PARTITION BY RANGE with no partition to hold its rows"),
    ("CREATE TABLE t (a int) PARTITION BY RANGE (a); CREATE TABLE t1 PARTITION OF t FOR VALUES FROM (1) TO (5);"
     " CREATE TABLE t2 PARTITION OF t FOR VALUES FROM (6) TO (9);", "table t, column a: the partitions leave gaps between their bounds"),
    ("CREATE TABLE a (id int PRIMARY KEY, b int NOT NULL); CREATE TABLE b (id int PRIMARY KEY, a int NOT NULL REFERENCES a);"
     " ALTER TABLE a ADD FOREIGN KEY (b) REFERENCES b;", "REFERENCES b in a cycle of NOT NULL references"),
    ("CREATE TABLE t (a int CHECK (a > 5 AND a < 6));", "table t, column a: CHECK leaves no value of its type"),
    ("CREATE TABLE t (a int CHECK (a IN (1, 2) AND a > 2));", "table t, column a: CHECK leaves no value (none of its listed values is within"),
    ("CREATE TABLE t (a text CHECK (a IN ('x', 'yy')), CHECK (length(a) > 2));", "table t, column a: CHECK leaves no value (none of its listed values"),
    ("CREATE TABLE t (a text CHECK (a IN ('x', 'y') AND a = 'z'));", "table t, column a: CHECK leaves no value"),
    # A partition's CHECK, kept by every row of the parent: one it cannot honour, and ones that
    # leave no row a value, beside its bounds or another partition's CHECK.
    ("CREATE TABLE t (a int, b int) PARTITION BY RANGE (a); CREATE TABLE t1 PARTITION OF t (CHECK (b % 2 = 0)) FOR VALUES FROM (1) TO (5);",
     "table t1: CHECK not understood"),
    ("CREATE TABLE t (a int, b int) PARTITION BY RANGE (a); CREATE TABLE t1 (a int, b int CHECK (b ~ 'x'));"
     " ALTER TABLE t ATTACH PARTITION t1 FOR VALUES FROM (1) TO (5);", "table t1, column b: CHECK not understood"),
    ("CREATE TABLE t (a int, b int) PARTITION BY RANGE (a); CREATE TABLE t1 PARTITION OF t FOR VALUES FROM (1) TO (5);"
     " ALTER TABLE t1 ADD CHECK (a > 7);", "table t1, column a: its CHECK, kept by every row of t, leaves no value for a partition to hold"),
    ("CREATE TABLE t (a int, b int) PARTITION BY RANGE (a); CREATE TABLE t1 PARTITION OF t (CHECK (b > 5)) FOR VALUES FROM (1) TO (5);"
     " CREATE TABLE t2 (a int, b int CHECK (b < 3)); ALTER TABLE t ATTACH PARTITION t2 FOR VALUES FROM (5) TO (9);",
     "table t2, column b: its CHECK, kept by every row of t, leaves no value for a partition to hold"),
    ("CREATE TABLE t (a text, b text) PARTITION BY LIST (a); CREATE TABLE t1 PARTITION OF t FOR VALUES IN ('x', 'y');"
     " ALTER TABLE t1 ADD CHECK (a IN ('z'));", "table t1, column a: its CHECK, kept by every row of t, leaves no value for a partition to hold"),
    ("CREATE TABLE t (a varchar(2) UNIQUE);", "table t: 1000 rows, but UNIQUE (a) allows only 100 distinct values"),
    ("CREATE TABLE t (a int;", "syntax error"),
    ("CREATE TABLE t AS SELECT 1;", "CREATE TABLE AS: cannot be filled"),
    ("CREATE TABLE t (a text CHECK (a ~ '^[a-z]+$'));", "table t, column a: CHECK not understood"),
    ("CREATE TABLE p (id int PRIMARY KEY); CREATE TABLE t (a int REFERENCES p CHECK (a < 100));",
     "table t, column a: a CHECK on a reference that its parent's values may not keep"),
]


class RefusalTest(unittest.TestCase):
    def test_each_refusal_is_one_line_with_status_2_and_nothing_written(self):
        for ddl, message in REFUSALS:
            with self.subTest(ddl=ddl), tempfile.NamedTemporaryFile("w", suffix=".sql") as schema:
                schema.write(ddl + "\n")
                schema.flush()
                done = fill(schema.name, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(message, lines[0])
                self.assertTrue(lines[0].startswith("mimeon fill: " + schema.name + ":1: "), lines[0])

    def test_a_table_name_never_puts_a_file_outside_the_folder(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.NamedTemporaryFile("w", suffix=".sql") as schema:
            schema.write('CREATE TABLE "../../escape" (id int PRIMARY KEY); CREATE TABLE ".hidden" (id int);\n')
            schema.flush()
            out = os.path.join(folder, "out")
            fill(schema.name, "--format", "csv", "-o", out, "--rows", "../../escape=2")
            self.assertEqual(sorted(os.listdir(out)), ["_.._.._escape.csv", "_.hidden.csv"])
            self.assertEqual(sorted(os.listdir(folder)), ["out"])
        with tempfile.NamedTemporaryFile("wb", suffix=".sql") as schema:
            schema.write(b"CREATE TABLE a (id int);\n\0CREATE TABLE b (x inet);\n")
            schema.flush()
            done = fill(schema.name, "--explain", check=False)
            self.assertEqual(done.returncode, 2)
            self.assertIn(":2: a NUL byte in the schema", done.stderr.decode())

    def test_bad_options_are_refused_with_status_2(self):
        for args, message in [
            (["--rows", "users"], "--rows: 'users' is not TABLE=N"),
            (["--rows", "ghosts=5"], "table ghosts: not in the schema"),
            (["--shard", "4/3"], "--shard"),
            (["--format", "xml"], "--format"),
            (["--format", "csv"], "needs -o FOLDER"),
            (["--frobnicate"], "unknown option"),
            (["--to", "postgresql:///x", "--shard", "1/2"], "--shard needs --seed, the same for every shard"),
            # Each shard would draw a seed of its own: references to parent rows no shard makes.
            (["--shard", "1/2"], "--shard needs --seed, the same for every shard (any number, such as --seed 42)"),
            (["--shard", "2/2", "--format", "csv", "-o", "/nonexistent/out"], "--shard needs --seed"),
            (["--shard", "1/3", "--explain"], "--shard needs --seed"),
            (["--wait", "5"], "--wait needs --to and --shard"),
        ]:
            with self.subTest(args=args):
                done = fill(SHOP, *args, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual(len(done.stderr.decode().splitlines()), 1)


def chi_square(observed, expected):
    return sum((observed.get(k, 0) - e) ** 2 / e for k, e in expected.items())


def critical(df):
    """The chi-square value that a true distribution exceeds one time in 10^4 (Wilson-Hilferty)."""
    z = 3.719
    return df * (1 - 2 / (9 * df) + z * math.sqrt(2 / (9 * df))) ** 3


class RecipeTest(unittest.TestCase):
    def test_the_recipe_distributions_are_followed_and_a_wrong_plan_fails(self):
        recipe = ("# a recipe\nusers = 2000\nproducts=50\norders = 40000\norder_items = 1\nreviews = 1\nshipments = 1\n"
                  "orders.user_id zipf 1.2\norders.total 0..99 uniform\nemployees.salary 30000..30099 normal 15\n"
                  "users.phone null 25%\n")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "recipe")
            with open(path, "w") as f:
                f.write(recipe)
            explained = fill(SHOP, "--recipe", path, "--explain").stdout.decode()
            self.assertIn("table orders: 40000 rows", explained)
            self.assertRegex(explained, r"\n  user_id +a row's of users, Zipf; REFERENCES users\(id\)\n")
            out = os.path.join(folder, "csv")
            fill(SHOP, "--recipe", path, "--seed", "3", "--rows", "employees=20000", "--format", "csv", "-o", out)

            def column(table, name):
                with open(os.path.join(out, table + ".csv")) as f:
                    header = f.readline().strip().split(",")
                    at = header.index(name)
                    return [line.rstrip("\n").split(",")[at] for line in f]

            # Zipf over the 2000 users: weight of user k (1-based) as the continuous law gives it.
            users = Counter(int(v) for v in column("orders", "user_id"))
            n, s, total = 2000, 1.2, 40000
            cdf = lambda x: (x ** (1 - s) - 1) / ((n + 1) ** (1 - s) - 1)
            expected = {k: total * (cdf(k + 1) - cdf(k)) for k in range(1, 41)}
            expected["rest"] = total - sum(expected.values())
            observed = {k: users[k] for k in range(1, 41)}
            observed["rest"] = total - sum(observed.values())
            self.assertLess(chi_square(observed, expected), critical(len(expected) - 1))
            # The deliberately wrong plan: the same rows judged as if uniform are refused.
            uniform = {k: total / n for k in range(1, 41)}
            uniform["rest"] = total - sum(uniform.values())
            self.assertGreater(chi_square(observed, uniform), critical(len(uniform) - 1))

            # Uniform totals over 0.00 to 99.00 in cents: ten bins of equal width.
            totals = Counter(min(round(float(v) * 100) // 990, 9) for v in column("orders", "total"))
            self.assertLess(chi_square(totals, {b: total / 10 for b in range(10)}), critical(9))

            # Normal salaries around 30049.5 with a standard deviation of 15, bins of one deviation.
            salaries = [int(v) for v in column("employees", "salary")]
            phi = lambda x: 0.5 * (1 + math.erf(x / math.sqrt(2)))
            edges = [-math.inf, -2, -1, 0, 1, 2, math.inf]
            expected = {i: len(salaries) * (phi(edges[i + 1]) - phi(edges[i])) for i in range(6)}
            binned = Counter(next(i for i in range(6) if (v - 30050) / 15 < edges[i + 1]) for v in salaries)
            self.assertLess(chi_square(binned, expected), critical(5))
            shifted = Counter(next(i for i in range(6) if (v - 30045) / 15 < edges[i + 1]) for v in salaries)
            self.assertGreater(chi_square(shifted, expected), critical(5))

            # A quarter of the phones NULL (empty in CSV).
            phones = column("users", "phone")
            nulls = sum(1 for v in phones if v == "")
            self.assertLess(abs(nulls - 500), 4 * math.sqrt(2000 * 0.25 * 0.75))

    def test_children_per_parent_follow_their_law_and_children_come_after_their_parents(self):
        recipe = ("users = 5000\norders per users 0..6\norder_items per orders 1..4 zipf 1.5\nshipments per order_items 0..1\n"
                  "orders.placed_at after users.created_at\nreviews = 100\npayments = 100\n")
        with tempfile.NamedTemporaryFile("w") as f:
            f.write(recipe)
            f.flush()
            url = database("fill_per")
            fill(SHOP, "--recipe", f.name, "--seed", "8", "--to", url, "--create")
        q = lambda sql: psql_in("fill_per", sql).replace("|", " ").split()
        # Every user 0 to 6 orders; every order 1 to 4 lines, numbered 1 to its count; each line at most one shipment.
        self.assertEqual(q("SELECT min(n), max(n) FROM (SELECT count(o.id) n FROM users u LEFT JOIN orders o ON o.user_id = u.id GROUP BY u.id) c"), ["0", "6"])
        self.assertEqual(q("SELECT count(*) FROM (SELECT order_id FROM order_items GROUP BY order_id HAVING max(line_no) <> count(*) OR min(line_no) <> 1) gaps"), ["0"])
        self.assertEqual(q("SELECT count(*) FROM orders o WHERE NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id)"), ["0"])
        # An order placed 1 to 30 days after its user was created.
        self.assertEqual(q("SELECT count(*) FROM orders o JOIN users u ON u.id = o.user_id WHERE o.placed_at <= u.created_at "
                           "OR o.placed_at > u.created_at + interval '30 days'"), ["0"])
        # Lines per order by Zipf's law over 1 to 4 (exponent 1.5); judged as uniform, the same counts fail.
        counts = Counter(int(n) for n in q("SELECT count(*) FROM order_items GROUP BY order_id"))
        orders = sum(counts.values())
        self.assertGreater(orders, 10000)
        n, s = 4, 1.5
        cdf = lambda x: (x ** (1 - s) - 1) / ((n + 1) ** (1 - s) - 1)
        expected = {k: orders * (cdf(k + 1) - cdf(k)) for k in range(1, 5)}
        self.assertLess(chi_square(counts, expected), critical(3))
        self.assertGreater(chi_square(counts, {k: orders / 4 for k in range(1, 5)}), critical(3))
        # Orders per user uniform over 0 to 6.
        per_user = Counter(int(n) for n in q("SELECT count(o.id) FROM users u LEFT JOIN orders o ON o.user_id = u.id GROUP BY u.id"))
        self.assertLess(chi_square(per_user, {k: 5000 / 7 for k in range(7)}), critical(6))

    def test_a_bad_recipe_line_is_refused_with_its_line(self):
        for text, message in [
            ("users = 10\nusers.email banana\n", ":2: \"banana\" is not a range"),
            ("orders per users 20..0\n", ":1: \"20..0\" is not a range of children"),
            ("orders = 5\norders per users 0..2\n", "table orders: both a count and children per users"),
            ("products per users 0..2\n", "table products: children per users, which it does not reference"),
            ("employees.hired_on after employees.hired_on\n", "after a column of the table itself"),
            ("orders.status after users.created_at\n", "after: both columns must be dates or timestamps"),
            ("users.phone null 120%\n", ":1: a NULL share is 0% to 100%"),
            ("users.email null 5%\n", "table users, column email: a NULL share for a NOT NULL column"),
            ("nobody.x 1..2\n", "table nobody: not in the schema"),
            ("products.price 0..10\n", "table products, column price: the recipe's range is outside the column's CHECK"),
            ("orders.total 0..1e20\n", "table orders, column total: the recipe's range is outside what a numeric column holds"),
            ("employees.salary 1e4..5e4\n", "the recipe's range is outside the column's CHECK"),
        ]:
            with self.subTest(text=text), tempfile.NamedTemporaryFile("w") as recipe:
                recipe.write(text)
                recipe.flush()
                done = fill(SHOP, "--recipe", recipe.name, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr.decode())


class StopTest(unittest.TestCase):
    def test_a_stop_leaves_no_file_in_the_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out")
            run = subprocess.Popen([MIMEON, "fill", SHOP, "--rows", "users=1e9", "--format", "csv", "-o", out, "-j", "2"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 60
            written = False
            while not written and time.monotonic() < deadline:
                written = os.path.isdir(out) and any(os.path.getsize(os.path.join(out, n)) > 1 << 20 for n in os.listdir(out))
                time.sleep(0.05)
            self.assertTrue(written, "a megabyte of users written before the stop")
            run.send_signal(signal.SIGTERM)
            self.assertEqual(run.wait(timeout=30), -signal.SIGTERM)
            self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    if not MIMEON or not os.access(MIMEON, os.X_OK):
        sys.exit("set MIMEON_BINARY to the mimeon binary")
    unittest.main(verbosity=2)
