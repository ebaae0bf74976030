#!/usr/bin/python3
"""How real the people of `mimeon --data us` look beside Faker (Debian's python3-fake-factory),
@faker-js/faker and rig (Debian's), on the same number of records each: name variety, the full
names' share of distinct ones beside what the national tables' frequencies imply, the surnames
written with an apostrophe or with Mc or Mac and a capital, the female share, the states and
their shares against population, whether ZIP, city, state and area code agree, the phones that
Debian's python3-phonenumbers takes as valid numbers of the record's state, the phones that
libphonenumber-js (bench/peers, whose metadata is newer than Debian's) takes as valid, and the
ages. Prints a Markdown table.

Usage: bench/realism.py [--mimeon PATH] [-n N]     (Debian's python3: it imports faker and phonenumbers)

The reference for places is the national data set's own table (data/us/us.bin, from GeoNames'
postal codes and Census populations): a record's ZIP, city and state agree when they are one of
its rows. Area codes are placed by python3-phonenumbers' geocoding, independent of our tables.
rig prints no birth date, no sex and phones of the form (510) xxx-xxxx; its sex is read from
which of its own name lists the first name is in.
"""

import argparse
import collections
import csv
import datetime
import io
import json
import math
import os
import re
import struct
import subprocess
import sys

import phonenumbers
from faker import Faker

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "cli"))
from us_states import STATES, state_of  # noqa: E402

STATE_LIST = sorted(STATES)


# ---------------------------------------------------------------------------------------------
# The national data set's table, read as dataset/us_data.cc reads it

class Table:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        count = struct.unpack_from("<I", self.data, 12)[0]
        self.sections = {}
        for i in range(count):
            name, offset, size = struct.unpack_from("<8sII", self.data, 16 + 16 * i)
            self.sections[name.rstrip(b"\0").decode()] = (offset, size)

    def section(self, name):
        offset, size = self.sections[name]
        return self.data[offset:offset + size]

    def strings(self, name):
        b = self.section(name)
        n = struct.unpack_from("<I", b)[0]
        offsets = struct.unpack_from(f"<{n + 1}I", b, 4)
        base = 4 + 4 * (n + 1)
        return [b[base + offsets[i]:base + offsets[i + 1]].decode() for i in range(n)]


def varints(b, at):
    while True:
        v = shift = 0
        while True:
            byte = b[at]
            at += 1
            v |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                break
        yield v


def weighted_list(b):
    """A weighted list's (index, weight) pairs (the layout of scripts/build-data)."""
    it = varints(b, 0)
    next(it)
    runs = next(it)
    for _ in range(runs):
        weight, length = next(it), next(it)
        index = 0
        for _ in range(length):
            index += next(it)
            yield index, weight


def expected_distinct(probabilities, n):
    return sum(1 - math.exp(-n * p) for p in probabilities)


def binned(probabilities, bins_per_factor_of_two=64):
    """The probabilities grouped in bins a 2^(1/64) wide: (representative, total, count)."""
    bins = collections.defaultdict(lambda: [0.0, 0])
    for p in probabilities:
        if p > 0:
            b = bins[round(math.log2(p) * bins_per_factor_of_two)]
            b[0] += p
            b[1] += 1
    return [(total / count, count) for total, count in bins.values()]


def national_expectations(table, n):
    """What n independent draws from the tables give, as dataset/us_data.h draws them."""
    meta = table.section("meta").decode().split("\n")
    reference = datetime.date.fromisoformat(meta[1])
    ages = table.section("ages")
    min_age, count = struct.unpack_from("<II", ages)
    by_sex = [struct.unpack_from(f"<{count}I", ages, 8 + 4 * count * s) for s in (0, 1)]
    people = sum(map(sum, by_sex))
    births = table.section("births")
    first_year, years = struct.unpack_from("<II", births)
    offsets = struct.unpack_from(f"<{2 * years + 1}I", births, 8)
    names = [table.strings("namesF"), table.strings("namesM")]
    first = collections.Counter()
    for s in (0, 1):
        for a in range(count):
            share = by_sex[s][a] / people
            # Aged a on the reference date: born in the year before, less a day.
            year = min(max(reference.year - 1 - (min_age + a), first_year), first_year + years - 1)
            g = 2 * (year - first_year) + s
            rows = list(weighted_list(births[offsets[g]:offsets[g + 1]]))
            total = sum(w for _, w in rows)
            for index, weight in rows:
                first[names[s][index]] += share * weight / total
    runs = table.section("surruns")
    surname_runs = [struct.unpack_from("<II", runs, 4 + 8 * i) for i in range(struct.unpack_from("<I", runs)[0])]
    people_named = sum(w * length for w, length in surname_runs)
    last = [(w / people_named, length) for w, length in surname_runs]
    firsts = binned(first.values())
    full = sum(fc * lc * (1 - math.exp(-n * fp * lp)) for fp, fc in firsts for lp, lc in last)
    return {
        "first": expected_distinct(first.values(), n),
        "last": sum(length * (1 - math.exp(-n * p)) for p, length in last),
        "full": full,
        "female": sum(by_sex[0]) / people,
    }


