"""The mimeon binary with --data us: every field read back and checked against the others, the
figures the data set is drawn to, the phones by an independent library, the options that go
with it, and its pinned bytes."""

import collections
import contextlib
import csv
import datetime
import hashlib
import io
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import phonenumbers

from us_states import STATES, state_of

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import folder_faults  # noqa: E402
import opens  # noqa: E402

MIMEON = os.environ["MIMEON"]
ALL = ["first_name", "last_name", "sex", "street_address", "city", "county", "state", "zip", "latitude",
       "longitude", "time_zone", "phone", "birth_date"]
PHONE = re.compile(r"\((\d{3})\) (\d{3})-(\d{4})")


def run(*args):
    return subprocess.run([MIMEON, *args], capture_output=True, timeout=120)


def output(*args):
    result = run(*args)
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"mimeon {' '.join(args)}: status {result.returncode}, {result.stderr!r}")
    return result.stdout


def refusal(case, *args):
    """The one line of a run of three records refused with status 2, nothing written."""
    result = run(*args, "-n", "3")
    case.assertEqual(result.returncode, 2)
    case.assertEqual(result.stdout, b"")
    lines = result.stderr.decode().splitlines()
    case.assertEqual(len(lines), 1, lines)
    return lines[0]


def people(n, seed, *more, fields=ALL):
    text = output("--data", "us", "-n", str(n), "-s", str(seed), "--fields", ",".join(fields), *more).decode()
    return list(csv.DictReader(io.StringIO(text)))


def age(born, on):
    return on.year - born.year - ((on.month, on.day) < (born.month, born.day))


class ReadBack(unittest.TestCase):
    def test_every_field_is_well_formed(self):
        rows = people(20000, 5)
        on = datetime.date(2025, 1, 1)
        for row in rows:
            self.assertEqual(list(row), ALL)
            self.assertIn(row["sex"], ("F", "M"))
            self.assertIn(row["state"], STATES)
            self.assertRegex(row["zip"], r"^\d{5}$")
            self.assertRegex(row["street_address"], r"^[1-9]\d{0,3} \S.* (St|Ave|Rd|Dr|Ln|Ct|Way|Pl|Blvd|Cir)$")
            self.assertTrue(row["first_name"] and row["last_name"] and row["city"] and row["county"])
            self.assertRegex(row["time_zone"], r"^(America|Pacific)/[A-Za-z_]+(/[A-Za-z_]+)?$")
            self.assertTrue(18 <= float(row["latitude"]) <= 72 and -180 <= float(row["longitude"]) <= -66, row)
            area, exchange, _ = PHONE.fullmatch(row["phone"]).groups()
            self.assertTrue(exchange[0] >= "2" and exchange[1:] != "11" and exchange != "555", row["phone"])
            self.assertTrue(area[0] >= "2" and area[1:] != "11", row["phone"])
            self.assertTrue(18 <= age(datetime.date.fromisoformat(row["birth_date"]), on) <= 90, row["birth_date"])

    def test_every_format_gives_the_same_people(self):
        """Read back by Python's csv and json, SQLite running the sql format's statements and
        SQLite opening the sqlite format's file; among them surnames with an apostrophe
        (O'Brien), which sql writes doubled."""
        fields = ",".join(ALL)
        base = ["--data", "us", "-n", "3000", "-s", "8", "--fields", fields]
        rows = list(csv.DictReader(io.StringIO(output(*base).decode())))
        self.assertGreater(sum("'" in row["last_name"] for row in rows), 3)
        tsv = list(csv.DictReader(io.StringIO(output(*base, "-f", "tsv").decode()), delimiter="\t"))
        ndjson = [json.loads(line) for line in output(*base, "-f", "ndjson").decode().splitlines()]
        array = json.loads(output(*base, "-f", "json"))
        self.assertEqual(tsv, rows)
        for records in (ndjson, array):
            self.assertEqual(len(records), len(rows))
            for record, row in zip(records, rows):
                self.assertIsInstance(record["latitude"], float)
                self.assertEqual({k: str(v) if k not in ("latitude", "longitude") else f"{v:.4f}" for k, v in record.items()}, row)
        sql = output(*base, "-f", "sql").decode()
        self.assertIn("'O''", sql)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "people.db")
            output(*base, "-f", "sqlite", "-o", path)
            for name, db in (("sql", sqlite3.connect(":memory:")), ("sqlite", sqlite3.connect(path))):
                with self.subTest(format=name), contextlib.closing(db):
                    if name == "sql":
                        db.executescript(sql)
                    got = db.execute(f"SELECT {fields} FROM people ORDER BY rowid").fetchall()
                    self.assertEqual([{k: f"{v:.4f}" if isinstance(v, float) else str(v) for k, v in zip(ALL, row)}
                                      for row in got], rows)

    def test_one_zip_code_row_gives_every_place_field(self):
        """The same ZIP code comes with the same city, county, state, coordinates and zone."""
        seen = {}
        for row in people(50000, 6):
            place = tuple(row[f] for f in ("city", "county", "state", "latitude", "longitude", "time_zone"))
            self.assertEqual(seen.setdefault(row["zip"], place), place, row["zip"])
        self.assertGreater(len(seen), 10000)


