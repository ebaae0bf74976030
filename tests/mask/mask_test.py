"""mimeon mask, the real binary on real files: a real PostgreSQL database dumped by pg_dump, masked,
and restored into a fresh database with every constraint; CSV read back by Python's csv module;
the refusals, each one line with status 2 and nothing written."""

import csv
import io
import json
import os
import re
import signal
import sqlite3
import stat
import subprocess
import tempfile
import time
import unittest

from pg_server import PgServer, _pg_bin

MIMEON = os.environ["MIMEON"]
server = None

SCHEMA = """
CREATE TABLE customers (
  id integer PRIMARY KEY,
  first_name text NOT NULL,
  last_name text,
  email text NOT NULL UNIQUE CHECK (email LIKE '%@%'),
  username text UNIQUE CHECK (length(username) <= 40),
  phone text CHECK (phone ~ '^[0-9() +.-]+$'),
  birth_date date CHECK (birth_date BETWEEN '1900-01-01' AND '2020-01-01'),
  state char(2),
  note text
);
CREATE TABLE addresses (
  id integer PRIMARY KEY,
  customer_id integer NOT NULL REFERENCES customers(id),
  street_address text NOT NULL,
  city text,
  zip text CHECK (zip ~ '^[0-9]{5}(-[0-9]{4})?$')
);
CREATE TABLE orders (
  id integer PRIMARY KEY,
  customer_id integer NOT NULL REFERENCES customers(id),
  customer_email text NOT NULL REFERENCES customers(email),
  total numeric(10,2) NOT NULL CHECK (total >= 0),
  note text
);
"""

RULES = """# The test's rules: the email keys the customer's person and joins orders to customers.
customers.email       email key=email person unique
customers.first_name  first_name
customers.last_name   last_name
customers.username    username unique
customers.phone       phone
customers.birth_date  birth_date
customers.state       keep
addresses.street_address street_address
addresses.city        city
addresses.zip         zip
orders.customer_email email key=email
"""

MASKED = {"customers": ["first_name", "last_name", "email", "username", "phone", "birth_date"],
          "addresses": ["street_address", "city", "zip"], "orders": ["customer_email"]}

PHONES = ["(206) 555-{:04d}", "206-555-{:04d}", "+1206555{:04d}", "206555{:04d}"]
DATES = ["19{:02d}-0{}-1{}", "0{1}/1{2}/19{0:02d}"]


def fill_sql(n=300):
    """Customers with awkward values (quotes, tabs, backslashes, newlines, NULLs, accents), their
    addresses and orders."""
    lines = []
    for i in range(1, n + 1):
        first = ["Annfirst", "Zoë", "O'Brien", "Tab\tby", "Back\\slash"][i % 5] + f"x{i}"
        last = "NULL" if i % 7 == 0 else f"'Lastname{i}'"
        phone = "NULL" if i % 11 == 0 else "'" + PHONES[i % 4].format(i % 10000) + "'"
        # Years no fake has (the data set's people are 18 to 90), so no fake can equal a real date.
        bd = "NULL" if i % 13 == 0 else "'" + f"19{1 + i % 19:02d}-0{1 + i % 9}-1{i % 9}" + "'"
        note = "E'line\\nbreak'" if i % 3 == 0 else "NULL"
        first_sql = first.replace("\\", "\\\\").replace("'", "''")
        lines.append(f"INSERT INTO customers VALUES ({i}, E'{first_sql}', {last}, 'person{i}@real-mail.test', "
                     f"'user_{i}', {phone}, {bd}, 'WA', {note});")
        lines.append(f"INSERT INTO addresses VALUES ({i}, {i}, '{100 + i} Real Street', 'Realtown', "
                     f"'{i % 100:05d}{'-1234' if i % 2 else ''}');")  # ZIPs no place has
        for j in range(i % 3):
            lines.append(f"INSERT INTO orders VALUES ({i * 10 + j}, {i}, 'person{i}@real-mail.test', {i + j}.50, 'order note');")
    return "\n".join(lines)


