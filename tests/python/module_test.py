"""The Python module against the real mimeon binary: its DataFrames, records and writes give the
command line's values and bytes, and it refuses what the command line refuses, with its words."""

import csv
import datetime
import inspect
import io
import os
import pathlib
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import pandas as pd

import mimeon

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import folder_faults  # noqa: E402
import opens  # noqa: E402

MIMEON = os.environ["MIMEON"]
ALL = ",".join(mimeon.FIELDS)
# A folder's data set (--data DIR), and the fields it records.
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "people")
FOLDER_FIELDS = mimeon.FIELDS + ("sex",)


def cli(*args):
    result = subprocess.run([MIMEON, *args], capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError(f"mimeon {' '.join(args)}: status {result.returncode}, {result.stderr!r}")
    return result.stdout


def in_keywords(message):
    """Both hosts' messages with the options' spellings evened out ("--no-header" and
    "no_header=True" both "no_header=", "--data us" and "data='us'" both "data=us"), to compare
    what they say; the Python one must name no option the command line's way."""
    if re.search(r"(^|[^\w])--[a-z]", message):
        def keyword(m):
            name = "file" if m.group(2) == "output" else m.group(2).replace("-", "_")
            return f"{m.group(1)}{name}={m.group(3) or ''}"
        return re.sub(r"(^|[^\w])--([a-z][a-z-]*)(?: (?!(?:applies|needs|does|is|shows|with|only|and|or|always)\b)([\w/.-]+))?",
                      keyword, message)
    return re.sub(r"=(?:True\b|'([^']*)')", lambda m: "=" + (m.group(1) or ""), message)


def cli_error(*args):
    """The command line's one-line message for a refused request, without its frame."""
    result = subprocess.run([MIMEON, *args], capture_output=True, timeout=60)
    assert result.returncode != 0, args
    line = result.stderr.decode()
    match = re.fullmatch(r"mimeon: (.*?)(\. Try 'mimeon --help'\.)?\n", line, re.S)
    assert match, line
    return match.group(1)


def load_tables():
    text = open(os.environ["MIMEON_TABLES"], encoding="utf-8").read()

    def block(name):
        start = text.index(name + "{")
        return text[start:text.index("};", start)]

    first = re.findall(r'"([^"]*)"', block("firstNames"))
    cities = re.findall(r'\{"([^"]*), ([A-Z]{2}) (\d{5})", "(\(\d{3}\))"\}', block("cities"))
    return first, cities


def distinct(values):
    return list(dict.fromkeys(values))


def text_of(value):
    if isinstance(value, pd.Timestamp):
        return value.strftime("%Y-%m-%d")
    if isinstance(value, datetime.date):
        return value.isoformat()  # four digits for every year
    if isinstance(value, float):  # degrees, with the command line's four places
        return f"{value:.4f}"
    if isinstance(value, int) or hasattr(value, "dtype"):
        return str(value)
    return value


class Frame(unittest.TestCase):
    def test_every_field_matches_the_command_line(self):
        for seed in (0, 7, 2**64 - 1):
            df = mimeon.people(3000, seed=seed, fields=list(mimeon.FIELDS))
            rows = list(csv.DictReader(io.StringIO(cli("-n", "3000", "-s", str(seed), "--fields", ALL).decode())))
            self.assertEqual(list(df.columns), list(mimeon.FIELDS))
            for name in mimeon.FIELDS:
                self.assertEqual([text_of(v) for v in df[name]], [r[name] for r in rows], (seed, name))

    def test_dtypes_and_categories(self):
        df = mimeon.people(500, seed=3, data="card")
        self.assertEqual(list(df.columns), list(mimeon.DEFAULT_FIELDS))
        first_names, cities = load_tables()
        for name in ("first_name", "last_name", "city", "state", "zip"):
            self.assertIsInstance(df[name].dtype, pd.CategoricalDtype, name)
        self.assertEqual(list(df["first_name"].cat.categories), distinct(first_names))
        self.assertEqual(list(df["state"].cat.categories), distinct(c[1] for c in cities))
        self.assertEqual(list(df["zip"].cat.categories), distinct(c[2] for c in cities))
        self.assertTrue(all(isinstance(z, str) and len(z) == 5 for z in df["zip"]))
        self.assertEqual(str(df["birth_date"].dtype), "datetime64[ns]")
        self.assertEqual(df["phone"].dtype, object)
        numbers = mimeon.people(5, seed=3, fields=["id", "age", "uuid"])
        self.assertEqual([str(numbers[n].dtype) for n in ("id", "age")], ["int64", "int64"])
        self.assertEqual(numbers["uuid"].dtype, object)
        self.assertEqual(list(df.index), list(range(500)))

    def test_to_csv_gives_the_command_lines_bytes_for_every_row_option(self):
        cases = [
            ({}, []),
            ({"start": 10**12}, ["--start", "1e12"]),
            ({"shard": "2/3"}, ["--shard", "2/3"]),
            ({"shard": (3, 3), "start": 5}, ["--shard", "3/3", "--start", "5"]),
            ({"unique": True, "fields": ["state", "birth_date"]}, ["--unique", "--fields", "state,birth_date"]),
            ({"fields": "phone,zip"}, ["--fields", "phone,zip"]),
            ({"state": ["CA", "NY"], "min_age": 50, "as_of": datetime.date(2025, 6, 1), "fields": list(mimeon.FIELDS)},
             ["--state", "CA,NY", "--min-age", "50", "--as-of", "2025-06-01", "--fields", ALL]),
            ({"state": "WA", "unique": True, "fields": ["city", "age", "email"]},
             ["--state", "WA", "--unique", "--fields", "city,age,email"]),
        ]
        for kwargs, args in cases:
            df = mimeon.people("5e3", seed=11, **kwargs)
            expected = cli("-n", "5e3", "-s", "11", *args)
            body = df.to_csv(index=False).encode()
            if "shard" in kwargs:  # a shard after the first has no header of its own
                body = body.split(b"\n", 1)[1]
            self.assertEqual(body, expected, kwargs)

    def test_a_frame_past_the_first_million_rows(self):
        # The columns are filled a million rows at a time, and a street address seen again is
        # the same str: both end where the command line's bytes say.
        # With the email, each record is made whole; without, from its ten draws alone.
        n = 2**20 + 4099
        for fields in (["street_address", "phone", "state", "birth_date"], ["email", "street_address", "phone"]):
            df = mimeon.people(n, seed=9, start=3, fields=fields)
            self.assertEqual(df.to_csv(index=False).encode(),
                             cli("-n", str(n), "-s", "9", "--start", "3", "--fields", ",".join(fields)), fields)

    def test_the_index_holds_the_record_numbers(self):
        df = mimeon.people(10, seed=1, start=100, shard="2/2")
        self.assertEqual(list(df.index), list(range(105, 110)))
        self.assertEqual(df.index.name, "record")
        whole = mimeon.people(110, seed=1)
        self.assertTrue(df["phone"].equals(whole["phone"].iloc[105:110]))

    def test_unique_gives_distinct_rows(self):
        df = mimeon.people(1000, seed=5, unique=True, fields=["state", "first_name"])
        self.assertEqual(len(df.drop_duplicates()), 1000)

    def test_no_records_and_no_seed(self):
        empty = mimeon.people(0, seed=1)
        self.assertEqual(len(empty), 0)
        self.assertEqual(list(empty.columns), list(mimeon.DEFAULT_FIELDS))
        self.assertIsInstance(empty["city"].dtype, pd.CategoricalDtype)
        a, b = mimeon.people(50), mimeon.people(50)
        self.assertFalse(a.equals(b))  # a seed from the operating system each time


class Records(unittest.TestCase):
    def test_records_match_the_command_line(self):
        rows = list(csv.DictReader(io.StringIO(cli("-n", "2500", "-s", "9", "--fields", ALL).decode())))
        got = list(mimeon.records(2500, seed=9, fields=list(mimeon.FIELDS)))
        self.assertEqual(len(got), 2500)
        self.assertIsInstance(got[0]["birth_date"], datetime.date)
        self.assertEqual([{k: text_of(v) for k, v in r.items()} for r in got], rows)

    def test_records_take_the_row_options(self):
        got = list(mimeon.records(7, seed=2, start=3, shard=(2, 2), fields=["phone"]))
        self.assertEqual([r["phone"] for r in got], list(mimeon.people(7, seed=2, start=3, fields=["phone"])["phone"])[3:])

    def test_one_iterator_in_many_threads(self):
        # Drawn with the GIL let go: a second thread is refused meanwhile, never let in.
        import threading

        expected = set(mimeon.people(200000, seed=12, fields=["phone", "street_address"]).itertuples(index=False))
        iterator = mimeon.records(200000, seed=12, fields=["phone", "street_address"])
        seen, refused = [], []

        def use():
            try:
                for record in iterator:
                    seen.append((record["phone"], record["street_address"]))
            except ValueError as error:
                refused.append(str(error))

        threads = [threading.Thread(target=use) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertLessEqual(len(seen), 200000)
        self.assertTrue(set(seen) <= expected)
        self.assertTrue(all(r == "the records iterator is already running in another thread" for r in refused))

    def test_options_are_checked_before_the_first_record(self):
        with self.assertRaises(ValueError):
            mimeon.records(1, seed=1, fields=["nope"])


class Write(unittest.TestCase):
    def test_every_format_gives_the_command_lines_bytes(self):
        cases = [
            ({}, []),
            ({"no_header": True, "crlf": True}, ["--no-header", "--crlf"]),
            ({"format": "tsv", "fields": ["zip", "city"]}, ["--format", "tsv", "--fields", "zip,city"]),
            ({"format": "ndjson", "unique": True}, ["--format", "ndjson", "--unique"]),
            ({"format": "json", "shard": "2/3", "standalone": True}, ["--format", "json", "--shard", "2/3", "--standalone"]),
            ({"format": "json", "shard": "3/3"}, ["--format", "json", "--shard", "3/3"]),
            ({"format": "sql", "table": "folk", "threads": 3}, ["--format", "sql", "--table", "folk"]),
            ({"format": "card"}, ["--format", "card"]),
            ({"format": "card", "color": True}, ["--format", "card", "--color=always"]),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for kwargs, args in cases:
                expected = cli("-n", "20000", "-s", "4", *args)
                buffer = io.BytesIO()
                index, shards = map(int, kwargs.get("shard", "1/1").split("/"))
                records = 20000 * index // shards - 20000 * (index - 1) // shards
                self.assertEqual(mimeon.write(buffer, 20000, seed=4, **kwargs), records)
                self.assertEqual(buffer.getvalue(), expected, kwargs)
                path = os.path.join(tmp, "out")
                mimeon.write(path, 20000, seed=4, **kwargs)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), expected, kwargs)
            # A text file is written through its buffer, untranslated.
            with open(os.path.join(tmp, "text"), "w", encoding="utf-8") as f:
                f.write("")
                mimeon.write(f, 100, seed=4, crlf=True)
            with open(os.path.join(tmp, "text"), "rb") as f:
                self.assertEqual(f.read(), cli("-n", "100", "-s", "4", "--crlf"))

    def test_sqlite_rows_are_the_command_lines(self):
        with tempfile.TemporaryDirectory() as tmp:
            ours, theirs = os.path.join(tmp, "ours.db"), os.path.join(tmp, "theirs.db")
            self.assertEqual(mimeon.write(ours, 3000, format="sqlite", seed=8, table="t"), 3000)
            cli("-n", "3000", "-s", "8", "-f", "sqlite", "--table", "t", "-o", theirs)
            rows = [sqlite3.connect(p).execute("SELECT * FROM t ORDER BY rowid").fetchall() for p in (ours, theirs)]
            self.assertEqual(rows[0], rows[1])
            self.assertEqual(len(rows[0]), 3000)
            with self.assertRaisesRegex(ValueError, r"needs a path \(file=\)"):
                mimeon.write(io.BytesIO(), 1, format="sqlite")

    def test_a_path_that_cannot_be_written_is_the_command_lines_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "missing", "out.csv")
            with self.assertRaises(OSError) as caught:
                mimeon.write(path, 10, seed=1)
            self.assertEqual(str(caught.exception), cli_error("-n", "10", "-s", "1", "-o", path))
            self.assertEqual(os.listdir(tmp), [])

    def test_a_failing_file_object_leaves_the_error_to_the_caller(self):
        class Failing(io.RawIOBase):
            def writable(self):
                return True

            def write(self, b):
                raise OSError("disk on fire")

        with self.assertRaisesRegex(OSError, "disk on fire"):
            mimeon.write(Failing(), 100000, seed=1)

    def test_a_raw_file_that_takes_part_of_each_write(self):
        class Slow(io.RawIOBase):
            def __init__(self):
                self.data = bytearray()

            def writable(self):
                return True

            def write(self, b):
                self.data += bytes(b[:1000])
                return min(len(b), 1000)

        slow = Slow()
        mimeon.write(slow, 30000, seed=6)
        self.assertEqual(bytes(slow.data), cli("-n", "30000", "-s", "6"))