class Figures(unittest.TestCase):
    """The figures a national data set should reach, on 100,000 people."""

    @classmethod
    def setUpClass(cls):
        cls.rows = people(100000, 11)

    def test_names_vary_as_the_countrys_do(self):
        first = {r["first_name"] for r in self.rows}
        last = {r["last_name"] for r in self.rows}
        full = {(r["first_name"], r["last_name"]) for r in self.rows}
        self.assertGreaterEqual(len(first), 4000)
        self.assertGreaterEqual(len(last), 20000)
        self.assertGreater(len(full), 0.9 * len(self.rows))

    def test_sex_states_and_ages(self):
        female = sum(r["sex"] == "F" for r in self.rows) / len(self.rows)
        self.assertTrue(0.49 <= female <= 0.52, female)
        self.assertEqual({r["state"] for r in self.rows}, STATES)
        on = datetime.date(2025, 1, 1)
        ages = collections.Counter(age(datetime.date.fromisoformat(r["birth_date"]), on) for r in self.rows)
        self.assertEqual(set(ages), set(range(18, 91)))
        days = {r["birth_date"][5:] for r in self.rows}
        self.assertEqual(len(days), 366)

    def test_phones_are_valid_numbers_of_the_records_state(self):
        """By Debian's python3-phonenumbers, whose metadata is older than the data set's: it does
        not know the area codes opened since it was made, so a few numbers in thousands are not
        valid by it. Every number it takes and places (by the number or its area code) lies in
        the record's state; it places nearly all."""
        invalid = unplaced = 0
        for row in self.rows:
            number = phonenumbers.parse("+1" + re.sub(r"\D", "", row["phone"]))
            if not (phonenumbers.is_valid_number(number) and phonenumbers.region_code_for_number(number) == "US"):
                invalid += 1
                continue
            area = phonenumbers.parse("+1" + row["phone"][1:4] + "2000000")
            states = {state_of(number), state_of(area)} - {None}
            if not states:
                unplaced += 1
                continue
            self.assertIn(row["state"], states, row)
        self.assertLess(invalid / len(self.rows), 0.001)
        self.assertLess(unplaced / len(self.rows), 0.02)
        print(f"\nphones: {invalid} of {len(self.rows)} not valid by python3-phonenumbers "
              f"{phonenumbers.__version__}, {unplaced} valid but not placed by it")


