"""`mimeon serve` as its users meet it: the real server on a free loopback port, asked by real
clients (Python's http.client and urllib, curl), its answers read back by real parsers."""

import csv
import datetime
import gzip
import hashlib
import http.client
import io
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ElementTree

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import opens  # noqa: E402

MIMEON = os.environ["MIMEON"]


class Server:
    """`mimeon serve --listen 127.0.0.1:0 ARGS`, its port read from the line it starts with."""

    def __init__(self, *args, page=None, wrap=()):
        command = [MIMEON, "serve", "--listen", "127.0.0.1:0", *args]
        if page is not None:
            command += ["--page", page]
        # `wrap`: a command the server runs under (strace), whose child it is; signals go to it.
        self.process = subprocess.Popen([*wrap, *command], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.first_line = self.process.stdout.readline().decode()
        if not self.first_line.startswith("mimeon: serving http://127.0.0.1:"):
            self.process.kill()
            raise AssertionError(f"no start line: {self.first_line!r} {self.process.stderr.read()!r}")
        self.port = int(self.first_line.split("127.0.0.1:")[1].split("/")[0])
        self.pid = self.process.pid
        if wrap:
            with open(f"/proc/{self.pid}/task/{self.pid}/children") as children:
                self.pid = int(children.read().split()[0])

    def connection(self, timeout=30):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def get(self, path, method="GET", headers=None):
        """(status, headers, body) of one request on a connection of its own."""
        c = self.connection()
        try:
            c.request(method, path, headers=headers or {})
            r = c.getresponse()
            return r.status, r, r.read()
        finally:
            c.close()

    def rss_kb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self, timeout=15):
        """SIGTERM, then the exit status."""
        if self.process.poll() is None:
            os.kill(self.pid, signal.SIGTERM)
        try:
            status = self.process.wait(timeout)
            self.rest = self.process.stdout.read().decode()
            self.errors = self.process.stderr.read().decode()
            return status
        finally:
            if self.process.poll() is None:
                self.process.kill()
            self.process.stdout.close()
            self.process.stderr.close()


class ServerCase(unittest.TestCase):
    args = ()
    page = None

    @classmethod
    def setUpClass(cls):
        cls.server = Server(*cls.args, page=cls.page)

    @classmethod
    def tearDownClass(cls):
        status = cls.server.stop()
        assert status == 0, f"the server ended with status {status}"

    def json_of(self, path):
        status, _, body = self.server.get(path)
        self.assertEqual(status, 200, body)
        return json.loads(body)


def cli(*args):
    result = subprocess.run([MIMEON, *args], capture_output=True, timeout=120)
    assert result.returncode == 0 and not result.stderr, (args, result)
    return result.stdout


