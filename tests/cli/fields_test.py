"""The fields of a users table (id, uuid, email, username, age) and the filters of the draw
(--state, --min-age, --max-age, --as-of), on the real binary, read back by real parsers."""

import csv
import datetime
import email.headerregistry
import hashlib
import io
import os
import re
import sqlite3
import subprocess
import unittest
import uuid

from cli_test import CITIES, output, read_back, run, sha256

NEW = ["id", "uuid", "email", "username", "age"]
EVERY = ["id", "first_name", "last_name", "street_address", "city", "state", "zip", "phone", "birth_date",
         "uuid", "email", "username", "age", "full_name"]
DOMAINS = {"example.com", "example.net", "example.org"}
# The HTML standard's valid e-mail address (the form's type=email check).
HTML_EMAIL = re.compile(r"^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
                        r"(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$")
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "awkward_names.tsv")


def age_at(birth, on):
    """Whole years by counting birthdays up to `on`; a 29 February birthday falls on 1 March in
    common years."""
    years = 0
    while True:
        year = birth.year + years + 1
        try:
            birthday = birth.replace(year=year)
        except ValueError:
            birthday = datetime.date(year, 3, 1)
        if birthday > on:
            return years
        years += 1


def letters(name):
    """What an address keeps of the card's plain ASCII names."""
    return re.sub(r"[^a-z]", "", name.lower())


def check_address(test, address):
    test.assertTrue(HTML_EMAIL.match(address), address)
    parsed = email.headerregistry.Address(addr_spec=address)
    test.assertEqual(parsed.addr_spec, address)
    test.assertIn(parsed.domain, DOMAINS)
    local = parsed.username
    test.assertLessEqual(len(local), 64)  # RFC 5321's limit on the local part
    test.assertRegex(local, r"^[a-z]+\.[a-z]+[0-9]{1,4}$")


class FieldsReadBack(unittest.TestCase):
    """Every field in every format, each value as its definition says."""

    ARGS = ["-n", "3000", "-s", "21", "--start", "500", "--fields", ",".join(EVERY)]

    def parsed(self, fmt):
        data = output(*self.ARGS, "-f", fmt).decode("ascii")
        if fmt != "sql":
            return read_back(data, fmt)
        db = sqlite3.connect(":memory:")
        db.executescript(data)
        db.row_factory = sqlite3.Row
        return [dict(row) for row in db.execute("SELECT * FROM people ORDER BY rowid")]

    def test_every_format_reads_back_the_same_valid_values(self):
        records = self.parsed("ndjson")
        self.assertEqual(len(records), 3000)
        for k, r in enumerate(records, start=500):
            self.assertEqual(list(r), EVERY)
            self.assertEqual(r["id"], k)
            u = uuid.UUID(r["uuid"])
            self.assertEqual((u.version, u.variant, str(u)), (4, uuid.RFC_4122, r["uuid"]))
            check_address(self, r["email"])
            local = r["email"].split("@")[0]
            number = re.search(r"[0-9]+$", local).group()
            self.assertEqual(local, f"{letters(r['first_name'])}.{letters(r['last_name'])}{number}")
            self.assertEqual(r["username"], letters(r["first_name"])[0] + letters(r["last_name"])[:20] + number)
            birth = datetime.date.fromisoformat(r["birth_date"])
            self.assertEqual(r["age"], age_at(birth, datetime.date(2025, 1, 1)))
            self.assertEqual(r["full_name"], f"{r['first_name']} {r['last_name']}")
        as_text = [{f: str(v) for f, v in r.items()} for r in records]
        for fmt in ("csv", "tsv", "json", "sql"):
            with self.subTest(fmt=fmt):
                got = self.parsed(fmt)
                if fmt in ("json", "sql"):
                    self.assertEqual(got, records)  # id and age are numbers there
                else:
                    self.assertEqual(got, as_text)

    def test_adding_uuid_email_and_the_rest_leaves_the_other_columns_unchanged(self):
        plain = list(csv.reader(io.StringIO(output("-n", "5000", "-s", "4").decode(), newline="")))
        for extra in (["uuid"], ["email"], NEW):
            with self.subTest(extra=extra):
                fields = plain[0][:3] + extra + plain[0][3:]
                rows = list(csv.DictReader(io.StringIO(output("-n", "5000", "-s", "4", "--fields", ",".join(fields)).decode(),
                                                       newline="")))
                self.assertEqual([[r[f] for f in plain[0]] for r in rows], plain[1:])

    def test_the_new_fields_keep_shards_threads_and_start_byte_identical(self):
        args = ["-n", "200000", "-s", "13", "--fields", ",".join(EVERY)]
        for fmt in ("csv", "json"):
            whole = sha256(*args, "-f", fmt, "-j", "1")
            self.assertEqual(sha256(*args, "-f", fmt, "-j", "6"), whole, fmt)
            joined = b"".join(output(*args, "-f", fmt, "--shard", f"{i}/3") for i in (1, 2, 3))
            self.assertEqual(hashlib.sha256(joined).hexdigest(), whole, fmt)
        longer = output(*args, "--no-header").split(b"\n")
        tail = output("--start", "150000", "-n", "50000", "-s", "13", "--fields", ",".join(EVERY), "--no-header")
        self.assertEqual(tail, b"\n".join(longer[150000:]))

    def test_uuids_do_not_repeat(self):
        uuids = output("-n", "1e6", "-s", "9", "--fields", "uuid", "--no-header").split()
        self.assertEqual(len(set(uuids)), 1000000)


