"""The mimeon binary as a generator: its output read back by real parsers, its promises of
determinism, its options, and how it ends on closed pipes and full disks."""

import csv
import hashlib
import io
import json
import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

MIMEON = os.environ["MIMEON"]
FIELDS = ["first_name", "last_name", "street_address", "city", "state", "zip", "phone", "birth_date"]


def load_tables():
    """The four tables as the program's source lists them."""
    text = open(os.environ["MIMEON_TABLES"], encoding="utf-8").read()

    def block(name):
        start = text.index(name + "{")
        return text[start:text.index("};", start)]

    names = {t: re.findall(r'"([^"]*)"', block(t)) for t in ("firstNames", "lastNames", "streets")}
    cities = re.findall(r'\{"([^"]*), ([A-Z]{2}) (\d{5})", "(\(\d{3}\))"\}', block("cities"))
    return names, cities


NAMES, CITIES = load_tables()


def card(args):
    """The options with --data card unless they name a data set or a subcommand: the card's
    tables, 1.0's default, whose bytes and limits these tests pin."""
    if args and args[0] in ("mask", "fill", "serve") or any(a == "--data" or a.startswith("--data=") for a in args):
        return list(args)
    return ["--data", "card", *args]


def run(*args, stdin=None):
    return subprocess.run([MIMEON, *card(args)], capture_output=True, timeout=120, stdin=stdin)


def output(*args):
    result = run(*args)
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"mimeon {' '.join(args)}: status {result.returncode}, {result.stderr!r}")
    return result.stdout


def read_back(data, fmt):
    """The records of csv, tsv, ndjson or json output as dicts, read by Python's own parsers."""
    if fmt == "csv":
        return list(csv.DictReader(io.StringIO(data, newline="")))
    if fmt == "tsv":
        return list(csv.DictReader(io.StringIO(data, newline=""), delimiter="\t", quoting=csv.QUOTE_NONE))
    if fmt == "ndjson":
        return [json.loads(line) for line in data.splitlines()]
    if fmt == "json":
        return json.loads(data)
    raise ValueError(f"no reader for {fmt}")


def sha256(*args):
    return hashlib.sha256(output(*args)).hexdigest()


class ReadBack(unittest.TestCase):
    """Every format parsed back: each record's fields come from the tables and the ranges, and
    the ZIP code and area code from the same city row."""

    def check_record(self, row):
        self.assertEqual(list(row.keys()), FIELDS)
        self.assertIn(row["first_name"], NAMES["firstNames"])
        self.assertIn(row["last_name"], NAMES["lastNames"])
        house, street = row["street_address"].split(" ", 1)
        self.assertTrue(100 <= int(house) <= 3099 and not house.startswith("0"), row)
        self.assertIn(street, NAMES["streets"])
        phone = re.fullmatch(r"(\(\d{3}\)) (\d{2,3})-(\d{3,4})", row["phone"])
        self.assertTrue(phone, row)
        self.assertIn((row["city"], row["state"], row["zip"], phone.group(1)), CITIES)
        self.assertTrue(99 <= int(phone.group(2)) <= 999 and 999 <= int(phone.group(3)) <= 9999, row)
        year, month, day = row["birth_date"].split("-")
        self.assertTrue(1960 <= int(year) <= 1984 and 1 <= int(month) <= 12 and 1 <= int(day) <= 28, row)
        self.assertEqual(len(month) + len(day), 4, row)

    def records(self, fmt, count=3000, seed="11"):
        return read_back(output("--count", str(count), "--seed", seed, "--format", fmt).decode("ascii"), fmt)

    def test_every_format_reads_back_to_the_same_valid_records(self):
        csv_records = self.records("csv")
        self.assertEqual(len(csv_records), 3000)
        for row in csv_records:
            self.check_record(row)
        for fmt in ("tsv", "ndjson", "json"):
            with self.subTest(fmt=fmt):
                self.assertEqual(self.records(fmt), csv_records)

    def test_fields_pick_and_order_the_columns(self):
        data = output("-n", "50", "-s", "3", "--fields", "zip,first_name,phone").decode()
        rows = list(csv.reader(io.StringIO(data, newline="")))
        self.assertEqual(rows[0], ["zip", "first_name", "phone"])
        full = list(csv.DictReader(io.StringIO(output("-n", "50", "-s", "3").decode(), newline="")))
        self.assertEqual(rows[1:], [[r["zip"], r["first_name"], r["phone"]] for r in full])

    def test_crlf_and_no_header(self):
        data = output("-n", "20", "-s", "4", "--crlf", "--no-header")
        self.assertEqual(data.count(b"\r\n"), 20)
        self.assertEqual(data.replace(b"\r\n", b"\n"), output("-n", "20", "-s", "4").split(b"\n", 1)[1])

    def test_card_shows_the_same_identity(self):
        card = output("-s", "5", "-f", "card").decode()
        row = self.records("csv", 1, "5")[0]
        self.assertIn(f" | {row['first_name']} {row['last_name']} ", card)
        self.assertIn(f" | {row['city']}, {row['state']} {row['zip']} ", card)
        self.assertEqual(len(card.splitlines()), 11)

    def test_unique_records_are_distinct_and_valid(self):
        data = output("-u", "-n", "20000", "-s", "8", "-f", "ndjson").decode()
        records = [json.loads(line) for line in data.splitlines()]
        for r in records[:2000]:
            self.check_record(r)
        self.assertEqual(len({tuple(r.values()) for r in records}), 20000)
        states = output("-u", "--fields", "state", "-n", "34", "-s", "1", "--no-header").split()
        self.assertEqual(len(set(states)), 34)