class People(ServerCase):
    """/v1/people gives the command line's bytes for the same options, with the format's media
    type, and refuses what the command line refuses with its message."""

    CASES = [
        ("count=50&seed=1", ["-n", "50", "-s", "1"]),
        ("count=0&seed=1", ["-n", "0", "-s", "1"]),
        ("count=40&seed=0x2a&format=json", ["-n", "40", "-s", "0x2a", "-f", "json"]),
        ("count=40&seed=3&format=ndjson&fields=zip,city", ["-n", "40", "-s", "3", "-f", "ndjson", "--fields", "zip,city"]),
        ("count=30&seed=3&format=tsv&no-header", ["-n", "30", "-s", "3", "-f", "tsv", "--no-header"]),
        ("count=30&seed=3&crlf=", ["-n", "30", "-s", "3", "--crlf"]),
        ("count=20&seed=9&format=sql&table=users", ["-n", "20", "-s", "9", "-f", "sql", "--table", "users"]),
        ("count=3&seed=9&format=card", ["-n", "3", "-s", "9", "-f", "card"]),
        ("count=1e5&seed=4&start=77&unique", ["-n", "1e5", "-s", "4", "--start", "77", "--unique"]),
        ("count=200000&seed=5&format=json&shard=2/3&standalone", ["-n", "200000", "-s", "5", "-f", "json", "--shard", "2/3", "--standalone"]),
        ("count=5&seed=5&stats&fields=city", ["-n", "5", "-s", "5", "--stats", "--fields", "city"]),
        # The filters and the data set narrow what --stats counts.
        ("stats&state=CA&fields=first_name,city", ["--stats", "--state", "CA", "--fields", "first_name,city"]),
        ("stats&data=us&fields=first_name,county", ["--stats", "--data", "us", "--fields", "first_name,county"]),
    ]

    def test_bytes_equal_the_command_line(self):
        types = {"csv": "text/csv", "json": "application/json", "ndjson": "application/x-ndjson", "tsv": "text/tab-separated-values",
                 "sql": "application/sql", "card": "text/plain"}
        for query, args in self.CASES:
            with self.subTest(query=query):
                status, response, body = self.server.get("/v1/people?" + query)
                self.assertEqual(status, 200, body)
                self.assertEqual(hashlib.sha256(body).hexdigest(), hashlib.sha256(cli(*args)).hexdigest())
                if "stats" not in query:
                    name = query.split("format=")[1].split("&")[0] if "format=" in query else "csv"
                    self.assertTrue(response.getheader("Content-Type").startswith(types[name]), response.getheader("Content-Type"))
                    self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
                    self.assertIn(f'filename="people.', response.getheader("Content-Disposition"))

    def test_formats_read_back(self):
        rows = list(csv.DictReader(io.StringIO(self.server.get("/v1/people?count=30&seed=2")[2].decode())))
        self.assertEqual(len(rows), 30)
        self.assertEqual(len(json.loads(self.server.get("/v1/people?count=30&seed=2&format=json")[2])), 30)

    def test_without_a_seed_each_request_draws_its_own(self):
        a = self.server.get("/v1/people?count=20")[2]
        b = self.server.get("/v1/people?count=20")[2]
        self.assertNotEqual(a, b)

    def test_refusals(self):
        cases = [
            ("count=x", "count", "--count: 'x' is not a whole number"),
            ("count=-1", "count", "--count: '-1'"),
            ("format=xls", "format", "--format: unknown format 'xls'"),
            ("format=json&crlf", "crlf", "--crlf does not apply to --format json"),
            ("fields=city,nope", "fields", "--fields: unknown field 'nope'"),
            ("start=18446744073709551615&count=2", "start", "--start 18446744073709551615 with --count 2"),
            ("unique=yes", "unique", "option '--unique' takes no value"),
            ("output=/tmp/x", "output", "--output is the server's own choice"),
            ("threads=4", "threads", "--threads is the server's own choice"),
            ("color=always", "color", "--color is the server's own choice"),
            ("replace", "replace", "--replace is the server's own choice"),
            ("output=-&count=1", "output", "--output is the server's own choice"),
            ("format=sqlite", "format", "--format sqlite writes a file of its own"),
            ("dataset=us", "dataset", "unknown option '--dataset'"),
            ("data=state", "data", "--data: not a data set of this server's (card, us)"),
            ("seed=%00", "seed", "--seed: '%00'"),
            ("seed=%ff%1b", "seed", "--seed: '\\xff\\x1b'"),
            ("=1", "", "unknown option '--'"),
        ]
        for query, parameter, message in cases:
            with self.subTest(query=query):
                status, response, body = self.server.get("/v1/people?" + query)
                self.assertEqual(status, 400, body)
                self.assertEqual(response.getheader("Content-Type"), "application/json")
                error = json.loads(body)
                self.assertEqual(error["parameter"], parameter)
                self.assertTrue(error["error"].startswith(message), error["error"])
                self.assertNotIn("\n", error["error"])

    def test_a_refusal_names_the_parameter_it_is_about(self):
        # Parameters given together: the one named is the one that cannot be met.
        for query, parameter, message in [
            ("data=us&min-age=50&max-age=40", "min-age", "--min-age 50 is above --max-age 40"),
            ("data=us&min-age=91&max-age=95", "min-age", "--min-age: the national data set's people are 18 to 90"),
            ("data=us&min-age=10&max-age=17", "max-age", "--max-age: the national data set's people are 18 to 90"),
            ("data=us&state=CA&max-age=17", "max-age", "--max-age: the national data set's people are 18 to 90"),
            ("data=card&state=WY&min-age=30", "state", "--state WY: the card's data has no city in WY"),
            ("data=card&state=CA&max-age=30", "max-age", "--max-age: no birth date of the card's data"),
            ("data=card&min-age=30&as-of=1970-01-01", "min-age", "--min-age: no birth date of the card's data"),
            ("data=us&format=card", "format", "--format card shows the card's tables only"),
            ("format=sql&fields=id&start=9223372036854775807&count=2", "fields", "--fields id: record 9223372036854775808"),
            ("unique&fields=state&count=52", "unique", "--unique: records 0 to 51 ask for more than the"),
            ("data=us&safe-phones&fields=county&format=card", "fields", "--fields does not apply to --format card"),
        ]:
            with self.subTest(query=query):
                status, _, body = self.server.get("/v1/people?" + query)
                self.assertEqual(status, 400, body)
                error = json.loads(body)
                self.assertEqual(error["parameter"], parameter)
                self.assertTrue(error["error"].startswith(message), error["error"])

    def test_each_file_of_a_folder_is_opened_once_at_start_and_never_for_a_request(self):
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "people")
        wrap, log = opens.traced([])
        server = Server("--data", "ex=" + os.path.abspath(folder), wrap=wrap)
        try:
            queries = ["", "&unique&count=15&fields=first_name,city", "&stats", "&count=100000&format=json", "&state=WY"]
            for query in queries:
                status, _, body = server.get("/v1/people?data=ex" + query)
                self.assertEqual(status, 400 if query == "&state=WY" else 200, body)
        finally:
            self.assertEqual(server.stop(), 0)
        self.assertEqual(dict(opens.opens(log, folder)),
                         dict.fromkeys(["first_names.csv", "last_names.csv", "places.csv", "streets.csv"], 1))

    def test_the_message_is_the_command_lines(self):
        body = json.loads(self.server.get("/v1/people?format=json&no-header")[2])
        result = subprocess.run([MIMEON, "-f", "json", "--no-header"], capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn(body["error"], result.stderr.decode())


class Stream(ServerCase):
    """A long output streams in chunks while the server's memory stays flat, and equals the
    command line's to the last byte."""

    args = ("--threads", "2")

    def test_ten_million_records_equal_the_command_line(self):
        query = "count=1e7&seed=123&format=csv"
        c = self.server.connection(timeout=120)
        c.request("GET", "/v1/people?" + query)
        response = c.getresponse()
        self.assertTrue(response.chunked)
        digest = hashlib.sha256()
        peak = 0
        size = 0
        while chunk := response.read(1 << 20):
            digest.update(chunk)
            size += len(chunk)
            if size % (64 << 20) < (1 << 20):
                peak = max(peak, self.server.rss_kb())
        c.close()
        expected = hashlib.sha256()
        with subprocess.Popen([MIMEON, "-n", "1e7", "-s", "123"], stdout=subprocess.PIPE) as p:
            while block := p.stdout.read(1 << 20):
                expected.update(block)
        self.assertEqual(digest.hexdigest(), expected.hexdigest())
        self.assertGreater(size, 700_000_000)
        self.assertLess(peak, 64 * 1024, f"the server's RSS reached {peak} kB while streaming")

    def test_a_slow_reader_holds_no_more_memory(self):
        s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(b"GET /v1/people?count=1e9&seed=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        for _ in range(10):
            s.recv(4096)
            time.sleep(0.05)
        rss = self.server.rss_kb()
        s.close()
        self.assertLess(rss, 64 * 1024)

    def test_curl_reads_it_whole(self):
        out = subprocess.run(["curl", "-sS", "--fail", f"http://127.0.0.1:{self.server.port}/v1/people?count=100000&seed=8&format=ndjson"],
                             capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, cli("-n", "100000", "-s", "8", "-f", "ndjson"))


class Api(ServerCase):
    """/api/ in the Random User Generator API's shape, with only what Mimeon has."""

    FIELDS = "first_name,last_name,street_address,city,state,zip,phone,birth_date,email,uuid,username,age"

    def test_shape_field_by_field(self):
        # The national data set by default: ?seed=abc draws the people of `mimeon --data us -s FNV(abc)`.
        data = self.json_of("/api/?results=3&seed=abc")
        self.assertEqual(set(data), {"results", "info"})
        self.assertEqual(data["info"], {"seed": "abc", "results": 3, "page": 1, "version": "1.0"})
        rows = list(csv.DictReader(io.StringIO(cli("--data", "us", "-n", "3", "-s", str(self.fnv("abc")), "--fields",
                                                   self.FIELDS + ",sex,latitude,longitude,time_zone").decode())))
        for person, row in zip(data["results"], rows):
            self.assertEqual(list(person), ["gender", "name", "location", "email", "login", "dob", "phone", "cell", "id", "nat"])
            self.assertEqual(person["gender"], {"F": "female", "M": "male"}[row["sex"]])
            self.assertEqual(person["name"], {"title": {"F": "Ms", "M": "Mr"}[row["sex"]], "first": row["first_name"], "last": row["last_name"]})
            location = person["location"]
            self.assertEqual(list(location), ["street", "city", "state", "country", "postcode", "coordinates", "timezone"])
            number, street = row["street_address"].split(" ", 1)
            self.assertEqual(location["street"], {"number": int(number), "name": street})
            self.assertEqual((location["city"], location["state"], location["postcode"]), (row["city"], row["state"], row["zip"]))
            self.assertEqual(location["country"], "United States")
            self.assertEqual(location["coordinates"], {"latitude": row["latitude"], "longitude": row["longitude"]})
            self.assertEqual(list(location["timezone"]), ["offset", "description"])
            self.assertIn(f"({row['time_zone']})", location["timezone"]["description"])
            self.assertEqual(person["dob"], {"date": row["birth_date"], "age": int(row["age"])})
            self.assertEqual(person["email"], row["email"])
            self.assertEqual(person["login"], {"uuid": row["uuid"], "username": row["username"]})
            self.assertEqual(person["phone"], row["phone"])
            self.assertRegex(person["cell"], r"^\([2-9]\d\d\) [2-9]\d\d-\d{4}$")
            self.assertEqual(person["nat"], "US")
        for absent in ("registered", "picture"):
            self.assertNotIn(absent, data["results"][0])
        self.assertEqual(self.json_of("/api/?results=3&seed=abc&data=us"), data)

    def test_the_cards_shape(self):
        data = self.json_of("/api/?results=3&seed=abc&data=card")
        rows = list(csv.DictReader(io.StringIO(cli("--data", "card", "-n", "3", "-s", str(self.fnv("abc")), "--fields", self.FIELDS).decode())))
        for person, row in zip(data["results"], rows):
            self.assertEqual(list(person), ["name", "location", "email", "login", "dob", "phone", "id", "nat"])
            self.assertEqual(person["name"], {"first": row["first_name"], "last": row["last_name"]})
            location = person["location"]
            self.assertEqual(list(location), ["street", "city", "state", "country", "postcode"])
            number, street = row["street_address"].split(" ", 1)
            self.assertEqual(location["street"], {"number": int(number), "name": street})
            self.assertEqual((location["city"], location["state"], location["postcode"]), (row["city"], row["state"], row["zip"]))
            self.assertIsInstance(location["postcode"], str)
            self.assertEqual(person["dob"], {"date": row["birth_date"], "age": int(row["age"])})
            self.assertEqual((person["email"], person["phone"]), (row["email"], row["phone"]))
            self.assertEqual(person["login"], {"uuid": row["uuid"], "username": row["username"]})

    # Records 0 to SAMPLE - 1 of seed 7 of the national data set: every time zone it holds is among
    # their places, and each ZIP code drawn 200 times or more shows every one of its area codes.
    SAMPLE = 3_000_000

    @classmethod
    def sample(cls):
        if not hasattr(cls, "_sample"):
            out = subprocess.run([MIMEON, "--data", "us", "-s", "7", "-n", str(cls.SAMPLE), "--no-header",
                                  "--fields", "zip,phone,time_zone"], capture_output=True, check=True, timeout=120).stdout
            first, codes, counts = {}, {}, {}
            for k, line in enumerate(out.decode().splitlines()):
                zip_code, phone, zone = line.split(",")
                first.setdefault(zone, (k, zip_code))
                codes.setdefault(zip_code, set()).add(phone[1:4])
                counts[zip_code] = counts.get(zip_code, 0) + 1
            cls._sample = first, {z: c for z, c in codes.items() if counts[z] >= 200}
        return cls._sample

    def test_every_time_zone_of_the_data_set(self):
        from zoneinfo import ZoneInfo  # the system's time zone database, which the server does not read
        stats = cli("--data", "us", "--fields", "time_zone", "--stats").decode()
        count = int(stats.split("distinct_records: ")[1])
        zones = set(cli("--data", "us", "--fields", "time_zone", "--unique", "-n", str(count), "--no-header").decode().split())
        self.assertEqual(len(zones), count)
        first, _ = self.sample()
        self.assertEqual(set(first), zones)
        for zone in sorted(zones):
            with self.subTest(zone=zone):
                k, zip_code = first[zone]
                person = self.json_of(f"/api/?id={7:016x}-{k}")["results"][0]
                self.assertEqual(person["location"]["postcode"], zip_code)
                minutes = int(datetime.datetime(2025, 1, 1, tzinfo=ZoneInfo(zone)).utcoffset().total_seconds()) // 60
                sign = "-" if minutes < 0 else "+" if minutes > 0 else ""
                offset = f"{sign}{abs(minutes) // 60}:{abs(minutes) % 60:02d}"
                self.assertEqual(person["location"]["timezone"]["offset"], offset)
                self.assertTrue(person["location"]["timezone"]["description"].endswith(f" Standard Time ({zone})"))

    def test_the_cell_is_in_an_area_code_of_the_place(self):
        _, codes = self.sample()
        people = []
        for page in (1, 2):
            people += self.json_of(f"/api/?seed=7&results=5000&page={page}&inc=location,phone,cell")["results"]
        places = cli("--data", "us", "-s", "7", "-n", "10000", "--no-header", "--fields", "zip,latitude,longitude").decode().splitlines()
        self.assertEqual([",".join((p["location"]["postcode"], p["location"]["coordinates"]["latitude"], p["location"]["coordinates"]["longitude"]))
                          for p in self.json_of("/api/?seed=7&results=5000&inc=location")["results"]], places[:5000])
        checked = other = 0
        for person in people:
            zip_code = person["location"]["postcode"]
            self.assertRegex(person["cell"], r"^\([2-9]\d\d\) [2-9]\d\d-\d{4}$")
            self.assertNotRegex(person["cell"], r"^\(\d\d\d\) (\d11|555)-")
            if zip_code in codes:
                self.assertIn(person["phone"][1:4], codes[zip_code])
                self.assertIn(person["cell"][1:4], codes[zip_code], person)
                checked += 1
                if len(codes[zip_code]) > 1:
                    other += person["cell"][1:4] != person["phone"][1:4]
        self.assertGreater(checked, 3000)
        self.assertGreater(other, 300)  # drawn on its own, not the phone's area code again
        self.assertLess(sum(p["cell"] == p["phone"] for p in people), 3)

    def test_gender(self):
        for gender, sex, title in (("female", "F", "Ms"), ("male", "M", "Mr"), ("FEMALE", "F", "Ms")):
            with self.subTest(gender=gender):
                people = self.json_of(f"/api/?seed=g&results=2000&gender={gender}")["results"]
                self.assertEqual({(p["gender"], p["name"]["title"]) for p in people}, {(gender.lower(), title)})
                rows = cli("--data", "us", "--sex", sex, "-s", str(self.fnv("g")), "-n", "2000", "--no-header",
                           "--fields", "first_name,last_name,zip").decode().splitlines()
                self.assertEqual([f"{p['name']['first']},{p['name']['last']},{p['location']['postcode']}" for p in people], rows)
        mixed = self.json_of("/api/?seed=g&results=5000")["results"]
        self.assertEqual(mixed, self.json_of("/api/?seed=g&results=5000&gender=")["results"])
        women = sum(p["gender"] == "female" for p in mixed)
        self.assertTrue(2300 < women < 2800, women)
        self.assertTrue(all((p["gender"] == "female") == (p["name"]["title"] == "Ms") for p in mixed))
        status, _, body = self.server.get("/api/?gender=male&data=card")
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(body), {"parameter": "gender", "error": "gender: the card's tables (data=card) do not record sex; "
                                                                             "the national data set (data=us, the default) does"})

    # The card's answers, pinned: data=card gives these bytes for ever.
    CARD_PINS = [
        ("results=25&seed=pin", "93e979179fdbdb77c47a7daae28fcaa51bb7e8083630b1ee0b59c7cd8195ee5a"),
        ("results=25&seed=pin&format=pretty", "80f3630148f768398866e9685742506c93f501b40addeddfd723a74c3b30eecf"),
        ("results=25&seed=pin&format=csv", "bb354b4c9f44d7e0773892ced97dc89ebddf2c0e3156b6e70db8a3c69c13f27d"),
        ("results=25&seed=pin&format=yaml", "1fd076812665d9c37c68335f6d3944878fb02c9249e9e1ee804c97055857df8c"),
        ("results=25&seed=pin&format=xml", "3da90ac366c1ec09e736433122124df568d884a17545313fa62e61df360e7a09"),
        ("results=3&seed=0x2a&page=7&inc=name,dob,phone", "84f8ef24cc6df67c001fb16bebdc918cca06c0432c5aba8fba0365bb402730a3"),
        ("results=4&seed=e&exc=login,email,location", "ac779f44c2c226cc7a49f16ef2c535f0bc8a0457b683b57edfaca2c3d5cf3002"),
        ("id=000000000000002a-99", "537aaa64197038460b72c210ee7c1934a208239aac44e9d1580219c8b08cde93"),
    ]

    def test_data_card_gives_the_pinned_bytes(self):
        for query, digest in self.CARD_PINS:
            for order in (f"{query}&data=card", f"data=card&{query}"):
                with self.subTest(query=order):
                    status, _, body = self.server.get("/api/?" + order)
                    self.assertEqual(status, 200, body)
                    self.assertEqual(hashlib.sha256(body).hexdigest(), digest)

    @staticmethod
    def fnv(text):
        h = 0xcbf29ce484222325
        for b in text.encode():
            h = ((h ^ b) * 0x100000001b3) % (1 << 64)
        return h

    def test_seeds_pages_and_ids(self):
        self.assertEqual(self.json_of("/api/?seed=42&results=2")["results"][0]["id"], f"{42:016x}-0")
        page3 = self.json_of("/api/?seed=s&results=10&page=3")["results"]
        whole = self.json_of("/api/?seed=s&results=30")["results"]
        self.assertEqual(page3, whole[20:])
        again = self.json_of("/api/?id=" + page3[4]["id"])
        self.assertEqual(again["results"], [page3[4]])
        self.assertEqual(again["info"]["page"], 25)
        self.assertEqual(self.json_of(f"/api/?seed={again['info']['seed']}&results=1&page=25")["results"], [page3[4]])
        drawn = self.json_of("/api/?results=2")
        self.assertEqual(self.json_of(f"/api/?results=2&seed={drawn['info']['seed']}")["results"], drawn["results"])

    def test_inc_and_exc_show_fields_never_change_people(self):
        full = self.json_of("/api/?seed=q&results=5")["results"]
        only = self.json_of("/api/?seed=q&results=5&inc=name,nat")["results"]
        self.assertEqual(only, [{"name": p["name"], "nat": "US"} for p in full])
        without = self.json_of("/api/?seed=q&results=5&exc=location,id,picture,email")["results"]
        self.assertEqual(without, [{k: v for k, v in p.items() if k not in ("location", "id", "email")} for p in full])
        new = self.json_of("/api/?seed=q&results=5&inc=GENDER,cell,location")["results"]
        self.assertEqual(new, [{k: p[k] for k in ("gender", "location", "cell")} for p in full])
        rest = self.json_of("/api/?seed=q&results=5&exc=gender,cell,registered")["results"]
        self.assertEqual(rest, [{k: v for k, v in p.items() if k not in ("gender", "cell")} for p in full])
        card = self.json_of("/api/?seed=q&results=5&data=card&exc=gender,cell,phone")["results"]
        self.assertEqual(card, [{k: v for k, v in p.items() if k != "phone"} for p in self.json_of("/api/?seed=q&results=5&data=card")["results"]])

    @staticmethod
    def texts(value, prefix=""):
        """A person's fields as dotted paths and their texts, as csv and xml carry them."""
        if isinstance(value, dict):
            return {k: v for key, member in value.items() for k, v in Api.texts(member, prefix + key + ".").items()}
        return {prefix[:-1]: str(value)}

    @staticmethod
    def xml_texts(element, prefix=""):
        if len(element) == 0:
            return {prefix + element.tag: element.text or ""}
        return {k: v for child in element for k, v in Api.xml_texts(child, prefix + element.tag + ".").items()}

    def test_every_format_reads_back(self):
        # Enough of the national data set's people that names with an apostrophe or a hyphen
        # (O'Neal, Smith-Jones) go through every format.
        for data_set, count in (("", 2000), ("&data=card", 4), ("&data=us&gender=male", 300)):
            data = self.json_of(f"/api/?seed=f&results={count}{data_set}")
            if count > 4:
                self.assertTrue(any("'" in p["name"]["last"] for p in data["results"]))
            for name in ("json", "pretty", "yaml", "xml", "csv"):
                with self.subTest(format=name, data=data_set):
                    status, response, body = self.server.get(f"/api/?seed=f&results={count}&format={name}{data_set}")
                    self.assertEqual(status, 200)
                    text = body.decode()
                    if name in ("json", "pretty"):
                        self.assertEqual(json.loads(text), data)
                        self.assertEqual(name == "pretty", "\n  " in text)
                    elif name == "yaml":
                        self.assertEqual(yaml.safe_load(text), data)
                    elif name == "xml":
                        root = ElementTree.fromstring(body)
                        self.assertEqual(root.tag, "user")
                        people = root.findall("results")
                        self.assertEqual([{k.removeprefix("results."): v for k, v in self.xml_texts(p).items()} for p in people],
                                         [self.texts(p) for p in data["results"]])
                        self.assertEqual(self.xml_texts(root.find("info")), {"info." + k: v for k, v in self.texts(data["info"]).items()})
                    else:
                        rows = list(csv.DictReader(io.StringIO(text, newline="")))
                        self.assertEqual(rows, [self.texts(p) for p in data["results"]])
                    self.assertIn(response.getheader("Content-Type").split(";")[0],
                                  {"json": "application/json", "pretty": "application/json", "yaml": "application/yaml",
                                   "xml": "application/xml", "csv": "text/csv"}[name])

    def test_bad_parameters(self):
        cases = [
            ("results=0", "results"), ("results=5001", "results"), ("results=x", "results"), ("page=0", "page"),
            ("page=18446744073709551615&results=2", "page"), ("format=html", "format"), ("nat=fr", "nat"),
            ("nat=us,gb", "nat"), ("gender=other", "gender"), ("gender=male&data=card", "gender"),
            ("data=card&gender=female", "gender"), ("inc=cell&data=card", "inc"), ("data=card&inc=gender", "inc"),
            ("inc=picture", "inc"), ("inc=registered", "inc"), ("inc=nme", "inc"), ("data=nope", "data"), ("data=", "data"),
            ("data=/tmp", "data"), ("data", "data"),
            ("exc=bogus", "exc"), ("id=zz", "id"), ("id=0000000000000001-18446744073709551615", "id"),
            ("id=0000000000000001-5&seed=1", "id"),
        ]
        for query, parameter in cases:
            with self.subTest(query=query):
                status, _, body = self.server.get("/api/?" + query)
                self.assertEqual(status, 400, body)
                self.assertEqual(json.loads(body)["parameter"], parameter)
        self.assertEqual(self.json_of("/api/?results=5000&nat=US")["info"]["results"], 5000)
        self.assertEqual(self.json_of("/api/?results=1&_=1700000000")["info"]["results"], 1)


class Http(ServerCase):
    """Paths, methods, headers and the page's files; nothing outside the page's folder."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="mimeon-page-")
        cls.outside = tempfile.mkdtemp(prefix="mimeon-outside-")
        page = os.path.join(cls.folder, "page")
        os.makedirs(os.path.join(page, "sub"))
        with open(os.path.join(page, "index.html"), "w") as f:
            f.write("<!doctype html><title>t</title>")
        with open(os.path.join(page, "sub", "a.js"), "w") as f:
            f.write("let a = 1;")
        with open(os.path.join(page, ".secret"), "w") as f:
            f.write("hidden")
        with open(os.path.join(cls.folder, "next-to-page.txt"), "w") as f:
            f.write("beside")
        with open(os.path.join(cls.outside, "secret.txt"), "w") as f:
            f.write("secret")
        os.symlink(os.path.join(cls.outside, "secret.txt"), os.path.join(page, "link.txt"))
        os.symlink(cls.outside, os.path.join(page, "linkdir"))
        cls.page = page
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder)
        shutil.rmtree(cls.outside)

    def raw(self, request):
        """The status line of a raw request, sent as it is."""
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
            s.sendall(request)
            return s.recv(65536).split(b"\r\n", 1)[0].decode()

    def test_page_files_with_their_headers(self):
        status, response, body = self.server.get("/")
        self.assertEqual((status, body), (200, b"<!doctype html><title>t</title>"))
        self.assertEqual(response.getheader("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(response.getheader("X-Content-Type-Options"), "nosniff")
        self.assertIn("default-src 'self'", response.getheader("Content-Security-Policy"))
        self.assertEqual(response.getheader("Cache-Control"), "no-cache")
        self.assertIsNone(response.getheader("Access-Control-Allow-Origin"))
        etag = response.getheader("ETag")
        status, response, body = self.server.get("/", headers={"If-None-Match": etag})
        self.assertEqual((status, body), (304, b""))
        self.assertEqual(self.server.get("/sub/a.js")[1].getheader("Content-Type"), "text/javascript; charset=utf-8")

    def test_nothing_outside_the_folder(self):
        for path in ["/link.txt", "/linkdir/secret.txt", "/.secret", "/../next-to-page.txt", "/%2e%2e/next-to-page.txt",
                     "/%2E%2E/%2e%2e/etc/passwd", "/sub/../../next-to-page.txt", "/index.html%00.js", "/sub%2f..%2f..%2fnext-to-page.txt",
                     "//etc/passwd", "/index.html/", "/sub"]:
            with self.subTest(path=path):
                line = self.raw(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
                self.assertTrue(line.endswith(" 404 Not Found") or line.endswith(" 400 Bad Request"), line)
        out = subprocess.run(["curl", "-s", "--path-as-is", "-o", "/dev/null", "-w", "%{http_code}",
                              f"http://127.0.0.1:{self.server.port}/../../etc/passwd"], capture_output=True, timeout=30)
        self.assertIn(out.stdout, (b"404", b"400"))

    def test_paths_methods_and_head(self):
        self.assertEqual(self.server.get("/nowhere")[0], 404)
        self.assertEqual(self.server.get("/api/v2")[0], 404)
        for method in ("POST", "PUT", "DELETE", "OPTIONS", "PATCH"):
            with self.subTest(method=method):
                status, response, _ = self.server.get("/api/", method=method)
                self.assertEqual(status, 405)
                self.assertEqual(response.getheader("Allow"), "GET, HEAD")
        status, response, body = self.server.get("/v1/people?count=1e9", method="HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(response.getheader("Content-Type"), "text/csv; charset=utf-8")
        status, response, body = self.server.get("/", method="HEAD")
        self.assertEqual((status, body, response.getheader("Content-Length")), (200, b"", "31"))

    def test_keep_alive(self):
        c = self.server.connection()
        for _ in range(3):
            c.request("GET", "/api/?results=1")
            r = c.getresponse()
            r.read()
            self.assertEqual(r.status, 200)
        c.close()

    def test_urllib_and_curl(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.server.port}/api/?seed=u", timeout=10) as r:
            self.assertEqual(json.load(r)["info"]["seed"], "u")
        with self.assertRaises(urllib.error.HTTPError) as caught:
            urllib.request.urlopen(f"http://127.0.0.1:{self.server.port}/api/?results=9999", timeout=10)
        self.assertEqual(caught.exception.code, 400)


class Cors(ServerCase):
    args = ("--cors", "https://example.org")

    def test_the_origin_named(self):
        status, response, _ = self.server.get("/api/?results=1")
        self.assertEqual(response.getheader("Access-Control-Allow-Origin"), "https://example.org")
        self.assertEqual(response.getheader("Vary"), "Origin")
        status, response, _ = self.server.get("/api/", method="OPTIONS")
        self.assertEqual(status, 204)
        self.assertEqual(response.getheader("Access-Control-Allow-Methods"), "GET, HEAD")


class Abuse(ServerCase):
    """Slow clients, too many connections and oversized requests meet the HTTP library's limits;
    the server answers others meanwhile."""

    args = ("--timeout", "2", "--header-timeout", "2", "--max-connections", "40", "--max-per-client", "10", "--threads", "2")

    def answered(self, source="127.0.0.1", timeout=5):
        c = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=timeout, source_address=(source, 0))
        try:
            c.request("GET", "/api/?results=1")
            return c.getresponse().status
        finally:
            c.close()

    def test_idle_and_dribbling_clients_are_closed(self):
        idle = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        slow = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        slow.sendall(b"GET /api/?res")
        began = time.monotonic()
        self.assertEqual(idle.recv(100), b"")  # closed by the server
        self.assertEqual(slow.recv(100), b"")
        self.assertLess(time.monotonic() - began, 6)
        idle.close()
        slow.close()
        self.assertEqual(self.answered(), 200)

    def test_oversized_requests(self):
        def status(request):
            with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
                try:
                    s.sendall(request)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                try:
                    return s.recv(4096).split(b"\r\n", 1)[0].decode()
                except ConnectionResetError:
                    return "reset"
        huge_query = b"GET /api/?seed=" + b"a" * 100_000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        self.assertIn(status(huge_query), ("HTTP/1.1 414 URI Too Long", "HTTP/1.1 431 Request Header Fields Too Large", "reset", ""))
        huge_header = b"GET /api/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + b"b" * 100_000 + b"\r\n\r\n"
        self.assertIn(status(huge_header), ("HTTP/1.1 431 Request Header Fields Too Large", "reset", ""))
        many = b"GET /api/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"".join(b"X-%d: y\r\n" % i for i in range(5000)) + b"\r\n"
        self.assertIn(status(many), ("HTTP/1.1 431 Request Header Fields Too Large", "reset", ""))
        self.assertEqual(status(b"BREW /pot HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), "HTTP/1.1 405 Method Not Allowed")
        self.assertEqual(status(b"GET /api/\r\n\r\n")[:12], "HTTP/1.1 400")
        self.assertEqual(self.answered(), 200)

    def test_a_large_body_is_not_read(self):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
            s.sendall(b"POST /api/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000000\r\n\r\n" + b"z" * 65536)
            self.assertEqual(s.recv(4096).split(b"\r\n", 1)[0], b"HTTP/1.1 405 Method Not Allowed")


class Limits(ServerCase):
    """Connections per address and in all. The timeouts are long here, so that no held connection
    is closed for being idle while the limits are tried."""

    args = ("--max-connections", "40", "--max-per-client", "10", "--threads", "2", "--timeout", "60", "--header-timeout", "60")
    answered = Abuse.answered

    def refused_soon(self, attempt, refusals, within=10):
        """Whether `attempt` is refused (raises one of `refusals`) within a few seconds: the server
        takes the connections held open in its own time, so until it has, one more may be answered."""
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            try:
                attempt()
            except refusals:
                return True
            time.sleep(0.1)
        return False

    def test_connections_per_client_and_in_all(self):
        held = [socket.create_connection(("127.0.0.1", self.server.port), timeout=10) for _ in range(10)]

        def attempt():
            # Each thread takes the connections that come to it in its own time, so a try may be
            # taken before the last of the ten held and one of those refused in its place: that
            # one is made again, until the server holds all ten and refuses the try.
            for i, h in enumerate(held):
                if select.select([h], [], [], 0)[0]:
                    h.close()
                    held[i] = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
            self.answered()
        try:
            self.assertTrue(self.refused_soon(attempt, (ConnectionError, http.client.RemoteDisconnected,
                                                        socket.timeout, OSError)))
            self.assertEqual(self.answered("127.0.0.2"), 200)
            for n in range(3, 6):
                held += [socket.create_connection(("127.0.0.1", self.server.port), timeout=10,
                                                  source_address=(f"127.0.0.{n}", 0)) for _ in range(10)]
            # Beyond the limit in all, a new client is answered all the same: the connection that
            # has waited longest without asking for anything is closed to make room, one of the ten
            # from 127.0.0.1, all taken before any other (each thread takes those that come to
            # it in turn, so which of a burst is first is its own), and only that one.
            # The server takes the held connections in its own time, each thread from its own
            # queue: until it has taken them all there is room without closing any, and the new
            # client is answered at once. So a new client comes again until one is closed for it.
            deadline = time.monotonic() + 10
            closed = []
            while not closed and time.monotonic() < deadline:
                self.assertEqual(self.answered("127.0.0.9"), 200)
                closed, _, _ = select.select(held[:10], [], [], 0.5)
            self.assertEqual(len(closed), 1, closed)
            self.assertEqual(closed[0].recv(100), b"")
            self.assertEqual(select.select([s for s in held if s is not closed[0]], [], [], 0.3)[0], [])
        finally:
            for s in held:
                s.close()
        time.sleep(0.3)
        self.assertEqual(self.answered(), 200)


class SlowReader(unittest.TestCase):
    """A reader that takes a response slower than --min-rate is cut; the server answers others."""

    def test_a_stalled_reader_is_cut(self):
        server = Server("--threads", "2", "--header-timeout", "1", "--min-rate", "100000")
        try:
            s = socket.create_connection(("127.0.0.1", server.port), timeout=30)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.sendall(b"GET /v1/people?count=1e9&seed=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            total = len(s.recv(4096))
            time.sleep(6)  # reads nothing for longer than a block may take at the minimum rate
            self.assertEqual(server.get("/api/?results=1")[0], 200)
            try:
                while chunk := s.recv(1 << 16):
                    total += len(chunk)
            except ConnectionResetError:
                pass  # cut with a reset: what was queued for it is dropped
            s.close()
            # Cut: the output is some 90 GB; what had been sent when it stopped is a few blocks.
            self.assertLess(total, 64 << 20)
        finally:
            self.assertEqual(server.stop(), 0)


class Stopping(unittest.TestCase):
    """SIGTERM and SIGINT: no new connection is taken, a response in flight ends whole within the
    drain, what is left after it is cut, and a second signal ends the server at once."""

    def stalled(self, server):
        """A client that asks for a long output and reads none of it."""
        s = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(b"GET /v1/people?count=1e9 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        s.recv(1000)
        return s

    def test_a_response_in_flight_ends_whole(self):
        # A drain far longer than any response here: whether the response ends whole is decided
        # by the response, never by how fast a busy machine sends it.
        for stop in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=stop):
                server = Server("--threads", "2", "--drain", "600")
                c = server.connection(timeout=120)
                c.request("GET", "/v1/people?count=3e6&seed=1")
                response = c.getresponse()
                first = response.read(1 << 16)
                server.process.send_signal(stop)
                deadline = time.monotonic() + 30
                while True:  # until the server has closed its listening socket
                    try:
                        socket.create_connection(("127.0.0.1", server.port), timeout=2).close()
                    except OSError:
                        break
                    self.assertLess(time.monotonic(), deadline, "still accepting after the signal")
                    time.sleep(0.05)
                body = first + response.read()
                c.close()
                self.assertEqual(hashlib.sha256(body).hexdigest(),
                                 hashlib.sha256(cli("-n", "3e6", "-s", "1")).hexdigest())
                self.assertEqual(server.stop(timeout=60), 0)

    def test_what_is_left_after_the_drain_is_cut(self):
        server = Server("--threads", "1", "--drain", "1")
        s = self.stalled(server)
        server.process.send_signal(signal.SIGTERM)
        self.assertEqual(server.process.wait(30), 0)
        s.close()
        server.stop()

    def test_a_second_signal_ends_it_at_once(self):
        # With a drain of ten minutes, only the second signal can end it within the test's wait.
        for second in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(second=second):
                server = Server("--threads", "2", "--drain", "600")
                held = [self.stalled(server) for _ in range(3)]
                server.process.send_signal(signal.SIGTERM)
                time.sleep(0.2)
                self.assertIsNone(server.process.poll())
                server.process.send_signal(second)
                self.assertEqual(server.process.wait(30), 0)
                for s in held:
                    s.close()
                server.stop()

    def test_help_and_options_as_the_command_line_takes_them(self):
        result = subprocess.run([MIMEON, "serve", "-h"], capture_output=True, timeout=10)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        text = result.stdout.decode()
        self.assertTrue(text.startswith("Usage: mimeon serve [OPTION]...\n"))
        # Laid out as mimeon --help lays out its options: the help from column 25.
        self.assertIn("\n  -j, --threads=N       serve and draw on N threads", text)
        self.assertIn("\n      --data=NAME=DIR   offer the data set", text)
        self.assertIn("\n  -h, --help            show this help and exit\n", text)
        self.assertEqual(subprocess.run([MIMEON, "serve", "--help"], capture_output=True, timeout=10).stdout, result.stdout)
        for line in text.splitlines():
            self.assertLessEqual(len(line), 80, line)
        # Values by the command line's rules: 1e1 and 0x2 are numbers, -j4 a bundle.
        for args in (["--threads", "1e1"], ["-j0x2"], ["--threads=2"]):
            with self.subTest(args=args):
                server = Server(*args)
                self.assertEqual(server.stop(), 0)

    def test_bad_options_and_taken_addresses(self):
        for args, message in [(["--listen", "nowhere"], "--listen: 'nowhere' is not ADDR:PORT"),
                              (["--threads", "0"], "--threads: '0' is not a whole number from 1 to 1024"),
                              (["--bogus"], "unknown option '--bogus'"),
                              (["-x"], "unknown option '-x'"),
                              (["extra"], "unexpected argument 'extra'"),
                              (["--timeout"], "option '--timeout' needs a value"),
                              (["--drain", "x"], "--drain: 'x' is not a whole number from 0 to 3600"),
                              (["--data", "us=/tmp"], "--data: 'us=/tmp' is not NAME=DIR"),
                              (["--data", "/tmp"], "--data: '/tmp' is not NAME=DIR"),
                              (["--host", "a b"], "--host: 'a b' is not a host name"),
                              (["--log=1"], "option '--log' takes no value")]:
            with self.subTest(args=args):
                result = subprocess.run([MIMEON, "serve", *args], capture_output=True, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.decode().startswith("mimeon serve: " + message), result.stderr)
        server = Server()
        result = subprocess.run([MIMEON, "serve", "--listen", f"127.0.0.1:{server.port}"], capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"cannot listen on 127.0.0.1:", result.stderr)
        self.assertEqual(server.stop(), 0)
        result = subprocess.run([MIMEON, "serve", "--page", "/nonexistent"], capture_output=True, timeout=10)
        self.assertEqual((result.returncode, result.stderr), (1, b"mimeon serve: the page folder '/nonexistent' is not a folder\n"))
        result = subprocess.run([MIMEON, "serve", "--data", "x=/nonexistent"], capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(b"mimeon serve: --data: "), result.stderr)

    def test_log_lines(self):
        server = Server("--log")
        server.get("/api/?results=1&seed=%1b[2J")
        server.get("/v1/people?count=10")
        self.assertEqual(server.stop(), 0)
        # Each line is written by the thread that served its request, as the request ends: two
        # requests one after the other, served by two threads, may be logged in either order.
        lines = sorted(server.rest.splitlines())
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^127\.0\.0\.1 GET '/api/\?results=1&seed=%1b\[2J' 200 \d+ \d+\.\dms$")
        self.assertRegex(lines[1], r"^127\.0\.0\.1 GET '/v1/people\?count=10' 200 \d+ ")

    def test_the_log_is_the_servers_own_lines_only(self):
        # Requests the HTTP parser refuses, and one that is no HTTP at all: whatever is written,
        # on standard output or standard error, is the server's own line a request or nothing.
        server = Server("--log")
        for request in [b"GET / HTTP/1.1\r\nContent-Length: -1\r\nHost: 127.0.0.1\r\n\r\n",
                        b"GET / HTTP/1.1\r\n\r\n", b"HELLO THERE\r\n\r\n", b"GET /\x01 HTTP/1.1\r\nHost: a\r\n\r\n",
                        b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: a\r\n b\r\n\r\n", b"\x16\x03\x01\x02\x00\x01"]:
            exchange(server.port, request, wait=5)
        server.get("/v1/people?count=1")
        self.assertEqual(server.stop(), 0)
        self.assertEqual(server.errors, "")
        lines = server.rest.splitlines()
        self.assertTrue(lines, server.rest)
        log = re.compile(r"^(127\.0\.0\.1 [A-Z-]+ '[^']*' \d{3} \d+ \d+\.\dms|mimeon: .*)$")
        self.assertEqual([line for line in lines if not log.match(line)], [])
        self.assertGreaterEqual(sum(" 400 " in line for line in lines), 4, lines)  # each refusal logged as the server's
        self.assertRegex(lines[-1], r"^127\.0\.0\.1 GET '/v1/people\?count=1' 200 |^mimeon: ")


def exchange(port, request, method="GET", wait=10):
    """Sends raw bytes; the bytes answered until the server closes, and whether it closed."""
    with socket.create_connection(("127.0.0.1", port), timeout=wait) as s:
        try:
            s.sendall(request)
        except (BrokenPipeError, ConnectionResetError):
            pass
        data = b""
        try:
            while chunk := s.recv(65536):
                data += chunk
        except ConnectionResetError:
            pass
        return data


def responses(data, method="GET"):
    """The responses in `data` as h11, a strict parser, reads them: [(status, headers, body)], and
    the bytes left after the last."""
    import h11
    out = []
    while data:
        client = h11.Connection(h11.CLIENT)
        client.send(h11.Request(method=method, target="/", headers=[("Host", "127.0.0.1")]))
        client.send(h11.EndOfMessage())
        client.receive_data(data)
        client.receive_data(b"")
        status, headers, body = None, None, b""
        while True:
            event = client.next_event()
            if isinstance(event, h11.Response):
                status, headers = event.status_code, dict(event.headers)
            elif isinstance(event, h11.Data):
                body += event.data
            elif isinstance(event, (h11.EndOfMessage, h11.ConnectionClosed)) or event is h11.NEED_DATA:
                break
        out.append((status, headers, body))
        data = client.trailing_data[0]
        if status is None:
            break
    return out


class Malformed(ServerCase):
    """Whatever the bytes, exactly one well-formed response, read by a strict HTTP parser, and the
    connection closed after it."""

    H = b"Host: 127.0.0.1\r\n"
    CASES = [
        (b"GET / HTTP/1.1\r\n\r\n", 400),                                          # no Host
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Content-Length: -1\r\n\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Content-Length: 99999999999999999999\r\n\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Content-Length: x\r\n\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"X-A: a\x00b\r\n\r\n", 400),              # NUL in a header
        (b"GET /api/ HTTP/1.1\r\n" + H + b"X-A: \x01\r\n\r\n", 400),                 # a control byte
        (b"GET /api/ HTTP/1.1\r\n" + H + b"X-\x00: a\r\n\r\n", 400),                 # NUL in a name
        (b"GET /a\x00pi/ HTTP/1.1\r\n" + H + b"\r\n", 400),                          # a raw NUL in the path
        (b"GET /api/\x7f HTTP/1.1\r\n" + H + b"\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Transfer-Encoding: gzip\r\n\r\n", 501),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Transfer-Encoding: chunked, gzip\r\n\r\n", 501),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + H + b"\r\n", 400),                           # a duplicate Host
        (b"GET /api/ HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421),               # a rebinding page's
        (b"GET /api/ HTTP/1.1\r\nHost: 127.0.0.1.evil.example:80\r\n\r\n", 421),
        (b"HELLO\r\n", 400),                                                          # not HTTP, answered at once
        (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400),                          # a TLS hello
        (b"GET /api/\r\n\r\n", 400),                                                  # HTTP/0.9
        (b"GET /api/ HTTP/2.0\r\n" + H + b"\r\n", 400),
        (b"GET /api/ http/1.1\r\n" + H + b"\r\n", 400),
        (b"G(T /api/ HTTP/1.1\r\n" + H + b"\r\n", 400),
        (b"GET  /api/ HTTP/1.1\r\n" + H + b"\r\n", 400),
        (b"GET http://127.0.0.1/api/ HTTP/1.1\r\n" + H + b"\r\n", 400),              # not a path
        (b"GET /api/?seed=a%zzb HTTP/1.1\r\n" + H + b"\r\n", 400),                    # bad percent-encoding
        (b"GET /api/?seed=a%2 HTTP/1.1\r\n" + H + b"\r\n", 400),
        (b"GET /index%00.html HTTP/1.1\r\n" + H + b"\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"Bad Header: x\r\n\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"NoColon\r\n\r\n", 400),
        (b"GET /api/ HTTP/1.1\r\n" + H + b"X-A: a\r\n folded\r\n\r\n", 400),       # obsolete line folding
        (b"GET /api/ HTTP/1.1\r\n" + H + b"X-A: a\rb\r\n\r\n", 400),               # a bare CR
        (b"GET /api/ HTTP/1.1\r\n" + H + b"X-Big: " + b"b" * 20000 + b"\r\n\r\n", 431),
        (b"GET /api/?seed=" + b"a" * 20000 + b" HTTP/1.1\r\n" + H + b"\r\n", 431),
        (b"POST /api/ HTTP/1.1\r\n" + H + b"Content-Length: 5\r\n\r\nhello", 405),
    ]

    def test_each_answered_once(self):
        for request, status in self.CASES:
            with self.subTest(request=request[:60]):
                data = exchange(self.server.port, request)
                answers = responses(data)
                self.assertEqual(len(answers), 1, data[:2000])
                self.assertEqual(answers[0][0], status, data[:500])
                self.assertEqual(answers[0][1].get(b"connection"), b"close")
                if status != 405:
                    self.assertIn("error", json.loads(answers[0][2]))
        # And the server answers the next client.
        self.assertEqual(self.server.get("/api/?results=1")[0], 200)

    def test_keep_alive_requests_each_answered_once(self):
        request = b"GET /api/?results=1&seed=k HTTP/1.1\r\n" + self.H + b"\r\n"
        last = b"GET /api/?results=1&seed=k HTTP/1.1\r\n" + self.H + b"Connection: close\r\n\r\n"
        answers = responses(exchange(self.server.port, request * 5 + last))
        self.assertEqual([a[0] for a in answers], [200] * 6)
        self.assertEqual(len({a[2] for a in answers}), 1)

    def test_hosts_answered(self):
        for host in (f"127.0.0.1:{self.server.port}", "127.0.0.1", "localhost", f"LocalHost:{self.server.port}"):
            with self.subTest(host=host):
                self.assertEqual(self.server.get("/api/?results=1", headers={"Host": host})[0], 200)
        for host in ("[::1]", "10.0.0.1", "example.org", f"evil.example:{self.server.port}"):
            with self.subTest(host=host):
                self.assertEqual(self.server.get("/api/?results=1", headers={"Host": host})[0], 421)


class NamedHosts(ServerCase):
    args = ("--host", "people.example", "--host", "Other.Example")

    def test_named_hosts(self):
        for host, status in (("people.example", 200), ("other.example:8080", 200), ("PEOPLE.EXAMPLE", 200), ("third.example", 421)):
            with self.subTest(host=host):
                self.assertEqual(self.server.get("/api/?results=1", headers={"Host": host})[0], status)


class EveryByte(ServerCase):
    """Every byte value through every field a response echoes (info.seed of /api/), in every
    format: each answer reads back with that format's parser."""

    def read_seed(self, fmt, body):
        text = body.decode("utf-8")  # strict: every answer is well-formed UTF-8
        if fmt in ("json", "pretty"):
            return json.loads(text)["info"]["seed"]
        if fmt == "yaml":
            return yaml.safe_load(text)["info"]["seed"]
        if fmt == "xml":
            return ElementTree.fromstring(body).find("info/seed").text or ""
        rows = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(len(rows), 2)
        return None  # csv holds the people only

    def test_every_byte_in_every_format(self):
        c = self.server.connection()
        for fmt in ("json", "pretty", "yaml", "xml", "csv"):
            for byte in range(1, 256):
                with self.subTest(format=fmt, byte=byte):
                    seed = bytes([ord("a"), byte, ord("z")])
                    c.request("GET", f"/api/?results=1&format={fmt}&seed=" + urllib.parse.quote_from_bytes(seed, safe=""))
                    r = c.getresponse()
                    body = r.read()
                    self.assertEqual(r.status, 200, body)
                    shown = self.read_seed(fmt, body)
                    if shown is None:
                        continue
                    expected = seed.decode("utf-8", "replace")
                    if fmt == "xml" and not (byte in (9, 10, 13) or byte >= 0x20):
                        expected = "a\ufffdz"  # a control XML cannot carry at all
                    self.assertEqual(shown, expected)
        c.close()

    def test_all_bytes_at_once(self):
        seed = bytes(range(1, 256))
        for fmt in ("json", "pretty", "yaml", "xml", "csv"):
            with self.subTest(format=fmt):
                status, _, body = self.server.get(f"/api/?results=2&format={fmt}&seed=" + urllib.parse.quote_from_bytes(seed, safe=""))
                self.assertEqual(status, 200, body)
                self.read_seed(fmt, body) if fmt != "csv" else body.decode("utf-8")


SOURCE = os.environ.get("MIMEON_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLE = os.path.join(SOURCE, "examples", "people")


class DataNames(unittest.TestCase):
    """data= over HTTP takes only the names of data sets the operator made available at start; any
    other value gets one and the same 400, and the server opens no file for it."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="mimeon-data-")
        # A copy of the example whose first names are a link to /etc/passwd, and one whose first
        # names are a FIFO that no one writes: opening it would block.
        cls.linked = os.path.join(cls.folder, "linked")
        cls.fifo = os.path.join(cls.folder, "fifo")
        for folder in (cls.linked, cls.fifo):
            shutil.copytree(EXAMPLE, folder)
            os.remove(os.path.join(folder, "first_names.csv"))
        os.symlink("/etc/passwd", os.path.join(cls.linked, "first_names.csv"))
        os.mkfifo(os.path.join(cls.fifo, "first_names.csv"))
        cls.own = os.path.join(cls.folder, "own")
        shutil.copytree(EXAMPLE, cls.own)
        cls.server = Server("--threads", "2", "--data", f"ex={cls.own}", "--data", "Ex_2=" + EXAMPLE)

    @classmethod
    def tearDownClass(cls):
        assert cls.server.stop() == 0
        shutil.rmtree(cls.folder)

    def refusal(self, value):
        status, _, body = self.server.get("/v1/people?count=2&data=" + value)
        self.assertEqual(status, 400, (value, body))
        return body

    def test_the_operators_names_give_the_command_lines_bytes(self):
        for name, folder in (("ex", EXAMPLE), ("Ex_2", EXAMPLE), ("%65x", EXAMPLE)):
            for extra, args in (("", []), ("&count=10&unique&fields=first_name,last_name", ["-n", "10", "--unique", "--fields", "first_name,last_name"]),
                                ("&format=json&state=TX", ["-f", "json", "--state", "TX"])):
                with self.subTest(name=name, extra=extra):
                    status, _, body = self.server.get(f"/v1/people?count=40&seed=3&data={name}{extra}")
                    self.assertEqual(status, 200, body)
                    self.assertEqual(body, cli("-n", "40", "-s", "3", "--data", folder, *args))
        status, _, body = self.server.get("/v1/people?count=21&seed=3&data=ex&unique&fields=first_name,last_name")
        self.assertEqual(status, 400, body)
        self.assertIn("ask for more than the 20 distinct records", json.loads(body)["error"])
        status, _, body = self.server.get("/v1/people?stats&data=ex&fields=first_name,city")
        self.assertEqual((status, body), (200, cli("--stats", "--data", EXAMPLE, "--fields", "first_name,city")))
        self.assertEqual(self.server.get("/v1/people?count=2&data=us")[0], 200)

    def test_api_takes_the_same_names(self):
        data = json.loads(self.server.get("/api/?seed=3&results=40&data=ex")[2])
        rows = list(csv.reader(io.StringIO(cli("--data", EXAMPLE, "-s", "3", "-n", "40", "--no-header", "--fields",
                                               "sex,first_name,last_name,zip,phone").decode())))
        self.assertEqual([[p["gender"][0].upper(), p["name"]["first"], p["name"]["last"], p["location"]["postcode"], p["phone"]]
                          for p in data["results"]], rows)
        # A folder's places have no coordinates or time zone; their one area code is the cell's too.
        self.assertEqual({tuple(p["location"]) for p in data["results"]}, {("street", "city", "state", "country", "postcode")})
        self.assertTrue(all(p["cell"][:5] == p["phone"][:5] for p in data["results"]))
        men = json.loads(self.server.get("/api/?seed=3&results=40&data=ex&gender=male")[2])["results"]
        self.assertEqual({p["gender"] for p in men}, {"male"})
        bodies = {self.server.get("/api/?data=" + urllib.parse.quote(v, safe="%/~."))[2] for v in ("/tmp", EXAMPLE, self.fifo, "", "EX", "..")}
        self.assertEqual(len(bodies), 1, bodies)
        self.assertEqual(json.loads(bodies.pop()), {"error": "data: not a data set of this server's (card, us, Ex_2, ex)", "parameter": "data"})

    def test_a_folders_checks_against_the_copy_in_memory(self):
        for query, args in (("data=ex&fields=county", ["--fields", "county"]), ("data=ex&state=WY", ["--state", "WY"]),
                            ("data=ex&format=card", ["-f", "card"]), ("data=ex&min-age=50&max-age=40", ["--min-age", "50", "--max-age", "40"])):
            with self.subTest(query=query):
                status, _, body = self.server.get("/v1/people?" + query)
                self.assertEqual(status, 400, body)
                result = subprocess.run([MIMEON, "--data", EXAMPLE, *args], capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 2)
                # The command line's message, with the data set's name for its folder.
                message = json.loads(body)["error"]
                expected = result.stderr.decode().removeprefix("mimeon: ").removesuffix(". Try 'mimeon --help'.\n")
                self.assertEqual(message, expected.replace(f"in '{EXAMPLE}'", "in 'ex'").replace(f"--data {EXAMPLE}", "--data ex")
                                 .replace(f"--data '{EXAMPLE}'", "--data ex"))

    def test_one_refusal_whatever_the_value(self):
        values = ["/root", "/nonexistent", "/tmp", EXAMPLE, self.own, self.linked, self.fifo, "examples/people", "..", "../..",
                  "ex/..", "./ex", "ex%00", "%00", "%2e%2e", "%2Froot", "%2e%2e%2f%2e%2e%2fetc", "ex%2f", "EX", "card%00", "us%20",
                  "%00ex", "ex/", "~", "%7eroot", "fifo", "linked", "state", "", "data"]
        bodies = {self.refusal(urllib.parse.quote(v, safe="%/~.")) for v in values}
        self.assertEqual(len(bodies), 1, bodies)
        body = bodies.pop()
        self.assertEqual(json.loads(body), {"error": "--data: not a data set of this server's (card, us, Ex_2, ex)", "parameter": "data"})
        self.assertNotIn(b"root:", body)

    def test_twenty_fifos_at_once_then_a_normal_request(self):
        results = []
        def ask():
            results.append(self.server.get("/v1/people?count=1&data=" + urllib.parse.quote(self.fifo))[0])
        threads = [threading.Thread(target=ask) for _ in range(20)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(30)
        self.assertEqual(results, [400] * 20)
        c = self.server.connection(timeout=5)
        c.request("GET", "/v1/people?count=1&seed=1")
        self.assertEqual(c.getresponse().status, 200)
        c.close()

    def test_no_file_is_opened(self):
        before = set(os.listdir(f"/proc/{self.server.process.pid}/fd"))
        for v in (self.fifo, self.linked, EXAMPLE):
            self.refusal(urllib.parse.quote(v, safe=""))
        opened = [os.readlink(f"/proc/{self.server.process.pid}/fd/{fd}") for fd in os.listdir(f"/proc/{self.server.process.pid}/fd")
                  if fd not in before and os.path.exists(f"/proc/{self.server.process.pid}/fd/{fd}")]
        self.assertEqual([o for o in opened if not o.startswith(("socket:", "anon_inode:", "pipe:"))], [])


class Reload(unittest.TestCase):
    """SIGHUP reads the page and the data sets again, with a line on the log; connections and
    responses in flight go on."""

    def test_sighup(self):
        folder = tempfile.mkdtemp(prefix="mimeon-reload-")
        try:
            page = os.path.join(folder, "page")
            os.mkdir(page)
            with open(os.path.join(page, "index.html"), "w") as f:
                f.write("one")
            data = os.path.join(folder, "data")
            shutil.copytree(EXAMPLE, data)
            server = Server("--threads", "2", "--data", f"mine={data}", page=page)
            before = server.get("/v1/people?count=50&seed=2&data=mine&fields=last_name")[2]
            kept = server.connection()
            kept.request("GET", "/")
            r = kept.getresponse()
            self.assertEqual(r.read(), b"one")
            streaming = server.connection(timeout=60)
            streaming.request("GET", "/v1/people?count=2e6&seed=1")
            flowing = streaming.getresponse()
            first = flowing.read(1 << 16)

            with open(os.path.join(page, "index.html"), "w") as f:
                f.write("two")
            with open(os.path.join(data, "last_names.csv"), "w") as f:
                f.write("name,weight\nZed,1\n")
            server.process.send_signal(signal.SIGHUP)
            line = server.process.stdout.readline().decode()
            self.assertEqual(line, "mimeon: reloaded the page (1 files) and the data sets (1 folders)\n")
            kept.request("GET", "/")
            self.assertEqual(kept.getresponse().read(), b"two")  # the same connection, the new page
            kept.close()
            after = server.get("/v1/people?count=50&seed=2&data=mine&fields=last_name")[2]
            self.assertNotEqual(before, after)
            self.assertEqual(set(after.decode().split()[1:]), {"Zed"})
            body = first + flowing.read()
            self.assertEqual(hashlib.sha256(body).hexdigest(), hashlib.sha256(cli("-n", "2e6", "-s", "1")).hexdigest())
            streaming.close()

            # A folder that no longer reads: the old data set stays, and the log says why.
            with open(os.path.join(data, "last_names.csv"), "w") as f:
                f.write("nonsense\n")
            server.process.send_signal(signal.SIGHUP)
            line = server.process.stdout.readline().decode()
            self.assertTrue(line.startswith("mimeon: not reloaded, the page and data sets stay as they were: --data: "), line)
            self.assertEqual(server.get("/v1/people?count=50&seed=2&data=mine&fields=last_name")[2], after)
            self.assertEqual(server.stop(), 0)
        finally:
            shutil.rmtree(folder)


class Slowloris(unittest.TestCase):
    """Connections from twelve addresses that trickle their heads a byte at a time are cut at the
    head's deadline, and a fresh client is answered throughout, beyond the limit in all too."""

    def test_slow_heads_from_twelve_addresses(self):
        server = Server("--threads", "2", "--header-timeout", "2", "--max-connections", "100", "--max-per-client", "20")
        slow = []
        try:
            for n in range(2, 14):
                for _ in range(10):
                    s = socket.create_connection(("127.0.0.1", server.port), timeout=10, source_address=(f"127.0.0.{n}", 0))
                    s.sendall(b"G")
                    slow.append(s)
            began = time.monotonic()
            answered = 0
            while time.monotonic() - began < 4:
                for s in slow:
                    try:
                        s.send(b"E")
                    except OSError:
                        pass
                c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=5)
                c.request("GET", "/api/?results=1")
                self.assertEqual(c.getresponse().status, 200)
                c.close()
                answered += 1
                time.sleep(0.25)
            self.assertGreater(answered, 5)
            # Each slow connection is closed by then, its head's time (2 s) being up.
            for s in slow:
                s.settimeout(5)
                try:
                    self.assertEqual(s.recv(100), b"")
                except ConnectionResetError:
                    pass
        finally:
            for s in slow:
                s.close()
            self.assertEqual(server.stop(), 0)


class Page(ServerCase):
    """The page's files go out compressed where the client accepts it: brotli, else gzip."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="mimeon-page-")
        cls.text = ("let people = [];\n" * 2000).encode()
        with open(os.path.join(cls.folder, "index.html"), "w") as f:
            f.write("<!doctype html><title>t</title>" + "<p>x</p>" * 500)
        with open(os.path.join(cls.folder, "app.js"), "wb") as f:
            f.write(cls.text)
        cls.page = cls.folder
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder)

    def test_encodings(self):
        plain = self.server.get("/app.js")
        self.assertEqual((plain[0], plain[2]), (200, self.text))
        self.assertIsNone(plain[1].getheader("Content-Encoding"))
        self.assertEqual(plain[1].getheader("Vary"), "Accept-Encoding")
        gz = self.server.get("/app.js", headers={"Accept-Encoding": "gzip"})
        self.assertEqual(gz[1].getheader("Content-Encoding"), "gzip")
        self.assertEqual(gzip.decompress(gz[2]), self.text)
        br = self.server.get("/app.js", headers={"Accept-Encoding": "gzip, deflate, br"})
        self.assertEqual(br[1].getheader("Content-Encoding"), "br")
        self.assertLess(len(br[2]), len(gz[2]))
        unpacked = subprocess.run(["brotli", "-d", "-c"], input=br[2], capture_output=True, timeout=30)
        self.assertEqual(unpacked.stdout, self.text)
        self.assertEqual(self.server.get("/app.js", headers={"Accept-Encoding": "br;q=0, gzip"})[1].getheader("Content-Encoding"), "gzip")
        self.assertIsNone(self.server.get("/app.js", headers={"Accept-Encoding": "identity"})[1].getheader("Content-Encoding"))
        self.assertEqual(self.server.get("/app.js", headers={"Accept-Encoding": "*"})[1].getheader("Content-Encoding"), "br")
        # Each encoding has a tag of its own, and a tag is fresh only for its own encoding.
        tags = {plain[1].getheader("ETag"), gz[1].getheader("ETag"), br[1].getheader("ETag")}
        self.assertEqual(len(tags), 3)
        self.assertEqual(self.server.get("/app.js", headers={"Accept-Encoding": "br", "If-None-Match": br[1].getheader("ETag")})[0], 304)
        self.assertEqual(self.server.get("/app.js", headers={"If-None-Match": br[1].getheader("ETag")})[0], 200)
        head = self.server.get("/app.js", method="HEAD", headers={"Accept-Encoding": "br"})
        self.assertEqual((head[2], head[1].getheader("Content-Length")), (b"", str(len(br[2]))))


if __name__ == "__main__":
    unittest.main()