class Options(unittest.TestCase):
    def test_safe_phones_are_the_fiction_range_of_the_same_area_code(self):
        plain = people(2000, 3)
        safe = people(2000, 3, "--safe-phones")
        for a, b in zip(plain, safe):
            area, exchange, line = PHONE.fullmatch(b["phone"]).groups()
            self.assertEqual((exchange, line[:2]), ("555", "01"))
            self.assertEqual(area, a["phone"][1:4])
            self.assertEqual({k: v for k, v in a.items() if k != "phone"}, {k: v for k, v in b.items() if k != "phone"})

    def test_as_of_moves_the_ages(self):
        on = datetime.date(2016, 2, 29)
        for row in people(5000, 4, "--as-of", "2016-02-29"):
            self.assertTrue(18 <= age(datetime.date.fromisoformat(row["birth_date"]), on) <= 90, row["birth_date"])

    def test_filters_narrow_the_draw(self):
        on = datetime.date(2025, 1, 1)
        rows = people(5000, 12, "--sex", "F", "--state", "WY,vt", "--min-age", "30", "--max-age", "40")
        self.assertEqual({r["sex"] for r in rows}, {"F"})
        self.assertEqual({r["state"] for r in rows}, {"WY", "VT"})
        ages = {age(datetime.date.fromisoformat(r["birth_date"]), on) for r in rows}
        self.assertEqual(ages, set(range(30, 41)))
        # The fields of the streams beside the draws come along.
        extra = people(200, 12, fields=["id", "uuid", "email", "username", "age", "birth_date"])
        self.assertEqual([int(r["id"]) for r in extra], list(range(1, 201)))
        for r in extra:
            self.assertEqual(int(r["age"]), age(datetime.date.fromisoformat(r["birth_date"]), on))
            self.assertRegex(r["email"], r"^[a-z0-9.]+@[a-z.]+$")

    def test_sex_and_state_are_taken_in_either_case(self):
        self.assertEqual(people(500, 12, "--sex", "f", "--state", "wy,Vt"), people(500, 12, "--sex", "F", "--state", "WY,VT"))
        self.assertEqual({r["sex"] for r in people(500, 12, "--sex", "m")}, {"M"})

    def test_threads_and_shards_give_the_same_bytes(self):
        args = ["--data", "us", "-n", "100000", "-s", "21", "--fields", ",".join(ALL)]
        whole = output(*args, "-j", "1")
        self.assertEqual(output(*args, "-j", "7"), whole)
        self.assertEqual(b"".join(output(*args, "--shard", f"{i}/3") for i in (1, 2, 3)), whole)
        tail = output("--data", "us", "-n", "1000", "-s", "21", "--start", "99000", "--fields", ",".join(ALL), "--no-header")
        self.assertTrue(whole.endswith(tail))

    def test_refusals(self):
        for args, says in [
            (["--data", "card", "--fields", "first_name,sex"], "the card's tables do not record sex"),
            (["--data", "card", "--fields", "time_zone"], "the card's tables do not record time_zone"),
            (["--data", "us", "--format", "card"], "--format card shows the card's tables only"),
            (["--data", "us", "--unique", "--fields", "state,sex", "--start", "100"],
             "--unique: records 100 to 102 ask for more than the 102 distinct records of the fields state,sex"),
            (["--data", "uk"], "--data: 'uk' is not card, us or a folder"),
            (["--data", "card", "--safe-phones"],
             "--safe-phones applies to the people of --data us or a folder, not to the card's tables"),
            (["--data", "us", "--sex", "fm"], "--sex: 'fm' is not F or M"),
            (["--data", "us", "--sex", "female"], "--sex: 'female' is not F or M"),
            (["--data", "card", "--sex", "F"], "--sex needs a data set that records sex"),
            (["--data", "us", "--as-of", "2023-02-29"], "--as-of: '2023-02-29' is not a date"),
            (["--data", "us", "--as-of", "0999-01-01"], "--as-of: with --data us, a date of the years 1000 to 9999"),
            (["--data", "us", "--min-age", "91"], "the national data set's people are 18 to 90 years old"),
            (["--data", "us", "--max-age", "17"], "the national data set's people are 18 to 90 years old"),
        ]:
            with self.subTest(args=args):
                self.assertIn(says, refusal(self, *args))


EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "people")
GOOD = folder_faults.GOOD