class Addresses(unittest.TestCase):
    """Email addresses and user names: reserved domains, valid syntax for awkward names, and no
    two alike under --unique."""

    def test_awkward_names_give_valid_addresses(self):
        with open(FIXTURE, encoding="utf-8") as fixture:
            rows = [line.split("\t") for line in fixture.read().splitlines()]
        names = "".join(f"{first}\t{last}\n" for first, last, _ in rows).encode()
        made = subprocess.run([os.environ["NAME_HANDLES"]], input=names, capture_output=True, check=True, timeout=60)
        lines = made.stdout.decode("ascii").splitlines()
        self.assertEqual(len(lines), len(rows))
        for (first, last, expected), line in zip(rows, lines):
            address, username = line.split("\t")
            with self.subTest(name=f"{first} {last}"):
                check_address(self, address)
                self.assertEqual(re.sub(r"[0-9]+$", "", address.split("@")[0]), expected)
                self.assertRegex(username, r"^[a-z][a-z0-9]{1,24}$")
                self.assertEqual(re.sub(r"[0-9]+$", "", username), expected[0] + expected.split(".")[1][:20])

    def test_every_address_of_a_sample_is_valid_and_reserved(self):
        for address in output("-n", "50000", "-s", "2", "--fields", "email", "--no-header").decode().split():
            check_address(self, address)

    def test_unique_addresses_and_user_names_never_repeat(self):
        # 200,000 draws: without --unique, names repeat by the birthday paradox (some 70
        # addresses and 1,000 user names are expected twice), which the check must see.
        for field in ("email", "username"):
            with self.subTest(field=field):
                args = ["-n", "200000", "-s", "31", "--fields", field, "--no-header"]
                self.assertLess(len(set(output(*args).split())), 200000)
                self.assertEqual(len(set(output("-u", *args).split())), 200000)
        pairs = output("-u", "-n", "100000", "-s", "5", "--fields", "first_name,email,username", "--no-header").split()
        self.assertEqual(len({p.split(b",")[1] for p in pairs}), 100000)