def places(table):
    """The (zip, city, state) rows and each state's share of the population."""
    states = table.strings("states")
    cities = table.strings("cities")
    b = table.section("places")
    count = struct.unpack_from("<I", b)[0]
    rows = set()
    population = collections.Counter()
    for r in range(count):
        at = 4 + 28 * r
        zip_code = b[at:at + 5].decode()
        state = states[b[at + 5]]
        pop = struct.unpack_from("<I", b, at + 8)[0]
        city = cities[struct.unpack_from("<H", b, at + 20)[0]]
        rows.add((zip_code, city.lower(), state))
        population[state] += pop
    total = sum(population.values())
    return rows, {s: p / total for s, p in population.items()}


# ---------------------------------------------------------------------------------------------
# The people of each generator: first_name, last_name, sex (F/M or ""), city, state, zip, phone,
# birth_date ("" where the generator has none)

def mimeon_people(binary, n):
    fields = "first_name,last_name,sex,city,state,zip,phone,birth_date"
    # The default data set, the national one (--data us) since 2.0.
    text = subprocess.run([binary, "-n", str(n), "-s", "1", "--fields", fields], check=True,
                          capture_output=True).stdout.decode()
    return list(csv.DictReader(io.StringIO(text)))


def faker_people(n):
    fake = Faker("en_US")
    fake.seed(1)
    out = []
    for _ in range(n):
        sex = fake.random_element(("F", "M"))
        out.append({"first_name": fake.first_name_female() if sex == "F" else fake.first_name_male(),
                    "last_name": fake.last_name(), "sex": sex, "city": fake.city(), "state": fake.state_abbr(),
                    "zip": fake.zipcode(), "phone": fake.phone_number(), "birth_date": fake.date_of_birth().isoformat()})
    return out


def fakerjs_people(n):
    peers = peers_ready()
    text = subprocess.run(["node", os.path.join(peers, "fakerjs_people.mjs"), str(n)], check=True,
                          capture_output=True).stdout.decode()
    return [json.loads(line) for line in text.splitlines()]


def rig_people(n):
    def names(file):
        with open(os.path.join("/usr/share/rig", file), encoding="latin-1") as f:
            return {line.strip() for line in f}
    female, male = names("fnames.idx"), names("mnames.idx")
    text = subprocess.run(["rig", "-c", str(n)], check=True, capture_output=True).stdout.decode("latin-1")
    out = []
    for block in text.strip().split("\n\n"):
        name, street, place, phone = block.split("\n")[:4]
        first, last = name.rsplit(" ", 1)
        m = re.fullmatch(r"(.*), ([A-Z]{2})\s+(\d{5})", place.strip())
        sex = "F" if first in female and first not in male else "M" if first in male and first not in female else ""
        out.append({"first_name": first, "last_name": last, "sex": sex, "city": m.group(1), "state": m.group(2),
                    "zip": m.group(3), "phone": phone.strip(), "birth_date": ""})
    return out


# ---------------------------------------------------------------------------------------------
# The figures

def peers_ready():
    peers = os.path.join(ROOT, "bench", "peers")
    if not os.path.isdir(os.path.join(peers, "node_modules", "libphonenumber-js")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=peers, check=True)
    return peers


def valid_by_libphonenumber_js(phones):
    """How many of the phones libphonenumber-js (current metadata) takes as valid US numbers."""
    script = os.path.join(peers_ready(), "phones_valid.mjs")
    out = subprocess.run(["node", script], input="\n".join(phones) + "\n", check=True,
                         capture_output=True, text=True).stdout.split()
    assert int(out[0]) == len(phones), out
    return int(out[1])


def area_state(code):
    try:
        return state_of(phonenumbers.parse("+1" + code + "2000000"))
    except phonenumbers.NumberParseException:
        return None