JOINS = [
    "SELECT count(*) FROM orders o JOIN customers c ON c.email = o.customer_email",
    "SELECT count(*) FROM orders o JOIN customers c ON c.id = o.customer_id AND c.email = o.customer_email",
    "SELECT count(*) FROM addresses a JOIN customers c ON c.id = a.customer_id",
    "SELECT count(DISTINCT email) FROM customers",
    "SELECT count(*) FROM customers WHERE last_name IS NULL",
    "SELECT count(*) FROM customers WHERE phone IS NULL",
]


def setUpModule():
    global server
    server = PgServer().start()
    server.psql("CREATE DATABASE source")
    psql_db("source", SCHEMA + fill_sql())


def tearDownModule():
    server.stop()


def psql_db(db, sql):
    args = [a if a != "postgres" else db for a in server.psql_args("-A", "-t")]
    done = subprocess.run(args, input=sql.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError(done.stderr.decode())
    return done.stdout.decode()


def pg_dump(db, *extra):
    return subprocess.run([_pg_bin("pg_dump"), "-h", server.dir, "-U", server.user, *extra, db],
                          stdout=subprocess.PIPE, check=True).stdout


def run(*args, stdin=None):
    return subprocess.run([MIMEON, "mask", *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def copy_blocks(dump):
    """{table: (columns, [rows as lists of raw fields])} and the lines outside COPY rows."""
    blocks, outside, current = {}, [], None
    for line in dump.split(b"\n"):
        if current is not None:
            if line == b"\\.":
                current = None
                outside.append(line)
            else:
                blocks[current][1].append(line.split(b"\t"))
            continue
        m = re.match(rb"COPY public\.(\w+) \((.*)\) FROM stdin;", line)
        if m:
            current = m.group(1).decode()
            blocks[current] = ([c.strip().decode() for c in m.group(2).split(b",")], [])
        outside.append(line)
    return blocks, outside


class Workdir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mimeon-mask-")
        self.key = self.path("key")
        self.assertEqual(run("--new-key", self.key).returncode, 0)
        self.rules = self.write("rules.txt", RULES.encode())

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir])

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class Dump(Workdir):
    def test_a_masked_dump_restores_with_every_constraint_and_joins_alike(self):
        dump = self.write("real.sql", pg_dump("source"))
        done = run("--key-file", self.key, "--rules", self.rules, dump, "-o", self.path("masked.sql"))
        self.assertEqual(done.returncode, 0, done.stderr)
        masked = self.read("masked.sql")
        server.psql("DROP DATABASE IF EXISTS restored")
        server.psql("CREATE DATABASE restored")
        psql_db("restored", masked.decode())  # ON_ERROR_STOP: any violated constraint fails here
        for query in JOINS:
            with self.subTest(query=query):
                self.assertEqual(psql_db("restored", query), psql_db("source", query))
        constraints = "SELECT count(*) FROM pg_constraint WHERE connamespace = 'public'::regnamespace"
        self.assertEqual(psql_db("restored", constraints), psql_db("source", constraints))

    def test_no_real_value_of_a_masked_column_is_left_and_every_other_byte_is(self):
        real = pg_dump("source")
        dump = self.write("real.sql", real)
        masked = run("--key-file", self.key, "--rules", self.rules, dump).stdout
        real_blocks, real_outside = copy_blocks(real)
        masked_blocks, masked_outside = copy_blocks(masked)
        all_cells = {cell for _, rows in masked_blocks.values() for row in rows for cell in row}
        self.assertEqual(masked_outside, real_outside)
        for table, (columns, rows) in real_blocks.items():
            out_rows = masked_blocks[table][1]
            self.assertEqual(len(out_rows), len(rows))
            for column_index, column in enumerate(columns):
                real_values = [r[column_index] for r in rows]
                fake_values = [r[column_index] for r in out_rows]
                if column in MASKED[table] if table in MASKED else False:
                    # NULL stays NULL; no real value anywhere in the output.
                    self.assertEqual([v == b"\\N" for v in fake_values], [v == b"\\N" for v in real_values])
                    # No real value in any cell of the output, nor anywhere in it where it is long
                    # enough not to occur by chance (a five-digit ZIP may be part of a fake phone).
                    for value in set(real_values) - {b"\\N", b""}:
                        if value in all_cells or (len(value) >= 8 and value in masked):
                            self.fail(f"{table}.{column}: the real {value!r} is in the output")
                else:
                    self.assertEqual(fake_values, real_values, f"{table}.{column}")
        # Phones and dates keep their forms.
        cols, rows = masked_blocks["customers"]
        shapes = [rb"\(\d{3}\) \d{3}-\d{4}", rb"\d{3}-\d{3}-\d{4}", rb"\+1\d{10}", rb"\d{10}"]
        for real_row, fake_row in zip(real_blocks["customers"][1], rows):
            phone = cols.index("phone")
            if real_row[phone] != b"\\N":
                shape = next(s for s in shapes if re.fullmatch(s, real_row[phone]))
                self.assertRegex(fake_row[phone], shape)

    def test_same_key_same_output_other_key_other_fakes(self):
        dump = self.write("real.sql", pg_dump("source"))
        first = run("--key-file", self.key, "--rules", self.rules, dump)
        again = run("--key-file", self.key, "--rules", self.rules, dump)
        self.assertEqual(first.stdout, again.stdout)
        other_key = self.path("other")
        run("--new-key", other_key)
        other = run("--key-file", other_key, "--rules", self.rules, dump).stdout
        a = copy_blocks(first.stdout)[0]["customers"][1]
        b = copy_blocks(other)[0]["customers"][1]
        email = copy_blocks(other)[0]["customers"][0].index("email")
        self.assertFalse(set(r[email] for r in a) & set(r[email] for r in b))

    def test_a_csv_and_a_dump_masked_apart_still_join(self):
        dump = self.write("real.sql", pg_dump("source"))
        masked = run("--key-file", self.key, "--rules", self.rules, dump).stdout
        exported = psql_db("source", "COPY (SELECT id, email, total FROM (SELECT c.id, c.email, o.total FROM customers c "
                                     "JOIN orders o ON o.customer_id = c.id) x) TO STDOUT WITH (FORMAT csv, HEADER)")
        csv_path = self.write("sales.csv", exported.encode())
        csv_rules = self.write("csv-rules.txt", b"sales.email email key=email\n")
        done = run("--key-file", self.key, "--rules", csv_rules, csv_path)
        self.assertEqual(done.returncode, 0, done.stderr)
        sales = list(csv.DictReader(io.StringIO(done.stdout.decode())))
        cols, rows = copy_blocks(masked)[0]["customers"]
        by_id = {r[cols.index("id")].decode(): r[cols.index("email")].decode() for r in rows}
        self.assertTrue(sales)
        for sale in sales:
            self.assertEqual(sale["email"], by_id[sale["id"]])
        # And an NDJSON export, read back by Python's json module, with the email under a nested key.
        lines = psql_db("source", "SELECT json_build_object('id', id, 'contact', json_build_object('email', email)) "
                                  "FROM customers")
        path = self.write("people.ndjson", lines.encode())
        rules = self.write("ndjson-rules.txt", b"people.contact.email email key=email\n")
        done = run("--key-file", self.key, "--rules", rules, path)
        self.assertEqual(done.returncode, 0, done.stderr)
        people = [json.loads(line) for line in done.stdout.decode().splitlines() if line.strip()]
        self.assertEqual(len(people), len(by_id))
        for person in people:
            self.assertEqual(person["contact"]["email"], by_id[str(person["id"])])

    def test_the_suggestion_for_the_dump_masks_it_as_it_stands(self):
        dump = self.write("real.sql", pg_dump("source"))
        done = run("--suggest", dump)
        self.assertEqual(done.returncode, 0, done.stderr)
        rules = sorted(tuple(line.split()) for line in done.stdout.decode().splitlines() if line and not line.startswith("#"))
        self.assertEqual(rules, sorted([
            ("public.customers.first_name", "first_name"), ("public.customers.last_name", "last_name"),
            ("public.customers.email", "email", "key=email", "person"), ("public.customers.username", "username"),
            ("public.customers.phone", "phone"), ("public.customers.birth_date", "birth_date"),
            ("public.customers.state", "state"), ("public.addresses.street_address", "street_address"),
            ("public.addresses.city", "city"), ("public.addresses.zip", "zip"),
            ("public.orders.customer_email", "email", "key=email", "person")]))
        suggested = self.write("suggested.txt", done.stdout)
        masked = run("--key-file", self.key, "--rules", suggested, "--strict", dump)
        self.assertEqual(masked.returncode, 0, masked.stderr)
        server.psql("DROP DATABASE IF EXISTS suggested")
        server.psql("CREATE DATABASE suggested")
        psql_db("suggested", masked.stdout.decode())
        for query in JOINS:
            self.assertEqual(psql_db("suggested", query), psql_db("source", query))

    def test_custom_format_and_inserts_are_refused_with_what_to_give(self):
        cases = [(pg_dump("source", "-Fc"), "pg_dump -Fp"), (pg_dump("source", "--inserts"), "without --inserts")]
        for data, hint in cases:
            with self.subTest(hint=hint):
                path = self.write("in.dump", data)
                out = self.path("out.sql")
                done = run("--key-file", self.key, "--rules", self.rules, path, "-o", out)
                self.assertEqual(done.returncode, 2)
                self.assertIn(hint, done.stderr.decode())
                self.assertEqual(done.stderr.count(b"\n"), 1)
                self.assertFalse(os.path.exists(out))
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(["key", "rules.txt", "in.dump"]))