class Folder(unittest.TestCase):
    """--data DIR: a folder's own data set, read back, and every mistake in its files refused."""

    def folder(self, **changes):
        import tempfile
        where = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(where))
        for name, text in {**GOOD, **changes}.items():
            if text is not None:
                # A lone surrogate escape ("\udce9") stands for a byte that is not UTF-8.
                with open(os.path.join(where, name), "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
                    f.write(text)
        return where

    def test_the_example_folder_reads_back(self):
        rows = list(csv.DictReader(io.StringIO(output("--data", EXAMPLE, "-n", "3000", "-s", "4", "--fields",
                                                      "first_name,last_name,sex,street_address,city,state,zip,phone").decode())))
        def table(name):
            with open(os.path.join(EXAMPLE, name), encoding="utf-8", newline="") as f:
                return list(csv.DictReader(f))
        names = {(r["name"], r["sex"]) for r in table("first_names.csv")}
        places = {(r["city"], r["state"], r["zip"], r["area_code"]) for r in table("places.csv")}
        for row in rows:
            self.assertIn((row["first_name"], row["sex"]), names)
            self.assertIn(row["last_name"], {r["name"] for r in table("last_names.csv")})
            self.assertIn((row["city"], row["state"], row["zip"], row["phone"][1:4]), places)
            self.assertRegex(row["street_address"], r"^\d+ (" + "|".join(r["name"] for r in table("streets.csv")) + ")$")
        # The weights: San Antonio 60 of 100.
        share = sum(r["city"] == "San Antonio" for r in rows) / len(rows)
        self.assertTrue(0.55 < share < 0.65, share)

    def test_a_good_folder_with_quotes_and_crlf(self):
        rows = list(csv.DictReader(io.StringIO(output("--data", self.folder(), "-n", "500", "-s", "1", "--fields",
                                                      "last_name,city,sex").decode())))
        self.assertEqual({r["last_name"] for r in rows}, {"Garcia", "Smith, Jr."})
        self.assertEqual({r["city"] for r in rows}, {"San Antonio", "Nome"})
        self.assertEqual({r["sex"] for r in rows}, {"F", "M"})

    def test_texts_with_bytes_to_escape_read_back_in_every_format(self):
        # Each byte that csv, tsv, json or sql escapes, at every place of texts of 1 to 20 bytes:
        # either side of each eight- and sixteen-byte step that the writers test texts in.
        special = [(length, at, c) for length in range(1, 21) for at in range(length) for c in ',"\\\'']
        surnames = ["a" * at + c + "b" * (length - at - 1) for length, at, c in special]
        surnames += ["c" * length for length in range(1, 21)] + ["d" * 200 + ",", "e" * 255]
        csv_text = lambda text: '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"') else text
        folder = self.folder(**{
            "last_names.csv": "name,weight\n" + "".join(csv_text(name) + ",1\n" for name in surnames),
            "places.csv": "city,state,zip,area_code,weight\n\"Washington, \"\"DC\"\"\",DC,20001,202,1\n"
                          "Nome\\Alaska,AK,99762,907,1\n",
            "streets.csv": "name,weight\n\"Elm, Old\",1\nMain St,1\n",
        })
        cities = {'Washington, "DC"', "Nome\\Alaska"}
        fields = ["last_name", "city", "street_address", "state", "phone"]

        def tsv_rows(text):
            # PostgreSQL's text format: a backslash only ever in one of these four escapes.
            unescape = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}
            rows = [line.split("\t") for line in text.split("\n")[1:-1]]
            for value in (value for row in rows for value in row):
                self.assertRegex(value, r"^(?:[^\\]|\\[tnr\\])*$")
            return [[re.sub(r"\\(.)", lambda m: unescape[m.group(1)], value) for value in row] for row in rows]

        def read(fmt, text, fields):
            if fmt == "csv":
                return [list(row.values()) for row in csv.DictReader(io.StringIO(text, newline=""))]
            if fmt == "tsv":
                return tsv_rows(text)
            if fmt == "sql":
                # Run by SQLite, as a user's sqlite3 would.
                with contextlib.closing(sqlite3.connect(":memory:")) as db:
                    db.executescript(text)
                    return [list(row) for row in db.execute(f"SELECT {', '.join(fields)} FROM people")]
            objects = json.loads(text) if fmt == "json" else [json.loads(line) for line in text.splitlines()]
            return [[o[f] for f in fields] for o in objects]

        # Drawn by weight (the block writer), and every combination once in unique mode (each
        # record on its own).
        combinations = {(s, c) for s in surnames for c in cities}
        for unique in (False, True):
            for fmt in ("csv", "tsv", "json", "ndjson", "sql"):
                with self.subTest(fmt=fmt, unique=unique):
                    chosen = fields[:2] if unique else fields
                    n = len(combinations) * (1 if unique else 30)
                    args = ["--data", folder, "-n", str(n), "-s", "3", "--format", fmt, "--fields", ",".join(chosen)]
                    rows = read(fmt, output(*args, *(["--unique"] if unique else [])).decode(), chosen)
                    self.assertEqual(len(rows), n)
                    for row in rows:
                        self.assertIn((row[0], row[1]), combinations)
                        if not unique:
                            self.assertRegex(row[2], r"^\d{1,4} (Elm, Old|Main St)$")
                            self.assertEqual(row[3:], ["DC", row[4]] if row[1].startswith("W") else ["AK", row[4]])
                            self.assertRegex(row[4], r"^\((202|907)\) \d{3}-\d{4}$")
                    drawn = {(row[0], row[1]) for row in rows}
                    self.assertEqual(drawn if unique else {s for s, _ in drawn}, combinations if unique else set(surnames))

    def test_every_mistake_names_the_file_line_and_column(self):
        cases = [
            ({"streets.csv": None}, "streets.csv: no such file"),
            ({"last_names.csv": "name,weight\nGarcia,x\n"}, "last_names.csv line 2, column weight: 'x' is not a whole number"),
            ({"last_names.csv": "name,weight\nGarcia,0\n"}, "last_names.csv line 2, column weight: '0' is not a whole number"),
            ({"places.csv": "city,state,zip,area_code,weight\nA,TX,7820,210,1\n"}, "places.csv line 2, column zip: '7820' is not a five-digit ZIP code"),
            ({"places.csv": "city,state,zip,area_code,weight\nA,XX,78205,210,1\n"}, "places.csv line 2, column state: 'XX'"),
            ({"places.csv": "city,state,zip,area_code,weight\nA,TX,78205,911,1\n"}, "places.csv line 2, column area_code: '911' is not an area code"),
            ({"places.csv": "city,zip,state,area_code,weight\nA,78205,TX,210,1\n"}, "places.csv line 1: the header is"),
            ({"first_names.csv": "name,sex\nAl,X\n"}, "first_names.csv line 2, column sex: 'X' is not F or M"),
            ({"first_names.csv": "name,sex\n"}, "first_names.csv: the table has no rows"),
            ({"streets.csv": "name,weight\nMain St\n"}, "streets.csv line 2: 1 fields, not 2"),
            ({"streets.csv": "name,weight\n\"Main St,1\n"}, "streets.csv line 2: a quote is not closed"),
            ({"streets.csv": ""}, "streets.csv line 1: no header row"),
            ({"last_names.csv": "name,weight\nJos\udce9,1\n"}, r"last_names.csv line 2, column name: 'Jos\xe9' is not UTF-8"),
            ({"last_names.csv": "name,weight\nGarc\u00eda,1\nA\udcc0\udcaf,1\n"}, "last_names.csv line 3, column name: 'A\\xc0\\xaf' is not UTF-8"),
            ({"streets.csv": "name,weight\nX\udced\udca0\udc80 St,1\n"}, "streets.csv line 2, column name: 'X\\xed\\xa0\\x80 St' is not UTF-8"),
            ({"streets.csv": "name,weight\nX\udcf4\udc90\udc80\udc80,1\n"}, "streets.csv line 2, column name: 'X\\xf4\\x90\\x80\\x80' is not UTF-8"),
            ({"streets.csv": "name,weight\nX\udce2\udc82,1\n"}, "streets.csv line 2, column name: 'X\\xe2\\x82' is not UTF-8"),
        ]
        for changes, says in cases:
            with self.subTest(says=says):
                where = self.folder(**changes)
                result = run("--data", where, "-n", "3")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(f"--data {where}: {says}", lines[0])

    def test_a_file_that_is_not_a_readable_regular_file_is_refused_by_its_cause(self):
        # Each refused at once, with one line and status 2, and no byte of a FIFO's, a device's or
        # a huge file's waited for or read.
        with folder_faults.Folders() as folders:
            for what, where, says in folders:
                with self.subTest(what):
                    result = subprocess.run(folder_faults.without_dac_override([MIMEON, "--data", where, "-n", "1"]),
                                            capture_output=True, timeout=20)
                    self.assertEqual((result.returncode, result.stdout), (2, b""), result.stderr)
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(f"--data {where}: {says}", lines[0])

    def test_a_byte_order_mark_before_the_header(self):
        # As spreadsheets write "CSV UTF-8": the same records as without it.
        plain = output("--data", self.folder(), "-n", "50", "-s", "2", "--fields", "first_name,last_name,city,street_address")
        marked = self.folder(**{name: "\ufeff" + text for name, text in GOOD.items()})
        self.assertEqual(output("--data", marked, "-n", "50", "-s", "2", "--fields", "first_name,last_name,city,street_address"),
                         plain)

    def test_what_a_folder_does_not_record_is_refused(self):
        for args, says in [(["--fields", "county"], "does not record county"),
                           (["--fields", "time_zone"], "does not record time_zone")]:
            result = run("--data", self.folder(), *args)
            self.assertEqual(result.returncode, 2)
            self.assertIn(says, result.stderr.decode())
        result = run("--data", self.folder(**{"first_names.csv": "name,sex\nAl,M\n"}), "--sex", "F")
        self.assertEqual(result.returncode, 2)
        self.assertIn("no names of sex F", result.stderr.decode())

    def test_full_name_is_the_first_name_and_the_surname(self):
        for data in ("us", EXAMPLE, self.folder()):
            with self.subTest(data=data):
                rows = list(csv.DictReader(io.StringIO(output("--data", data, "-n", "2000", "-s", "2", "--fields",
                                                              "full_name,first_name,last_name").decode())))
                self.assertEqual([r["full_name"] for r in rows], [f"{r['first_name']} {r['last_name']}" for r in rows])
                # As many distinct as the pairs, and --unique gives no two alike.
                stats = lambda fields: output("--data", data, "--stats", "--fields", fields).decode().split()[-1]
                self.assertEqual(stats("full_name"), stats("first_name,last_name"))
                count = min(int(stats("full_name")), 3000)
                names = output("--data", data, "-n", str(count), "-s", "3", "--unique", "--fields", "full_name",
                               "--no-header").decode().splitlines()
                self.assertEqual(len(set(names)), count)
        # Names that join alike ("Mary Ann" "Lee", "Mary" "Ann Lee"): --unique refuses.
        spaced = self.folder(**{"first_names.csv": "name,sex\nMary Ann,F\nMary,F\n",
                                "last_names.csv": "name,weight\nLee,1\nAnn Lee,1\n"})
        line = refusal(self, "--data", spaced, "--unique", "--fields", "full_name")
        self.assertEqual(line, f"mimeon: --unique: two people of the data set in '{spaced}' may share a full_name (their"
                               " names hold spaces); ask for first_name,last_name. Try 'mimeon --help'.")
        self.assertEqual(len(output("--data", spaced, "-n", "4", "--unique", "--fields", "first_name,last_name").splitlines()), 5)

    def test_each_file_is_opened_once_per_run(self):
        # The request is bound once: the folder read, then checked, counted and drawn from.
        for options in ([], ["--unique"], ["--stats"], ["--unique", "--fields", "first_name,city", "-n", "15", "-j", "4"],
                        ["-n", "100000", "-j", "4"], ["--format", "sqlite", "--output", os.path.join(self.folder(), "x.db")]):
            with self.subTest(options=options):
                result, counts = opens.run_counting([MIMEON, "--data", EXAMPLE, "-n", "50", "-s", "1", *options], EXAMPLE,
                                                    capture_output=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(dict(counts), dict.fromkeys(GOOD, 1))

    def test_a_refusal_names_the_option_it_is_about(self):
        # Options given together: the message is about the one that cannot be met, in its terms.
        one_sex = self.folder(**{"first_names.csv": "name,sex\nAl,M\n"})
        for args, says in [
            (["--data", EXAMPLE, "--state", "WY", "--min-age", "30"], f"--state: the data set in '{EXAMPLE}' has no state WY"),
            (["--data", EXAMPLE, "--min-age", "95"], f"--min-age: the people of the data set in '{EXAMPLE}' are 18 to 90 years old"),
            (["--data", "us", "--min-age", "50", "--max-age", "40"], "--min-age 50 is above --max-age 40"),
            (["--data", EXAMPLE, "--min-age", "50", "--max-age", "40"], "--min-age 50 is above --max-age 40"),
            (["--min-age", "50", "--max-age", "40"], "--min-age 50 is above --max-age 40"),
            (["--data", "us", "--min-age", "91", "--max-age", "95"], "--min-age: the national data set's people are 18 to 90 years old"),
            (["--data", "us", "--min-age", "10", "--max-age", "17"], "--max-age: the national data set's people are 18 to 90 years old"),
            (["--data", "us", "--state", "CA", "--max-age", "17"], "--max-age: the national data set's people are 18 to 90 years old"),
            (["--data", one_sex, "--sex", "F", "--min-age", "30"], f"--sex: the data set in '{one_sex}' has no names of sex F"),
            (["--data", "card", "--state", "WY", "--min-age", "30"], "--state WY: the card's data has no city in WY"),
            (["--data", "card", "--state", "CA", "--max-age", "30"], "--max-age: no birth date of the card's data"),
            (["--data", "card", "--min-age", "30", "--as-of", "1970-01-01"], "--min-age: no birth date of the card's data"),
        ]:
            with self.subTest(args=args):
                line = refusal(self, *args)
                self.assertTrue(line.startswith("mimeon: " + says), line)


def stats(*args):
    text = output(*args, "--stats").decode()
    return int(re.search(r"^distinct_records: (\d+)$", text, re.M).group(1))


class Unique(unittest.TestCase):
    """--unique and --stats with a data set's people: every record distinct in the fields written,
    the counts those of the tables, and the bytes the same however the run is split."""

    def test_no_two_records_alike(self):
        # 51 states x 2 sexes x 73 ages: 7,446 combinations, so 5,000 drawn by weight repeat.
        fields = ["--fields", "state,sex,age"]
        plain = output("--data", "us", "-n", "5000", "-s", "8", *fields, "--no-header").splitlines()
        self.assertLess(len(set(plain)), 4000)
        unique = output("--data", "us", "-n", "5000", "-s", "8", *fields, "--no-header", "--unique").splitlines()
        self.assertEqual(len(set(unique)), 5000)
        # Most first names and surnames (of Wyoming's places: the names do not narrow), and whole
        # records of every field.
        for n, more in ((80000, ["--fields", "first_name"]), (150000, ["--fields", "last_name", "--state", "WY"]),
                        (200000, ["--fields", ",".join(ALL)])):
            with self.subTest(more=more):
                rows = output("--data", "us", "-n", str(n), "-s", "2", "--no-header", "--unique", *more).splitlines()
                self.assertEqual(len(rows), n)
                self.assertEqual(len(set(rows)), n)

    def test_the_whole_space_is_walked(self):
        # All 102 (state, sex) pairs, each once, in an order of the seed's.
        rows = [tuple(r.values()) for r in people(102, 5, "--unique", fields=["state", "sex"])]
        self.assertEqual(sorted(rows), sorted((st, sx) for st in STATES for sx in "FM"))
        self.assertNotEqual(rows, [tuple(r.values()) for r in people(102, 6, "--unique", fields=["state", "sex"])])
        # Filters narrow the space and the draw alike: 2 sexes x 2 ages in Vermont.
        narrow = ["--state", "VT", "--min-age", "20", "--max-age", "21"]
        self.assertEqual(stats("--data", "us", *narrow, "--fields", "state,sex,age"), 4)
        rows = {tuple(r.values()) for r in people(4, 1, "--unique", *narrow, fields=["state", "sex", "age"])}
        self.assertEqual(rows, {("VT", sx, a) for sx in "FM" for a in ("20", "21")})

    def test_stats_count_the_tables(self):
        def table(name):
            with open(os.path.join(EXAMPLE, name), encoding="utf-8", newline="") as f:
                return list(csv.DictReader(f))
        first, last, places, streets = (table(n) for n in ("first_names.csv", "last_names.csv", "places.csv", "streets.csv"))
        # Born after the reference date 91 years back, on or before it 18 years back.
        on = datetime.date(2025, 1, 1)
        days = (on.replace(year=on.year - 18) - on.replace(year=on.year - 91)).days
        codes = {p["area_code"] for p in places}
        for fields, expected in [
            ("first_name", len({r["name"] for r in first})),
            ("first_name,sex", len({(r["name"], r["sex"]) for r in first})),
            ("sex", len({r["sex"] for r in first})),
            ("last_name", len(last)),
            ("city,state,zip", len(places)),
            ("state", len({p["state"] for p in places})),
            ("street_address", 9999 * len(streets)),
            ("age", 73),
            ("birth_date", days),
            ("birth_date,age", days),
            # A data set's email and user name tell every record apart, as id and uuid do.
            ("email", 2**64),
            ("username", 2**64),
            ("phone", len(codes) * 791 * 10000),
            ("city,phone", len(places) * 791 * 10000),
            ("first_name,last_name,city,phone,birth_date",
             len(first) * len(last) * len(places) * 791 * 10000 * days),
        ]:
            with self.subTest(fields=fields):
                self.assertEqual(stats("--data", EXAMPLE, "--fields", fields), expected)
        self.assertEqual(stats("--data", EXAMPLE, "--fields", "first_name", "--sex", "F"),
                         len({r["name"] for r in first if r["sex"] == "F"}))
        for fields, expected in [("state", 51), ("sex", 2), ("age", 73), ("sex,age", 146), ("id,state", 2**64)]:
            with self.subTest(fields=fields):
                self.assertEqual(stats("--data", "us", "--fields", fields), expected)
        # Safe phones: the 100 lines of every area code, each once.
        n = stats("--data", "us", "--fields", "phone", "--safe-phones")
        phones = output("--data", "us", "-n", str(n), "-s", "1", "--fields", "phone", "--safe-phones", "--unique",
                        "--no-header").decode().splitlines()
        self.assertEqual(len(set(phones)), n)
        by_code = collections.Counter(PHONE.fullmatch(p).group(1) for p in phones if PHONE.fullmatch(p))
        self.assertEqual(set(by_code.values()), {100})
        self.assertTrue(all(PHONE.fullmatch(p).group(2) == "555" and 100 <= int(p[-4:]) <= 199 for p in phones))
        self.assertEqual(stats("--data", "us", "--fields", "phone") % 10000, 0)
        # The whole count, past 2^64, of the default fields.
        self.assertGreater(stats("--data", "us"), 2**100)

    def test_every_record_of_a_small_space_then_refused(self):
        n = stats("--data", EXAMPLE, "--fields", "first_name,last_name,city")
        rows = output("--data", EXAMPLE, "-n", str(n), "-s", "3", "--unique", "--no-header",
                      "--fields", "first_name,last_name,city").splitlines()
        self.assertEqual(len(set(rows)), n)
        result = run("--data", EXAMPLE, "-n", str(n + 1), "--unique", "--fields", "first_name,last_name,city")
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"ask for more than the {n} distinct records", result.stderr.decode())

    def test_threads_shards_and_start_give_the_same_bytes(self):
        for data in ("us", EXAMPLE):
            with self.subTest(data=data):
                args = ["--data", data, "-n", "30000", "-s", "12", "--unique", "--fields", "first_name,last_name,email,city,phone"]
                whole = output(*args, "-j", "1")
                self.assertEqual(output(*args, "-j", "5"), whole)
                self.assertEqual(b"".join(output(*args, "--shard", f"{i}/4") for i in (1, 2, 3, 4)), whole)
                tail = output(*args[:2], "-n", "500", *args[4:], "--start", "29500", "--no-header")
                self.assertTrue(whole.endswith(tail))