class Errors(unittest.TestCase):
    """Every option's refusal: the command line's message, word for word."""

    CASES = [
        # (function, kwargs, the command line's arguments)
        ("people", {"count": -1}, ["-n", "-1"]),
        ("people", {"count": "lots"}, ["-n", "lots"]),
        ("people", {"count": 2**64}, ["-n", str(2**64)]),
        ("people", {"count": "1.5"}, ["-n", "1.5"]),
        ("people", {"seed": 2**64}, ["-s", str(2**64)]),
        ("people", {"seed": -3}, ["-s", "-3"]),
        ("people", {"start": "x"}, ["--start", "x"]),
        ("people", {"count": 10, "start": 2**64 - 5}, ["-n", "10", "--start", str(2**64 - 5)]),
        ("people", {"fields": ["nope"]}, ["--fields", "nope"]),
        ("people", {"fields": ["city", "city"]}, ["--fields", "city,city"]),
        ("people", {"fields": ""}, ["--fields", ""]),
        ("people", {"count": 100, "unique": True, "fields": ["state"]}, ["-n", "100", "--unique", "--fields", "state"]),
        ("people", {"shard": "3/2"}, ["--shard", "3/2"]),
        ("people", {"shard": (0, 4)}, ["--shard", "0/4"]),
        ("records", {"shard": "1/0"}, ["--shard", "1/0"]),
        ("write", {"format": "xml"}, ["--format", "xml"]),
        ("write", {"format": "json", "crlf": True}, ["--format", "json", "--crlf"]),
        ("write", {"format": "ndjson", "no_header": True}, ["--format", "ndjson", "--no-header"]),
        ("write", {"color": True}, ["--color"]),
        ("write", {"format": "card", "color": "sometimes"}, ["--format", "card", "--color=sometimes"]),
        ("write", {"table": "t"}, ["--table", "t"]),
        ("write", {"format": "sql", "table": "1; DROP"}, ["--format", "sql", "--table", "1; DROP"]),
        ("write", {"replace": True}, ["--replace"]),
        ("write", {"threads": 0}, ["--threads", "0"]),
        ("write", {"threads": 5000}, ["--threads", "5000"]),
        ("write", {"format": "tsv", "table": "x", "fields": ["zip"]}, ["--format", "tsv", "--table", "x", "--fields", "zip"]),
        ("people", {"state": "XX"}, ["--state", "XX"]),
        ("people", {"state": ["CA", "ca"]}, ["--state", "CA,ca"]),
        ("people", {"data": "card", "sex": "F"}, ["--data", "card", "--sex", "F"]),
        ("people", {"min_age": -1}, ["--min-age", "-1"]),
        ("records", {"min_age": 70, "max_age": 60}, ["--min-age", "70", "--max-age", "60"]),
        ("people", {"as_of": "2025-02-30"}, ["--as-of", "2025-02-30"]),
        # The data sets: a field or an option the card's tables do not have, a bad name or folder,
        # what a data set cannot give.
        ("people", {"data": "card", "fields": ["first_name", "sex"]}, ["--data", "card", "--fields", "first_name,sex"]),
        ("records", {"data": "card", "fields": ["time_zone"]}, ["--data", "card", "--fields", "time_zone"]),
        ("people", {"data": "card", "safe_phones": True}, ["--data", "card", "--safe-phones"]),
        ("people", {"data": ""}, ["--data", ""]),
        ("people", {"data": "nowhere/at/all"}, ["--data", "nowhere/at/all"]),
        ("records", {"data": "US"}, ["--data", "US"]),
        ("people", {"data": EXAMPLE, "fields": ["county"]}, ["--data", EXAMPLE, "--fields", "county"]),
        ("write", {"data": "us", "format": "card"}, ["--data", "us", "--format", "card"]),
        ("people", {"data": "us", "sex": "X"}, ["--data", "us", "--sex", "X"]),
        ("people", {"data": "us", "min_age": 95}, ["--data", "us", "--min-age", "95"]),
        ("people", {"data": "us", "as_of": "0999-12-31"}, ["--data", "us", "--as-of", "0999-12-31"]),
        ("write", {"data": "us", "count": 10**6, "unique": True, "fields": ["sex", "time_zone"]},
         ["--data", "us", "-n", "1e6", "--unique", "--fields", "sex,time_zone"]),
    ]

    def test_every_refusal_is_the_command_lines_message(self):
        with tempfile.TemporaryDirectory() as tmp:
            for function, kwargs, args in self.CASES:
                kwargs = dict(kwargs)
                count = kwargs.pop("count", 1)
                with self.subTest(function=function, kwargs=kwargs):
                    expected = cli_error("-n", "1", *args) if "-n" not in args else cli_error(*args)
                    with self.assertRaises(ValueError) as caught:
                        if function == "write":
                            mimeon.write(os.path.join(tmp, "out"), count, **kwargs)
                        elif function == "records":
                            mimeon.records(count, **kwargs)
                        else:
                            mimeon.people(count, **kwargs)
                    said = str(caught.exception)
                    self.assertNotRegex(said, r"(^|\W)--[a-z]")
                    self.assertEqual(in_keywords(said), in_keywords(expected))
            self.assertEqual(os.listdir(tmp), [])

    def test_ids_past_what_int64_holds(self):
        # A DataFrame's id column is int64; records() gives any record number.
        last = 2**63 - 1
        # The card's ids are the record numbers; a data set's count from 1.
        self.assertEqual(list(mimeon.people(2, seed=1, start=last - 1, fields=["id"], data="card")["id"]), [last - 1, last])
        self.assertEqual(list(mimeon.people(2, seed=1, start=last - 2, fields=["id"])["id"]), [last - 1, last])
        with self.assertRaisesRegex(ValueError, rf"^id: record {last + 1} is past {last}, the largest id an int64 "):
            mimeon.people(2, seed=1, start=last, fields=["id", "age"], data="card")
        with self.assertRaisesRegex(ValueError, rf"^id: record {last}'s id {last + 1} is past {last}, the largest id an int64 "):
            mimeon.people(2, seed=1, start=last - 1, fields=["id", "age"], data="us")
        self.assertEqual(len(mimeon.people(5, seed=1, start=last + 1, fields=["age"])), 5)
        self.assertEqual([r["id"] for r in mimeon.records(2, seed=1, start=2**64 - 2, fields=["id"], data="card")], [2**64 - 2, 2**64 - 1])
        self.assertEqual([r["id"] for r in mimeon.records(2, seed=1, start=2**64 - 2, fields=["id"])], [2**64 - 1, 2**64])

    def test_messages_name_the_keywords(self):
        for call, message in [
            (lambda: mimeon.people("lots"), "count=: 'lots' is not a whole number from 0 to 18446744073709551615 (1e6 is allowed)"),
            (lambda: mimeon.people(3, data="card", safe_phones=True),
             "safe_phones=True applies to the people of data='us' or a folder, not to the card's tables"),
            (lambda: mimeon.people(3, data="card", sex="F"),
             "sex= needs a data set that records sex (the card's tables do not; data='us' does)"),
            (lambda: mimeon.write(io.BytesIO(), 1, format="json", crlf=True), "crlf=True does not apply to format='json'"),
            (lambda: mimeon.write(io.BytesIO(), 1, format="sqlite"), "format='sqlite' needs a path (file=)"),
            (lambda: mimeon.records(3, start=2**64 - 2), "start=18446744073709551614 with count=3 goes past record "
                                                          "18446744073709551615"),
            (lambda: mimeon.people(1, format="json"),
             "format=: no such keyword of mimeon.people(); it takes count=, seed=, start=, fields=, data=, unique=, "
             "shard=, safe_phones= and the filters state=, sex=, min_age=, max_age=, as_of= (format= is mimeon.write()'s)"),
            (lambda: mimeon.records(1, states="CA"), "states=: no such keyword of mimeon.records(); it takes count=, seed="),
            (lambda: mimeon.write(io.BytesIO(), 1, no_headr=True), "no_headr=: no such keyword of mimeon.write(); it takes "
                                                                   "count=, format=, seed="),
        ]:
            with self.subTest(message):
                with self.assertRaises(ValueError) as caught:
                    call()
                self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))

    def test_sex_in_either_case(self):
        self.assertEqual(list(mimeon.people(50, seed=3, data="us", sex="f", fields=["sex", "first_name"])["first_name"]),
                         list(mimeon.people(50, seed=3, data="us", sex="F", fields=["sex", "first_name"])["first_name"]))

    # (function, keywords, the TypeError's message)
    WRONG_TYPES = [
        ("people", {"count": 2.0}, "count=: expected an integer or its text, not float 2.0"),
        ("people", {"count": 1e6}, "count=: expected an integer or its text, not float 1000000.0"),
        ("people", {"count": True}, "count=: expected an integer or its text, not bool True"),
        ("people", {"count": np.float64(3)}, "count=: expected an integer or its text, not float64 3.0"),
        ("people", {"count": np.True_}, "count=: expected an integer or its text, not bool_ True"),
        ("people", {"count": None}, "count=: expected an integer or its text, not NoneType"),
        ("people", {"seed": 1.0}, "seed=: expected an integer or its text, not float 1.0"),
        ("people", {"seed": [1]}, "seed=: expected an integer or its text, not list"),
        ("records", {"start": 2.5}, "start=: expected an integer or its text, not float 2.5"),
        ("people", {"min_age": 18.0}, "min_age=: expected an integer or its text, not float 18.0"),
        ("people", {"max_age": False}, "max_age=: expected an integer or its text, not bool False"),
        ("write", {"threads": 2.0}, "threads=: expected an integer or its text, not float 2.0"),
        ("people", {"shard": (1.0, 2)}, "shard=: expected an integer or its text, not float 1.0"),
        ("people", {"shard": 2}, "shard=: expected 'I/N' or (I, N), not int 2"),
        ("people", {"unique": "no"}, "unique=: expected True or False, not str 'no'"),
        ("people", {"unique": 1}, "unique=: expected True or False, not int 1"),
        ("people", {"safe_phones": None}, "safe_phones=: expected True or False, not NoneType"),
        ("write", {"standalone": "yes"}, "standalone=: expected True or False, not str 'yes'"),
        ("write", {"no_header": 0}, "no_header=: expected True or False, not int 0"),
        ("write", {"crlf": "false"}, "crlf=: expected True or False, not str 'false'"),
        ("write", {"replace": 1}, "replace=: expected True or False, not int 1"),
        ("write", {"color": 1}, "color=: expected True, False or 'always', 'never', 'auto', not int 1"),
        ("people", {"state": 5}, "state=: expected a state's code or a list of them, not int 5"),
        ("people", {"state": ["CA", 5]}, "state=: expected states' codes (str), not int 5"),
        ("people", {"state": b"CA"}, "state=: expected a state's code or a list of them, not bytes"),
        ("people", {"sex": 1}, "sex=: expected 'F' or 'M', not int 1"),
        ("people", {"as_of": 2025}, "as_of=: expected a date or its text YYYY-MM-DD, not int 2025"),
        ("people", {"fields": [1]}, "fields=: expected field names (str), not int 1"),
        ("people", {"data": 3}, "data=: expected 'card', 'us' or a folder's path, not int 3"),
        ("people", {"data": ["us"]}, "data=: expected 'card', 'us' or a folder's path, not list"),
        ("write", {"format": 3}, "format=: expected a str, not int 3"),
        ("write", {"format": "sql", "table": 1}, "table=: expected a str, not int 1"),
    ]

    def test_values_of_the_wrong_type(self):
        with tempfile.TemporaryDirectory() as tmp:
            for function, kwargs, message in self.WRONG_TYPES:
                kwargs = dict(kwargs)
                count = kwargs.pop("count", 1)
                with self.subTest(kwargs=kwargs):
                    with self.assertRaises(TypeError) as caught:
                        if function == "write":
                            mimeon.write(os.path.join(tmp, "out"), count, **kwargs)
                        else:
                            getattr(mimeon, function)(count, **kwargs)
                    self.assertEqual(str(caught.exception), message)
            self.assertEqual(os.listdir(tmp), [])
        with self.assertRaises(TypeError):
            mimeon.write(object(), 1)

    def test_any_integer_is_taken(self):
        class Index:
            def __init__(self, n):
                self.n = n

            def __index__(self):
                return self.n

        expected = cli("-n", "3", "-s", "7", "--start", "2", "--shard", "1/1", "--min-age", "30")
        for kind in (int, np.int64, np.uint64, np.int8, Index):
            with self.subTest(kind=kind.__name__):
                options = dict(seed=kind(7), start=kind(2), shard=(kind(1), kind(1)), min_age=kind(30))
                self.assertEqual(mimeon.people(kind(3), **options).to_csv(index=False).encode(), expected)
                out = io.BytesIO()
                self.assertEqual(mimeon.write(out, kind(3), threads=kind(2), **options), 3)
                self.assertEqual(out.getvalue(), expected)
        self.assertEqual([r["id"] for r in mimeon.records(np.int64(1), seed=1, start=np.uint64(2**64 - 1), fields=["id"])],
                         [2**64])
        self.assertEqual(len(list(mimeon.records(2, seed=1, unique=np.True_, fields=["state"]))), 2)
        # A filter of None is none, as the stubs' defaults are.
        none = dict.fromkeys(mimeon.FILTERS)
        self.assertTrue(mimeon.people(5, seed=1, **none).equals(mimeon.people(5, seed=1)))

    def test_distinct_records_as_the_command_line_counts_them(self):
        for fields in (None, ["state"], list(mimeon.FIELDS)):
            args = ["--stats"] + (["--fields", ",".join(fields)] if fields else [])
            count = int(re.search(rb"distinct_records: (\d+)", cli(*args)).group(1))
            self.assertEqual(mimeon.distinct_records(fields), count)