class Determinism(unittest.TestCase):
    """The same bytes for any thread count, shard split and start."""

    def test_thread_counts_and_shards_give_the_same_bytes(self):
        for fmt in ("csv", "json"):
            whole = sha256("-n", "300000", "-s", "77", "-f", fmt, "-j", "1")
            for threads in ("2", "5"):
                self.assertEqual(sha256("-n", "300000", "-s", "77", "-f", fmt, "-j", threads), whole, (fmt, threads))
            for shards in (2, 7):
                joined = b"".join(output("-n", "300000", "-s", "77", "-f", fmt, "--shard", f"{i}/{shards}")
                                  for i in range(1, shards + 1))
                self.assertEqual(hashlib.sha256(joined).hexdigest(), whole, (fmt, shards))

    def test_unique_shards_join_to_the_unique_run(self):
        whole = output("-u", "-n", "1000", "-s", "2")
        joined = b"".join(output("-u", "-n", "1000", "-s", "2", "--shard", f"{i}/3") for i in (1, 2, 3))
        self.assertEqual(joined, whole)

    def test_start_is_the_tail_of_a_longer_run(self):
        for fmt in ("csv", "ndjson", "tsv", "card"):
            plain = ("--no-header",) if fmt in ("csv", "tsv") else ()
            longer = output("-n", "2000", "-s", "6", "-f", fmt, *plain)
            tail = output("--start", "1500", "-n", "500", "-s", "6", "-f", fmt, *plain)
            lines = longer.split(b"\n")
            per_record = 11 if fmt == "card" else 1
            self.assertEqual(tail, b"\n".join(lines[1500 * per_record:]), fmt)

    def test_without_a_seed_two_runs_differ(self):
        self.assertNotEqual(output("-n", "5"), output("-n", "5"))


class Pins(unittest.TestCase):
    """The stability promise: the first million records of three seeds in two formats."""

    PINS = {
        ("0", "csv"): "474477e684583379cc618034b63975f13f687396c085e4e41fc3d8100654d3b4",
        ("0", "ndjson"): "f7267e2e1b302878b97911f40da33d95b4073d5924ad2940834a081ffabffa96",
        ("1", "csv"): "bfef01f20692bcd162a383fbe8ebcbb6ef41cecce940b2c7bd921d4362b4c69f",
        ("1", "ndjson"): "8d3561bd365837411f7ef4bb5ee574c690ad13c8e64b1169293067447776bdcd",
        ("18446744073709551615", "csv"): "70748ef0e473a9e7b35f28111d67d5d6ddf41e2cf94414532b388713df44ed78",
        ("18446744073709551615", "ndjson"): "ae0b4cf5adccf83083eba861b28b2eb2121d2c6d29c170007b24992ea3a4f7bb",
    }

    def test_first_million_records(self):
        for (seed, fmt), pin in self.PINS.items():
            with self.subTest(seed=seed, fmt=fmt):
                self.assertEqual(sha256("-n", "1e6", "-s", seed, "-f", fmt), pin)