class DistinctKeys(unittest.TestCase):
    """id, uuid, email and username: each distinct across the records of a run of any seed, without
    --unique, however the run is split, and the people drawn as without them."""

    FIELDS = "id,uuid,email,username,first_name,last_name,city,birth_date"

    def test_each_key_is_distinct_in_every_split(self):
        for seed in ("0", "18446744073709551615"):
            whole = output("-n", "300000", "-s", seed, "--fields", self.FIELDS, "-j", "1")
            rows = list(csv.reader(io.StringIO(whole.decode())))[1:]
            for i, name in enumerate(self.FIELDS.split(",")[:4]):
                with self.subTest(seed=seed, field=name):
                    self.assertEqual(len({r[i] for r in rows}), len(rows))
            self.assertEqual([r[0] for r in rows[:3]], ["1", "2", "3"])
            self.assertTrue(all(re.fullmatch(r"[a-z]+\.[a-z]+\d{1,10}@example\.(com|net|org)", r[2]) for r in rows), rows[0])
            self.assertEqual(output("-n", "300000", "-s", seed, "--fields", self.FIELDS, "-j", "7"), whole)
            parts = [output("-n", "300000", "-s", seed, "--fields", self.FIELDS, "--shard", f"{i}/3") for i in (1, 2, 3)]
            self.assertEqual(b"".join(parts), whole)
            # The people themselves are drawn as without the keys.
            plain = output("-n", "300000", "-s", seed, "--fields", "first_name,last_name,city,birth_date", "-j", "1")
            self.assertEqual(plain.decode().splitlines()[1:], [",".join(r[4:]) for r in rows])

    def test_the_numbers_go_on_past_ten_billion_records(self):
        # The permutation's blocks of 10^10 record numbers: the block's number leads the next ones.
        rows = list(csv.reader(io.StringIO(output("-n", "4000", "-s", "5", "--start", str(10**10 - 2000),
                                                  "--fields", "id,email,username").decode())))[1:]
        for i in range(3):
            self.assertEqual(len({r[i] for r in rows}), 4000)
        self.assertEqual((rows[0][0], rows[-1][0]), (str(10**10 - 1999), str(10**10 + 2000)))