class Data(unittest.TestCase):
    """The national data set (data="us") and a folder's (data=DIR), against the command line."""

    def test_each_file_of_a_folder_is_opened_once_per_call(self):
        # Each call binds its request once: the folder read, then checked, counted and drawn from.
        out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, out)
        calls = [
            "mimeon.people(50, seed=1, data=D)",
            "mimeon.people(15, seed=1, data=D, unique=True, fields=['first_name', 'city'])",
            "list(mimeon.records(50, seed=1, data=D, unique=True))",
            "mimeon.distinct_records(data=D)",
            "mimeon.write(io.BytesIO(), 50, seed=1, data=D, unique=True)",
            "mimeon.write(io.BytesIO(), 100000, seed=1, data=D, threads=4)",
            f"mimeon.write({os.path.join(out, 'x.csv')!r}, 50, seed=1, data=D)",
            f"mimeon.write({os.path.join(out, 'x.db')!r}, 50, seed=1, data=D, format='sqlite', unique=True)",
        ]
        for call in calls:
            with self.subTest(call=call):
                result, counts = opens.run_counting(
                    [sys.executable, "-c", f"import io, mimeon; D = {EXAMPLE!r}; {call}"], EXAMPLE, capture_output=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(dict(counts), dict.fromkeys(["first_names.csv", "last_names.csv", "places.csv", "streets.csv"], 1))

    SETS = [
        # (data, its fields, the command line's --data)
        ("us", mimeon.US_FIELDS, "us"),
        (EXAMPLE, FOLDER_FIELDS, EXAMPLE),
        (pathlib.Path(EXAMPLE), FOLDER_FIELDS, EXAMPLE),
    ]

    def test_every_field_matches_the_command_line(self):
        for data, fields, option in self.SETS:
            for seed in (0, 7, 2**64 - 1):
                with self.subTest(data=data, seed=seed):
                    text = cli("--data", option, "-n", "3000", "-s", str(seed), "--fields", ",".join(fields)).decode()
                    rows = list(csv.DictReader(io.StringIO(text)))
                    df = mimeon.people(3000, seed=seed, fields=list(fields), data=data)
                    self.assertEqual(list(df.columns), list(fields))
                    for name in fields:
                        self.assertEqual([text_of(v) for v in df[name]], [r[name] for r in rows], name)
                    got = list(mimeon.records(3000, seed=seed, fields=list(fields), data=data))
                    self.assertEqual([{k: text_of(v) for k, v in r.items()} for r in got], rows)

    def test_dtypes_and_categories(self):
        # The categories are the data set's texts, each once: as many as the command line counts
        # distinct (--stats), and the same in every call, whatever was drawn.
        for data, fields, option in self.SETS[:2]:
            df = mimeon.people(2000, seed=4, data=data, fields=list(fields))
            again = mimeon.people(10, seed=5, data=data, fields=list(fields))
            for name in ("first_name", "last_name", "city", "state", "zip", "sex") + (
                    ("county", "time_zone") if data == "us" else ()):
                with self.subTest(data=data, field=name):
                    self.assertIsInstance(df[name].dtype, pd.CategoricalDtype)
                    self.assertEqual(df[name].dtype, again[name].dtype)
                    categories = list(df[name].cat.categories)
                    self.assertEqual(len(set(categories)), len(categories))
                    stats = cli("--data", option, "--stats", "--fields", name)
                    self.assertEqual(len(categories), int(re.search(rb"distinct_records: (\d+)", stats).group(1)))
            self.assertEqual(list(df["sex"].cat.categories), ["F", "M"])
            self.assertTrue(all(isinstance(z, str) and len(z) == 5 for z in df["zip"]))
            self.assertEqual(str(df["birth_date"].dtype), "datetime64[ns]")
            self.assertEqual([str(df[n].dtype) for n in ("id", "age")], ["int64", "int64"])
            for name in ("street_address", "phone", "email", "username", "uuid"):
                self.assertEqual(df[name].dtype, object, name)
        self.assertEqual(list(mimeon.people(1, seed=1, data=EXAMPLE)["first_name"].cat.categories),
                         ["Maria", "Ana", "Zoë", "Jose", "Luis"])
        degrees = mimeon.people(1000, seed=2, data="us", fields=["latitude", "longitude"])
        self.assertEqual([str(degrees[n].dtype) for n in degrees.columns], ["float64", "float64"])
        self.assertTrue(degrees["latitude"].between(17, 72).all())
        self.assertTrue(degrees["longitude"].between(-180, -64).all())

    def test_to_csv_gives_the_command_lines_bytes_for_every_row_option(self):
        cases = [
            ("us", {}, []),
            ("us", {"start": 10**15, "shard": "2/3"}, ["--start", "1e15", "--shard", "2/3"]),
            ("us", {"unique": True, "fields": ["state", "sex", "birth_date"]}, ["--unique", "--fields", "state,sex,birth_date"]),
            ("us", {"sex": "M", "state": ["WY", "vt"], "min_age": 30, "max_age": 40, "as_of": datetime.date(2030, 2, 28)},
             ["--sex", "M", "--state", "WY,vt", "--min-age", "30", "--max-age", "40", "--as-of", "2030-02-28"]),
            ("us", {"safe_phones": True, "fields": "phone,zip,latitude,longitude,time_zone"},
             ["--safe-phones", "--fields", "phone,zip,latitude,longitude,time_zone"]),
            ("us", {"as_of": "1800-06-30", "fields": ["birth_date", "age"]}, ["--as-of", "1800-06-30", "--fields", "birth_date,age"]),
            (EXAMPLE, {}, []),
            (EXAMPLE, {"sex": "F", "unique": True, "fields": ["first_name", "last_name", "sex", "city"]},
             ["--sex", "F", "--unique", "--fields", "first_name,last_name,sex,city"]),
        ]
        for data, kwargs, args in cases:
            count = 12 if kwargs.get("unique") and data == EXAMPLE else 5000
            with self.subTest(data=data, kwargs=kwargs):
                df = mimeon.people(count, seed=11, data=data, **kwargs)
                expected = cli("--data", data, "-n", str(count), "-s", "11", *args)
                body = df.to_csv(index=False, float_format="%.4f").encode()
                if "shard" in kwargs:  # a shard after the first has no header of its own
                    body = body.split(b"\n", 1)[1]
                self.assertEqual(body, expected)

    def test_every_format_gives_the_command_lines_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            for data in ("us", EXAMPLE):
                for format in ("csv", "tsv", "ndjson", "json", "sql"):
                    fields = ",".join(FOLDER_FIELDS if data == EXAMPLE else mimeon.US_FIELDS)
                    with self.subTest(data=data, format=format):
                        expected = cli("--data", data, "-n", "20000", "-s", "4", "-f", format, "--fields", fields)
                        buffer = io.BytesIO()
                        self.assertEqual(mimeon.write(buffer, 20000, seed=4, data=data, format=format, fields=fields), 20000)
                        self.assertEqual(buffer.getvalue(), expected)
                        path = os.path.join(tmp, "out")
                        mimeon.write(path, 20000, seed=4, data=data, format=format, fields=fields, threads=3)
                        with open(path, "rb") as f:
                            self.assertEqual(f.read(), expected)
            ours, theirs = os.path.join(tmp, "ours.db"), os.path.join(tmp, "theirs.db")
            mimeon.write(ours, 3000, format="sqlite", seed=8, data="us", fields=list(mimeon.US_FIELDS))
            cli("--data", "us", "-n", "3000", "-s", "8", "-f", "sqlite", "--fields", ",".join(mimeon.US_FIELDS), "-o", theirs)
            rows = [sqlite3.connect(p).execute("SELECT * FROM people ORDER BY rowid").fetchall() for p in (ours, theirs)]
            self.assertEqual(rows[0], rows[1])
            self.assertEqual(len(rows[0]), 3000)

    def test_distinct_records_as_the_command_line_counts_them(self):
        cases = [
            ("us", None, {}, []),
            ("us", ["first_name", "last_name"], {}, []),
            ("us", ["phone"], {"safe_phones": True}, ["--safe-phones"]),
            ("us", ["city", "birth_date"], {"state": "DE", "min_age": 20, "max_age": 21}, ["--state", "DE", "--min-age", "20", "--max-age", "21"]),
            (EXAMPLE, list(FOLDER_FIELDS), {}, []),
            ("card", ["city", "age"], {"state": "CA"}, ["--state", "CA"]),
        ]
        for data, fields, kwargs, args in cases:
            with self.subTest(data=data, fields=fields, kwargs=kwargs):
                args = ["--data", data, "--stats", *args] + (["--fields", ",".join(fields)] if fields else [])
                count = int(re.search(rb"distinct_records: (\d+)", cli(*args)).group(1))
                self.assertEqual(mimeon.distinct_records(fields, data=data, **kwargs), count)

    def test_a_folder_the_command_line_refuses_is_refused_with_its_words(self):
        with tempfile.TemporaryDirectory() as tmp:
            broken = {
                "places.csv": "city,state,zip,area_code,weight\nSan Antonio,TX,78205,210,60\nEl Paso,TX,9021,915,30\n",
                "first_names.csv": "name,sex\nAna,X\n",
                "streets.csv": "name\nMain St\n",
                "last_names.csv": 'name,weight\n"Garcia,50\n',
            }
            cases = [(os.path.join(tmp, "missing"), None)] + list(broken.items()) + [("first_names.csv", "")]
            for name, text in cases:
                with self.subTest(name=name):
                    folder = os.path.join(tmp, "set")
                    shutil.rmtree(folder, ignore_errors=True)
                    shutil.copytree(EXAMPLE, folder)
                    if text is None:
                        folder = name
                    elif text == "":
                        os.remove(os.path.join(folder, name))
                    else:
                        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                            f.write(text)
                    expected = cli_error("--data", folder, "-n", "1")
                    self.assertIn(os.path.basename(folder), expected)
                    for call in (lambda: mimeon.people(1, data=folder), lambda: mimeon.records(1, data=folder),
                                 lambda: mimeon.write(io.BytesIO(), 1, data=folder),
                                 lambda: mimeon.distinct_records(data=folder)):
                        with self.assertRaises(ValueError) as caught:
                            call()
                        self.assertEqual(str(caught.exception), expected.replace(f"--data {folder}:", f"data='{folder}':")
                                         .replace("--data:", "data=:"))

    def test_a_file_that_is_not_a_readable_regular_file_is_refused_by_its_cause(self):
        # In an interpreter of its own, which neither a FIFO nor /dev/zero may hold for long (and,
        # for root, which may not read every file whatever its mode).
        program = """if True:
            import io, json, sys, mimeon
            for folder in sys.argv[1:]:
                for call in (lambda: mimeon.people(1, data=folder), lambda: mimeon.records(1, data=folder),
                             lambda: mimeon.write(io.BytesIO(), 1, data=folder),
                             lambda: mimeon.distinct_records(data=folder)):
                    try:
                        call()
                        print(json.dumps("no error"), flush=True)
                    except ValueError as e:
                        print(json.dumps(str(e)), flush=True)
        """
        with folder_faults.Folders() as folders:
            result = subprocess.run(folder_faults.without_dac_override([sys.executable, "-c", program] +
                                                                       [where for _, where, _ in folders]),
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            said = [__import__("json").loads(line) for line in result.stdout.splitlines()]
            self.assertEqual(len(said), 4 * len(folders), result.stdout)
            for i, (what, where, says) in enumerate(folders):
                with self.subTest(what):
                    self.assertEqual(said[4 * i:4 * i + 4], [f"data='{where}': {says}"] * 4)

    def test_a_byte_order_mark_before_the_header(self):
        with tempfile.TemporaryDirectory() as tmp:
            plain = folder_faults.good_folder(tmp, "plain")
            marked = folder_faults.good_folder(tmp, "marked", **{n: "\ufeff" + t for n, t in folder_faults.GOOD.items()})
            self.assertTrue(mimeon.people(300, seed=3, data=marked).equals(mimeon.people(300, seed=3, data=plain)))

    def test_birth_dates_past_what_datetime64_holds(self):
        # Ages at 1500-06-30 are birth dates before 1677: records() gives them, a DataFrame refuses.
        with self.assertRaisesRegex(ValueError, r"^birth_date: ages at 1500-06-30 give birth dates outside 1677-09-22 to "
                                                r"2262-04-11, the days a datetime64\[ns\] column holds"):
            mimeon.people(10, seed=1, data="us", as_of="1500-06-30")
        for as_of in ("1500-06-30", "9999-12-31"):
            with self.assertRaises(ValueError):
                mimeon.people(0, seed=1, data=EXAMPLE, as_of=as_of, fields=["age", "birth_date"])
            df = mimeon.people(100, seed=1, data="us", as_of=as_of, fields=["age", "first_name"])
            self.assertEqual(len(df), 100)
        rows = list(csv.DictReader(io.StringIO(cli("--data", "us", "-n", "500", "-s", "1", "--as-of", "1500-06-30").decode())))
        got = list(mimeon.records(500, seed=1, data="us", as_of="1500-06-30"))
        self.assertEqual([{k: text_of(v) for k, v in r.items()} for r in got], rows)
        # The age window decides: at 1768-01-01 the oldest (90) were born in 1677, those of 89 in 1678.
        with self.assertRaises(ValueError):
            mimeon.people(10, seed=1, data="us", as_of="1768-01-01", fields=["birth_date"])
        df = mimeon.people(10, seed=1, data="us", as_of="1768-01-01", max_age=89, fields=["birth_date"])
        self.assertEqual(df.to_csv(index=False).encode(),
                         cli("--data", "us", "-n", "10", "-s", "1", "--as-of", "1768-01-01", "--max-age", "89",
                             "--fields", "birth_date"))


class Documented(unittest.TestCase):
    def test_docstrings_and_stubs(self):
        for function in (mimeon.people, mimeon.records, mimeon.write, mimeon.distinct_records):
            self.assertGreater(len(function.__doc__ or ""), 60, function.__name__)
        here = os.path.dirname(mimeon.__file__)
        for stub in ("__init__.pyi", "dask.pyi", "py.typed"):
            self.assertTrue(os.path.exists(os.path.join(here, stub)), stub)
        stub = open(os.path.join(here, "__init__.pyi"), encoding="utf-8").read()
        for option in ("no_header", "crlf", "standalone", "threads", "unique", "shard", "table", "replace", "data",
                       "safe_phones"):
            self.assertIn(f"    {option}:", stub)
        for field in mimeon.US_FIELDS:
            self.assertIn(f'"{field}"', stub)
            self.assertIn(f"    {field}:", stub)  # a key of Record
        for name in mimeon.FORMATS:
            self.assertIn(f'"{name}"', stub)
        with open(os.path.join(here, "dask.pyi"), encoding="utf-8") as f:
            self.assertEqual(f.read().count("    safe_phones:"), 2)
        for function in (mimeon.people, mimeon.records, mimeon.write, mimeon.distinct_records):
            self.assertIn("safe_phones", inspect.signature(function).parameters, function.__name__)

    def test_every_option_of_the_command_line_is_a_keyword(self):
        options = set(re.findall(r"^ +(?:-\w, )?--([a-z-]+)", cli("--help").decode(), re.M))
        self.assertIn("safe-phones", options)
        keywords = set(inspect.signature(mimeon.write).parameters) | set(mimeon.FILTERS)
        # The program's own: --output is write()'s file, --stats distinct_records().
        hosts = {"output", "stats", "quiet", "help", "version"}
        self.assertEqual({o for o in options - hosts if o.replace("-", "_") not in keywords}, set())


if __name__ == "__main__":
    unittest.main()