class Options(unittest.TestCase):
    """Every mistake: one line naming it and pointing to --help, status 2, no data."""

    BAD = [
        ["--count", "-5"],
        ["--count", "1e3x"],
        ["--count", "18446744073709551616"],
        ["--count"],
        ["--shard", "0/4"],
        ["--shard", "5/4"],
        ["--shard", "2"],
        ["--shard", "1/0"],
        ["--format", "xml"],
        ["--fields", "nosuch"],
        ["--fields", "zip,zip"],
        ["--fields", ""],
        ["--seed", "18446744073709551616"],
        ["--seed", "12a"],
        ["--threads", "0"],
        ["--color=sometimes"],
        ["--quiet=yes"],
        ["--frobnicate"],
        ["-x"],
        ["extra"],
        ["--format", "evil\n\x1b[2J"],
        ["--evil\x1b]0;title\x07"],
        ["--format", "card", "--fields", "zip"],
        ["--start", "18446744073709551615", "--count", "2"],
        ["--unique", "--fields", "state", "--count", "35"],
        ["--unique", "--fields", "first_name", "--start", "90", "--count", "8"],
        # Options that do not apply to the format chosen are refused, not ignored.
        ["--format", "json", "--crlf"],
        ["--format", "ndjson", "--no-header"],
        ["--format", "sql", "--no-header"],
        ["--color"],
        ["--format", "sql", "--color=never"],
        ["--stats", "--output", "counts.txt"],
        ["--format", "tsv", "--table", "t"],
        ["--replace"],
        ["--format", "sqlite"],
        # Bundled short options: each letter is an option, the last may take the rest.
        ["-qx"],
        ["-qn"],
        ["-uqV5"],
    ]

    def test_bad_options(self):
        for args in self.BAD:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("mimeon: "), lines)
                self.assertIn("Try 'mimeon --help'", lines[0])
                self.assertNotIn(b"\x1b", result.stderr)

    def test_good_spellings(self):
        same = output("--count", "3", "--seed", "9")
        for args in (["--count=3", "--seed=9"], ["-n3", "-s9"], ["-n", "3", "-s", "0x9"], ["-n", "3e0", "-s", "9"],
                     ["-qn3", "-s9"], ["-qs", "9", "-n3"], ["-qn", "3", "-qs9"]):
            with self.subTest(args=args):
                self.assertEqual(output(*args), same)
        self.assertEqual(len(output("-n", "1e2", "-s", "1", "--no-header").splitlines()), 100)

    def test_help_and_version(self):
        help_text = output("--help").decode()
        self.assertTrue(help_text.startswith("Usage: mimeon [OPTION]..."))
        for option in ("--count", "--format", "--fields", "--seed", "--start", "--shard", "--threads", "--unique", "--quiet"):
            self.assertIn(option, help_text)
        self.assertRegex(help_text, r"the default fields allow \d+\sdistinct records")
        self.assertRegex(output("--version").decode(),
                         r"^mimeon \d+\.\d+(\.\d+)?\ndata set us: us-\d+ \(ages counted from \d{4}-\d\d-\d\d unless --as-of\)\n$")
        wide = [line for line in help_text.splitlines() if len(line) > 80]
        self.assertEqual(wide, [])

    def test_every_command_parses_alike(self):
        # mimeon, mimeon serve, mimeon mask and mimeon fill take options by one parser: the same
        # mistake gives the same message, each with its own command's hint; their --help lists the
        # options in one layout.
        takes_value = {"": "--seed", "serve": "--timeout", "mask": "--rules", "fill": "--rows"}
        for command, option in takes_value.items():
            words = [command] if command else []
            name = f"mimeon {command}" if command else "mimeon"
            for args, message in [(["--bogus"], "unknown option '--bogus'"), (["-%"], "unknown option '-%'"),
                                  (["--help=1"], "option '--help' takes no value"), ([option], f"option '{option}' needs a value")]:
                with self.subTest(command=command, args=args):
                    result = run(*words, *args)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.decode(), f"{name}: {message}. Try '{name} --help'.\n")
            with self.subTest(command=command, help=True):
                lines = output(*words, "--help").decode().splitlines()
                self.assertEqual([line for line in lines if len(line) > 80], [])
                helps = [line for line in lines if re.match(r"^(  -\w,|     ) --help\b", line)]
                self.assertEqual(len(helps), 1, lines)
                self.assertEqual(len(re.match(r"^.{6}--help +", helps[0]).group(0)), 24)

    def test_mask_and_fill_take_their_operand_anywhere_and_after_dashes(self):
        with tempfile.TemporaryDirectory() as folder:
            odd = os.path.join(folder, "-odd")
            for args, message in [(["mask", "--rules", "R", "--key-file", "K", "a", "b"], "more than one input: a and b"),
                                  (["fill", "a.sql", "-s", "1", "b.sql"], "one schema only: 'b.sql'"),
                                  (["fill", "-s", "1", "--", odd], f"cannot read '{odd}'"),
                                  (["fill", "--", "--help"], "cannot read '--help'")]:
                with self.subTest(args=args):
                    result = run(*args)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(message, result.stderr.decode())
                    self.assertEqual(result.stdout, b"")

    def test_help_version_and_stats_on_a_full_disk_say_why(self):
        for args in (["--help"], ["--version"], ["--stats"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([MIMEON, *card(args)], stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b"mimeon: cannot write to standard output: No space left on device\n")

    def test_standalone_shards_are_complete_files(self):
        """Each shard loads on its own; put together, the records are the whole run's."""
        whole = json.loads(output("-n", "1001", "-s", "3", "-f", "json"))
        shards = [json.loads(output("-n", "1001", "-s", "3", "-f", "json", "--shard", f"{i}/3", "--standalone"))
                  for i in (1, 2, 3)]
        self.assertEqual([r for shard in shards for r in shard], whole)
        rows = [list(csv.reader(io.StringIO(output("-n", "10", "-s", "3", "--shard", f"{i}/2", "--standalone").decode())))
                for i in (1, 2)]
        self.assertEqual([r[0] for r in rows], [FIELDS, FIELDS])
        self.assertEqual(rows[0][1:] + rows[1][1:], list(csv.reader(io.StringIO(output("-n", "10", "-s", "3").decode())))[1:])
        # Without --standalone a shard is a slice: not an array on its own.
        with self.assertRaises(json.JSONDecodeError):
            json.loads(output("-n", "1001", "-s", "3", "-f", "json", "--shard", "2/3"))

    def test_stats_gives_the_unique_space(self):
        self.assertEqual(output("--stats", "--fields", "state").decode(), "fields: state\ndistinct_records: 34\n")
        self.assertEqual(len(output("-u", "--fields", "state", "-n", "34", "-s", "5", "--no-header").split()), 34)


class Output(unittest.TestCase):
    """A closed pipe ends the run quietly; a write error is one line and status 1."""

    def test_head_ends_at_once_quietly(self):
        for args in (["-n", "1e10"], ["-n", "1e10", "-j", "1"], ["-n", "1e10", "-f", "card"]):
            with self.subTest(args=args):
                process = subprocess.Popen([MIMEON, *card(args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                lines = [process.stdout.readline() for _ in range(3)]
                process.stdout.close()
                self.assertEqual(process.wait(timeout=30), 0)
                self.assertEqual(process.stderr.read(), b"")
                self.assertTrue(all(lines))

    def test_shell_pipeline_into_head(self):
        result = subprocess.run(f"'{MIMEON}' --data card --count 1e10 --seed 1 | head -3", shell=True, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, output("-n", "2", "-s", "1"))
        self.assertEqual(result.stderr, b"")

    def test_the_last_record_numbers_are_reached(self):
        """2^64 - 1 records: the blocks do not wrap, on one thread or many, to a pipe or a file."""
        for threads in ("1", "2", "4"):
            with self.subTest(threads=threads):
                result = subprocess.run(f"'{MIMEON}' --data card -n 18446744073709551615 -s 1 -j {threads} | head -3", shell=True,
                                        capture_output=True, timeout=30)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, output("-n", "2", "-s", "1"))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "all.csv")
            process = subprocess.Popen([MIMEON, *card(["-q", "-n", "18446744073709551615", "-j", "2", "-o", path])])
            try:
                # Still writing, not done with a file of its header alone.
                self.assertRaises(subprocess.TimeoutExpired, process.wait, timeout=1.0)
            finally:
                process.terminate()
                process.wait(timeout=30)
            self.assertEqual(os.listdir(folder), [])

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv") and shutil.which("prlimit"),
                         "needs root to run as another user under a process limit")
    def test_threads_that_cannot_start_are_done_without(self):
        """As a user allowed only a few threads, 64 asked for: the run goes on with those that started."""
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o777)
            binary = os.path.join(folder, "mimeon")
            shutil.copy(MIMEON, binary)
            os.chmod(binary, 0o755)
            path = os.path.join(folder, "out.csv")
            # A user of its own (no other process counts against its limit), as no name in passwd.
            uid = str(200000 + os.getpid() % 100000)
            result = subprocess.run(["prlimit", "--nproc=4", "setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups",
                                     binary, "--data", "card", "-q", "-n", "1e6", "-s", "1", "-j", "64", "-o", path],
                                    capture_output=True, timeout=120)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(sorted(os.listdir(folder)), ["mimeon", "out.csv"])
            with open(path, "rb") as file:
                self.assertEqual(hashlib.sha256(file.read()).hexdigest(), sha256("-n", "1e6", "-s", "1"))

    def test_a_fifo_output_whose_reader_goes_away_ends_as_quietly_as_standard_output(self):
        with tempfile.TemporaryDirectory() as work:
            fifo = os.path.join(work, "people.csv")
            os.mkfifo(fifo)
            for args in (["-n", "1e10"], ["-n", "1e10", "-j", "1"]):
                with self.subTest(args=args):
                    process = subprocess.Popen([MIMEON, *card(args), "-o", fifo], stderr=subprocess.PIPE)
                    with open(fifo, "rb") as reader:
                        self.assertEqual(len(reader.read(100000)), 100000)
                    self.assertEqual(process.wait(timeout=30), 0)
                    self.assertEqual(process.stderr.read(), b"")
                    process.stderr.close()
            self.assertEqual(os.listdir(work), ["people.csv"])

    def test_full_disk(self):
        for args in (["-n", "100000"], ["-n", "1"], ["-n", "100000", "-j", "3"], ["-n", "0", "-f", "json"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([MIMEON, *card(args)], stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b"mimeon: standard output: No space left on device\n")

    def test_no_output_with_count_zero(self):
        self.assertEqual(output("-n", "0", "-f", "ndjson"), b"")
        self.assertEqual(output("-n", "0", "-f", "json"), b"[]\n")
        self.assertEqual(output("-n", "0"), (",".join(FIELDS) + "\n").encode())


def on_terminal(args, stdout_tty, stderr_tty):
    """Runs mimeon with stdout or stderr on a pseudo-terminal (stdout otherwise to /dev/null,
    stderr to a pipe); gives the status, what the terminal received and the piped stderr."""
    master, slave = pty.openpty()
    process = subprocess.Popen([MIMEON, *card(args)], stdout=slave if stdout_tty else subprocess.DEVNULL,
                               stderr=slave if stderr_tty else subprocess.PIPE)
    os.close(slave)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            break
        if not chunk:
            break
        seen += chunk
    os.close(master)
    piped_err = b""
    if process.stderr:
        piped_err = process.stderr.read()
        process.stderr.close()
    process.wait(timeout=60)
    return process.returncode, seen, piped_err


class Terminal(unittest.TestCase):
    def test_progress_line_on_a_terminal_only(self):
        status, tty, _ = on_terminal(["-n", "3e7", "-s", "1", "-j", "1"], False, True)
        self.assertEqual(status, 0)
        self.assertRegex(tty, rb"\r[\d.]+[kMG]? of 30.00M records \(\d+%\), [\d.]+[kMG]? records/s")
        self.assertTrue(tty.endswith(b"\r\x1b[K"), tty[-40:])
        status, tty, _ = on_terminal(["-n", "3e7", "-s", "1", "-j", "1", "--quiet"], False, True)
        self.assertEqual((status, tty), (0, b""))

    def test_card_in_colour_on_a_terminal_or_with_color(self):
        status, tty, _ = on_terminal(["-s", "7", "-f", "card"], True, False)
        self.assertEqual(status, 0)
        self.assertIn(b"\x1b[31m  ------=Your Personal Info.=------\x1b[0m", tty)
        self.assertIn(b"\x1b[31m", output("-s", "7", "-f", "card", "--color"))
        self.assertNotIn(b"\x1b", output("-s", "7", "-f", "card"))
        status, tty, _ = on_terminal(["-s", "7", "-f", "card", "--color=never"], True, False)
        self.assertNotIn(b"\x1b", tty)


if __name__ == "__main__":
    unittest.main()