class Pins(unittest.TestCase):
    """The stability promise of data-set version us-2: these bytes change only with a new version."""

    PINS = {
        ("1", "csv", ()): "d1619088bd7f1a469e07e43c133e180a65a035d69383f792c6f458ea3d7cc23e",
        ("1", "ndjson", ("--fields", ",".join(ALL))): "8a2fd999093e5691417940194885cdce01ab2bb97323104c186d2e43eb07e789",
        ("18446744073709551615", "csv", ("--safe-phones", "--as-of", "2000-06-15")):
            "5ff74142ac8277aa661f494b7064c86c7cee29c9fa4015c0d7767ac268281a0f",
    }

    # 2.0's default: the national data set's first million records of three seeds in two formats.
    DEFAULT_PINS = {
        ("0", "csv"): "3d8c5f324cad97e682eb2d0fb6b4c2cf73a1a8ffb225625a82627df4588d2e6c",
        ("0", "ndjson"): "5cb489d60d40e4f71cd34e2959985070a1f3087ee9f5d713d932442564ede752",
        ("1", "csv"): "09a7a3b2358a9b4757c0483797b2ba19d1e6f1fe57631dff839bb28f8e25dab4",
        ("1", "ndjson"): "df73da4b0a897c0e4fb0d34dee02051fe087f027888cca8fa4b1a4451f330fe0",
        ("18446744073709551615", "csv"): "a58abcf4c598f5d8fed4fa7e028f44d0f06f5eab3ab124a63dc060a7dddb1a95",
        ("18446744073709551615", "ndjson"): "18d6fa80f5cd4f41898ec0cb80e10c5e61638d6d56dca99ad59ac3fc9f9b63e0",
    }

    def test_the_default_is_the_national_data_set(self):
        for (seed, fmt), pin in self.DEFAULT_PINS.items():
            with self.subTest(seed=seed, fmt=fmt):
                self.assertEqual(hashlib.sha256(output("-n", "1e6", "-s", seed, "-f", fmt)).hexdigest(), pin)
        # The framed card shows the card's tables only: asked for alone, it draws from them.
        self.assertEqual(output("-n", "3", "-s", "9", "-f", "card"), output("--data", "card", "-n", "3", "-s", "9", "-f", "card"))

    def test_version_and_first_records(self):
        self.assertIn("data set us: us-2 ", output("--version").decode())
        for (seed, fmt, more), pin in self.PINS.items():
            with self.subTest(seed=seed, fmt=fmt, more=more):
                self.assertEqual(hashlib.sha256(output("--data", "us", "-n", "200000", "-s", seed, "-f", fmt, *more)).hexdigest(), pin)


if __name__ == "__main__":
    unittest.main()