def figures(rows, place_rows, shares, on):
    n = len(rows)
    full = {(r["first_name"], r["last_name"]) for r in rows}
    sexed = [r["sex"] for r in rows if r["sex"]]
    counts = collections.Counter(r["state"] for r in rows)
    present = set(counts) & STATES
    gaps = {s: abs(counts[s] / n - shares[s]) for s in STATE_LIST}
    worst = max(gaps, key=gaps.get)
    area_states = {}
    zip_city_state = valid = placed = area_agrees = all_agree = 0
    numbers = []
    for r in rows:
        row_ok = (r["zip"], r["city"].lower(), r["state"]) in place_rows
        zip_city_state += row_ok
        digits = re.sub(r"\D", "", r["phone"].split("x")[0])
        digits = digits[1:] if len(digits) == 11 and digits[0] == "1" else digits
        code = digits[:3] if len(digits) >= 3 else ""
        if code not in area_states:
            area_states[code] = area_state(code) if len(code) == 3 else None
        # Only where python3-phonenumbers places the area code: its metadata predates a few.
        if area_states[code] is not None:
            placed += 1
            area_agrees += area_states[code] == r["state"]
            all_agree += row_ok and area_states[code] == r["state"]
        # A letter is no digit (the library reads letters as a keypad's): "(510) xxx-xxxx" is no
        # number. An extension ("x1234") is left out.
        phone = re.sub(r"\s*(x|ext\.?)\s*\d+$", "", r["phone"])
        if re.search(r"[A-Za-z]", phone):
            continue
        numbers.append(phone)
        try:
            number = phonenumbers.parse(phone, "US")
            if phonenumbers.is_valid_number(number) and phonenumbers.region_code_for_number(number) == "US":
                valid += 1
        except phonenumbers.NumberParseException:
            pass
    ages = []
    for r in rows:
        if r["birth_date"]:
            born = datetime.date.fromisoformat(r["birth_date"])
            ages.append(on.year - born.year - ((on.month, on.day) < (born.month, born.day)))
    return {
        "distinct first names": f"{len({r['first_name'] for r in rows}):,}",
        "distinct surnames": f"{len({r['last_name'] for r in rows}):,}",
        "distinct full names": f"{len(full):,} ({100 * len(full) / n:.1f}%)",
        "surnames with an apostrophe (O'Brien)": f"{100 * sum(chr(39) in r['last_name'] for r in rows) / n:.2f}%",
        "surnames Mc or Mac and a capital (McDonald)":
            f"{100 * sum(bool(re.match(r'Ma?c[A-Z]', r['last_name'])) for r in rows) / n:.2f}%",
        "female share": f"{100 * sexed.count('F') / len(sexed):.1f}%" if sexed else "n/a",
        "states and DC present (of 51)": f"{len(present)}",
        "largest state share gap (points)": f"{100 * gaps[worst]:.2f} ({worst})",
        "states within 0.5 points of population share": f"{sum(g <= 0.005 for g in gaps.values())}",
        "ZIP, city and state a real row": f"{100 * zip_city_state / n:.1f}%",
        "area code in the record's state (of those placed)": f"{100 * area_agrees / placed:.1f}% (of {100 * placed / n:.1f}%)",
        "ZIP, city, state and area code all agree (of those placed)": f"{100 * all_agree / placed:.1f}%",
        "phones valid (python3-phonenumbers)": f"{100 * valid / n:.2f}%",
        "phones valid (libphonenumber-js)": f"{100 * valid_by_libphonenumber_js(numbers) / n:.2f}%",
        "ages": f"{min(ages)}-{max(ages)}, {len(set(ages))} distinct" if ages else "n/a",
    }


def js_version():
    with open(os.path.join(peers_ready(), "node_modules", "libphonenumber-js", "package.json")) as f:
        return json.load(f)["version"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mimeon", default=os.path.join(ROOT, "build", "mimeon"))
    parser.add_argument("-n", type=int, default=100000)
    args = parser.parse_args()
    table = Table(os.path.join(ROOT, "data", "us", "us.bin"))
    place_rows, shares = places(table)
    expected = national_expectations(table, args.n)
    today = datetime.date.today()
    version = subprocess.run([args.mimeon, "--version"], capture_output=True, text=True).stdout.strip().splitlines()[0]
    peers = [("mimeon (the default, --data us)", lambda: mimeon_people(args.mimeon, args.n), datetime.date(2025, 1, 1)),
             ("Faker (python3-fake-factory)", lambda: faker_people(args.n), today),
             ("@faker-js/faker", lambda: fakerjs_people(args.n), today),
             ("rig", lambda: rig_people(args.n), today)]
    columns = {name: figures(make(), place_rows, shares, on) for name, make, on in peers}
    print(f"{args.n:,} records each, {today.isoformat()}; {version}, Faker {__import__('faker').VERSION}, "
          f"python3-phonenumbers {phonenumbers.__version__}, libphonenumber-js {js_version()}\n")
    print("| figure | " + " | ".join(columns) + " |")
    print("|---|" + "---|" * len(columns))
    for figure in next(iter(columns.values())):
        print(f"| {figure} | " + " | ".join(c[figure] for c in columns.values()) + " |")
    n = args.n
    print(f"\nExpected from the national tables for {n:,} independent draws (the sum over names of "
          f"1 - exp(-{n} p), over (first name, surname) pairs for full names): "
          f"{expected['first']:,.0f} first names, {expected['last']:,.0f} surnames, "
          f"{expected['full']:,.0f} full names ({100 * expected['full'] / n:.1f}%), "
          f"{100 * expected['female']:.1f}% women.")


if __name__ == "__main__":
    sys.exit(main())