class Refusals(Workdir):
    def test_errors_are_one_line_with_status_2_and_nothing_written(self):
        csv_path = self.write("people.csv", b"id,email,phone\n1,a@b.test,206-555-0100\n2,c@d.test,call me\n")
        cases = [
            (["--rules", "RULES", "IN"], "--key-file KEY is needed"),
            (["--key-file", "KEY", "IN"], "--rules RULES is needed"),
            (["--key-file", "KEY", "--rules", "RULES", "IN", "--colour"], "unknown option '--colour'"),
            (["--key-file", "KEY", "--rules", "missing-column", "IN"], "table people has no column mail"),
            (["--key-file", "KEY", "--rules", "missing-table", "IN"], "the input has no table orders"),
            (["--key-file", "KEY", "--rules", "bad-rules", "IN"], "bad-rules.txt:2: 'fone' is not a field"),
            (["--key-file", "KEY", "--rules", "phone", "IN"], "table people, row 2, column phone: not a value"),
            (["--key-file", "KEY", "--rules", "unruled", "IN", "--strict"], "columns that look personal have no rule (--strict): phone"),
            (["--key-file", "SHORT", "--rules", "RULES", "IN"], "holds fewer than 32 bytes"),
            (["--key-file", "OPEN", "--rules", "RULES", "IN"], "readable or writable by group or others"),
            (["--key-file", "KEY", "--rules", "RULES", "IN", "-o", "IN"], "is the input"),
        ]
        self.write("missing-column.txt", b"people.mail email\n")
        self.write("missing-table.txt", b"orders.email email\n")
        self.write("bad-rules.txt", b"people.email email\npeople.phone fone\n")
        self.write("phone.txt", b"people.phone phone\npeople.email keep\n")
        self.write("unruled.txt", b"people.email email\n")
        self.write("short", b"x" * 31)
        os.chmod(self.path("short"), 0o600)
        self.write("open", os.urandom(64))
        os.chmod(self.path("open"), 0o640)
        subst = {"KEY": self.key, "RULES": self.write("ok.txt", b"people.email email\n"), "IN": csv_path,
                 "SHORT": self.path("short"), "OPEN": self.path("open")}
        for args, message in cases:
            args = [subst.get(a, self.path(a + ".txt") if a in ("missing-column", "missing-table", "bad-rules",
                                                                   "phone", "unruled") else a) for a in args]
            with self.subTest(message=message):
                before = sorted(os.listdir(self.dir))
                out = self.path("out.csv") if "-o" not in args else None
                done = run(*args, *(["-o", out] if out else []))
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual(done.stdout, b"")
                self.assertEqual(sorted(os.listdir(self.dir)), before)
        # The key is never in any message.
        with open(self.key, "rb") as f:
            secret = f.read()
        self.assertNotIn(secret, done.stderr)

    def test_help_fits_80_columns(self):
        done = run("--help")
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"--key-file", done.stdout)
        self.assertEqual([l for l in done.stdout.decode().splitlines() if len(l) > 80], [])

    def test_new_key_is_private_and_never_overwritten(self):
        mode = stat.S_IMODE(os.stat(self.key).st_mode)
        self.assertEqual(mode, 0o600)
        self.assertGreaterEqual(os.path.getsize(self.key), 32)
        with open(self.key, "rb") as f:
            before = f.read()
        done = run("--new-key", self.key)
        self.assertEqual(done.returncode, 2)
        with open(self.key, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_unruled_personal_columns_are_listed_and_standard_streams_work(self):
        data = b"id,email,phone\n1,a@b.test,206-555-0100\n"
        rules = self.write("r.txt", b"stdin.email email\n")
        done = run("--key-file", self.key, "--rules", rules, stdin=data)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"phone", done.stderr)
        rows = list(csv.reader(io.StringIO(done.stdout.decode())))
        self.assertEqual(rows[0], ["id", "email", "phone"])
        self.assertEqual(rows[1][2], "206-555-0100")
        self.assertNotEqual(rows[1][1], "a@b.test")

    def test_a_stop_signal_leaves_no_output(self):
        # A large input from a pipe, stopped part-way: neither the output nor a temporary is left.
        rules = self.write("r.txt", b"big.email email\n")
        out = self.path("big-out.csv")
        proc = subprocess.Popen([MIMEON, "mask", "--key-file", self.key, "--rules", rules, "--table", "big", "-o", out],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        proc.stdin.write(b"id,email\n")
        for i in range(20000):
            proc.stdin.write(f"{i},p{i}@x.test\n".encode())
        proc.stdin.flush()
        time.sleep(0.3)
        proc.send_signal(signal.SIGTERM)
        proc.stdin.close()
        proc.wait(timeout=30)
        self.assertEqual(proc.returncode, -signal.SIGTERM)
        self.assertFalse(os.path.exists(out))
        self.assertFalse([n for n in os.listdir(self.dir) if "big-out" in n])


class Sqlite(Workdir):
    def make_db(self, path):
        db = sqlite3.connect(path)
        db.executescript("""
            PRAGMA foreign_keys = ON;
            CREATE TABLE customers (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE CHECK (email LIKE '%@%'),
                                    first_name TEXT, phone TEXT, zip INTEGER, note TEXT);
            CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_email TEXT NOT NULL REFERENCES customers(email),
                                 total REAL CHECK (total >= 0));
        """)
        for i in range(1, 201):
            db.execute("INSERT INTO customers VALUES (?, ?, ?, ?, ?, ?)",
                       (i, f"person{i}@real-mail.test", None if i % 9 == 0 else f"Realfirst{i}",
                        "" if i % 7 == 0 else f"(206) 555-{i:04d}", 1000 + i, f"note {i}"))
            db.execute("INSERT INTO orders VALUES (?, ?, ?)", (i, f"person{i}@real-mail.test", i / 2))
        db.commit()
        db.close()

    def test_a_masked_copy_keeps_its_constraints_and_joins(self):
        source, copy = self.path("real.db"), self.path("masked.db")
        self.make_db(source)
        with open(source, "rb") as f:
            before = f.read()
        rules = self.write("sqlite-rules.txt", b"customers.email email key=email person\ncustomers.first_name first_name\n"
                                               b"customers.phone phone\ncustomers.zip zip\norders.customer_email email key=email\n")
        done = run("--key-file", self.key, "--rules", rules, source, "-o", copy)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(source, "rb") as f:
            self.assertEqual(f.read(), before)  # the input is only read
        real, fake = sqlite3.connect(source), sqlite3.connect(copy)
        self.assertEqual(fake.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        self.assertEqual(fake.execute("PRAGMA foreign_key_check").fetchall(), [])
        join = "SELECT count(*) FROM orders o JOIN customers c ON c.email = o.customer_email"
        self.assertEqual(fake.execute(join).fetchall(), real.execute(join).fetchall())
        real_rows = real.execute("SELECT * FROM customers ORDER BY id").fetchall()
        fake_rows = fake.execute("SELECT * FROM customers ORDER BY id").fetchall()
        for r, f in zip(real_rows, fake_rows):
            self.assertEqual((f[0], f[5]), (r[0], r[5]))  # id and note kept
            self.assertEqual(f[2] is None, r[2] is None)  # NULL stays NULL
            self.assertEqual(f[3] == "", r[3] == "")      # empty stays empty
            for column in (1, 2, 3):
                if r[column]:
                    self.assertNotEqual(f[column], r[column])
            if r[3]:
                self.assertRegex(f[3], r"^\(\d{3}\) \d{3}-\d{4}$")
        self.assertEqual(len({f[1] for f in fake_rows}), len(fake_rows))
        with open(copy, "rb") as f:
            data = f.read()
        for r in real_rows:
            self.assertNotIn(r[1].encode(), data)

    def test_refused_before_anything_is_written(self):
        source = self.path("real.db")
        self.make_db(source)
        cases = [(b"customers.mail email\n", "table customers has no column mail", ["-o", self.path("out.db")]),
                 (b"people.email email\n", "the database has no table people", ["-o", self.path("out.db")]),
                 (b"customers.email email\n", "give INPUT and -o OUTPUT", [])]
        for rules_text, message, extra in cases:
            with self.subTest(message=message):
                rules = self.write("r.txt", rules_text)
                before = sorted(os.listdir(self.dir))
                done = run("--key-file", self.key, "--rules", rules, source, *extra)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual(done.stderr.count(b"\n"), 1)
                self.assertEqual(sorted(os.listdir(self.dir)), before)


class Threads(Workdir):
    def test_threads_do_not_change_a_byte(self):
        """Many blocks of rows, as CSV and as a dump's COPY block, on one thread and on several."""
        fields = "id,first_name,last_name,email,phone,birth_date"
        people = subprocess.run([os.environ["MIMEON"], "--data", "us", "-n", "40000", "-s", "5", "--fields", fields],
                                stdout=subprocess.PIPE, check=True).stdout
        tsv = subprocess.run([os.environ["MIMEON"], "--data", "us", "-n", "40000", "-s", "5", "--fields", fields, "-f", "tsv",
                              "--no-header"], stdout=subprocess.PIPE, check=True).stdout
        dump = (b"COPY public.people (" + fields.replace(",", ", ").encode() + b") FROM stdin;\n" + tsv + b"\\.\n")
        rules = b"".join(f"people.{c} {c}\n".encode() for c in fields.split(",")[1:])
        rules_path = self.write("people-rules.txt", rules)
        for name, data in (("people.csv", people), ("people.sql", dump)):
            with self.subTest(input=name):
                path = self.write(name, data)
                outputs = [run("--key-file", self.key, "--rules", rules_path, "--threads", str(n), path).stdout for n in (1, 3, 8)]
                self.assertGreater(len(outputs[0]), 2 * 256 * 1024)
                self.assertEqual(outputs[1], outputs[0])
                self.assertEqual(outputs[2], outputs[0])
                self.assertEqual(outputs[0].count(b"\n"), data.count(b"\n"))


class Suggest(Workdir):
    def test_suggestions_for_the_usual_names_are_right_as_they_stand(self):
        header = "id,FirstName,last_name,E-mail,phone_number,Street Address,city,state,zip_code,DOB,total\n"
        row = "1,Annx,Leex,ann@x.test,(206) 555-0100,1 Realmain St,Realcity,WA,00001,1901-01-02,3\n"
        path = self.write("people.csv", (header + row).encode())
        done = run("--suggest", path)
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"only a suggestion", done.stderr)
        rules = [line.split() for line in done.stdout.decode().splitlines() if line and not line.startswith("#")]
        self.assertEqual([r[:2] for r in rules], [
            ["people.FirstName", "first_name"], ["people.last_name", "last_name"], ['people."E-mail"', "email"],
            ["people.phone_number", "phone"], ['people."Street', 'Address"'], ["people.city", "city"],
            ["people.state", "state"], ["people.zip_code", "zip"], ["people.DOB", "birth_date"]])
        # Used as it stands, the suggestion masks the file.
        suggested = self.write("suggested.txt", done.stdout)
        masked = run("--key-file", self.key, "--rules", suggested, "--strict", path)
        self.assertEqual(masked.returncode, 0, masked.stderr)
        out = list(csv.reader(io.StringIO(masked.stdout.decode())))[1]
        self.assertEqual([out[0], out[-1]], ["1", "3"])
        # Every real value is gone but the state, which a fake may share (values no fake can take).
        for real in row.strip().split(",")[1:-1]:
            if real != "WA":
                self.assertNotIn(real, out)


if __name__ == "__main__":
    unittest.main()