class Filters(unittest.TestCase):
    """Each filter followed on every record, the records still a function of (seed, k, options),
    and clear refusals where the card's data cannot meet one."""

    def rows(self, *args):
        return list(csv.DictReader(io.StringIO(output(*args).decode(), newline="")))

    def test_states_are_followed_and_every_city_of_them_drawn(self):
        rows = self.rows("-n", "20000", "-s", "3", "--state", "ca,NY", "--fields", "city,state,zip")
        self.assertEqual({r["state"] for r in rows}, {"CA", "NY"})
        self.assertEqual({(r["city"], r["state"], r["zip"]) for r in rows},
                         {(c, s, z) for c, s, z, _ in CITIES if s in ("CA", "NY")})

    def test_ages_are_followed_up_to_the_boundary_days(self):
        # Age 20 on 1 March 2000 (a leap year): born 2 March 1979 to 1 March 1980.
        for as_of in ("2000-03-01", "2000-02-29", "2001-02-28", "2025-06-30"):
            with self.subTest(as_of=as_of):
                on = datetime.date.fromisoformat(as_of)
                low, high = (20, 24) if on.year < 2020 else (41, 41)
                rows = self.rows("-n", "30000", "-s", "8", "--as-of", as_of, "--min-age", str(low), "--max-age", str(high),
                                 "--fields", "birth_date,age")
                births = {datetime.date.fromisoformat(r["birth_date"]) for r in rows}
                for r in rows:
                    self.assertEqual(int(r["age"]), age_at(datetime.date.fromisoformat(r["birth_date"]), on))
                    self.assertTrue(low <= int(r["age"]) <= high, r)
                card_days = {datetime.date(y, m, d) for y in range(1960, 1985) for m in range(1, 13) for d in range(1, 29)}
                self.assertEqual(births, {b for b in card_days if low <= age_at(b, on) <= high})

    def test_filtered_runs_keep_threads_shards_start_and_unique(self):
        filters = ["--state", "TX,CA,WA", "--min-age", "45", "--max-age", "55", "--as-of", "2024-02-29"]
        args = ["-n", "120000", "-s", "77", *filters, "--fields", "id,state,city,birth_date,age,email"]
        whole = sha256(*args, "-j", "1")
        self.assertEqual(sha256(*args, "-j", "5"), whole)
        self.assertEqual(hashlib.sha256(b"".join(output(*args, "--shard", f"{i}/4") for i in range(1, 5))).hexdigest(), whole)
        lines = output(*args, "--no-header").split(b"\n")
        self.assertEqual(output(*args[2:], "-n", "20000", "--start", "100000", "--no-header"), b"\n".join(lines[100000:]))
        unique = ["-u", "-n", "5000", "-s", "4", *filters, "--fields", "state,age,username", "--no-header"]
        records = output(*unique).split()
        self.assertEqual(len(set(records)), 5000)
        self.assertEqual(b"".join(output(*unique, "--shard", f"{i}/3") for i in (1, 2, 3)).split(), records)
        # A window that holds all the card's birth dates draws as the card does: no byte moves.
        self.assertEqual(output("-n", "1000", "-s", "1", "--min-age", "0", "--max-age", "150"), output("-n", "1000", "-s", "1"))

    def test_today_is_the_date_in_utc(self):
        for _ in range(2):  # once more if the day changed in between
            today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
            got = output("-n", "200", "-s", "1", "--as-of", "today", "--fields", "birth_date,age")
            if got == output("-n", "200", "-s", "1", "--as-of", today, "--fields", "birth_date,age"):
                return
        self.fail("--as-of today is not today's date in UTC")

    BAD = [
        (["--state", "WY"], "--state WY: the card's data has no city in WY"),
        (["--state", "XX"], "--state: 'XX' is not the two-letter code of a state or DC"),
        (["--state", "CA,ca"], "is named twice"),
        (["--state", ""], "is not the two-letter code"),
        (["--min-age", "70"], "gives an age of 70 or more at 2025-01-01"),
        (["--max-age", "39"], "gives an age of 39 or less at 2025-01-01"),
        (["--min-age", "50", "--max-age", "45"], "--min-age 50 is above --max-age 45"),
        (["--min-age", "151"], "is not a whole number from 0 to 150"),
        (["--max-age", "-1"], "is not a whole number from 0 to 150"),
        (["--as-of", "2023-02-29"], "is not a date YYYY-MM-DD (or today)"),
        (["--as-of", "1959-12-31"], "--as-of: no birth date of the card's data"),
        (["--as-of", "2000-01-01", "--min-age", "41"], "gives an age of 41 or more at 2000-01-01"),
        (["--sex", "F"], "--sex needs a data set that records sex"),
        (["--sex", "X"], "--sex: 'X' is not F or M"),
        (["-u", "--fields", "age", "-n", "27"], "ask for more than the 26 distinct records of the fields age"),
        (["-f", "sql", "--fields", "id", "--start", "9223372036854775807", "-n", "2"], "the largest id a BIGINT column holds"),
    ]

    def test_what_the_card_cannot_meet_is_refused_in_one_line(self):
        for args, message in self.BAD:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(message, lines[0])
        self.assertEqual(len(set(output("-u", "--fields", "age", "-n", "26", "-s", "1", "--no-header").split())), 26)
        self.assertEqual(output("--stats", "--fields", "age", "--min-age", "50").decode(), "fields: age\ndistinct_records: 16\n")


if __name__ == "__main__":
    unittest.main()
