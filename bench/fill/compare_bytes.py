#!/usr/bin/env python3
"""Two mimeon binaries' fill output, byte for byte, over the shop schema, the Pagila sample
schema, the tests' awkward-text schema and one of negative numbers: several seeds, SQL, CSV, one
script per table and an SQLite file (its rows), -j 1/4/15, shards, and the tests' recipes. Run
after a change to fill/ with the binary built before it:
bench/fill/compare_bytes.py OLD_MIMEON NEW_MIMEON"""

import filecmp
import os
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SHOP = os.path.join(ROOT, "tests", "fill", "shop.sql")
PAGILA = os.path.join(ROOT, "tests", "fill", "pagila", "pagila-schema.sql")
sys.path.insert(0, os.path.join(ROOT, "tests", "fill"))
from fill_test import AWKWARD  # noqa: E402

RECIPES = [
    "users = 3000\norders per users 0..9 normal 2\norder_items per orders 1..5\n"
    "orders.placed_at after users.created_at\nshipments per order_items 0..1\n",
    "users = 2000\nproducts=50\norders = 40000\norder_items = 1\nreviews = 1\nshipments = 1\n"
    "orders.user_id zipf 1.2\norders.total 0..99 uniform\nemployees.salary 30000..30099 normal 15\nusers.phone null 25%\n",
    "users = 5000\norders per users 0..6\norder_items per orders 1..4 zipf 1.5\nshipments per order_items 0..1\n"
    "orders.placed_at after users.created_at\nreviews = 100\npayments = 100\n",
]
# Negative numbers, scales and moments.
NUMBERS = "CREATE TABLE t (a integer, b bigint, c numeric(8,2), d smallint, e real, f date, g timestamptz);\n"
NUMBERS_RECIPE = "t = 20000\nt.a -1000000..1000000\nt.c -99999..99999\nt.d -32768..32767\nt.e -50..50\n"
SHOP_ROWS = "users=20000,addresses=20000,products=2000,orders=40000,order_items=60000,shipments=20000,employees=2000,reviews=20000,payments=16000"


def outputs(binary, args):
    """The run's status, standard output and messages."""
    done = subprocess.run([binary, "fill", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout, done.stderr


def sqlite_rows(path):
    """An SQLite file's schema and rows as text (none if there is no file)."""
    if not os.path.exists(path):
        return None
    db = sqlite3.connect(path)
    try:
        return "\n".join(db.iterdump())
    finally:
        db.close()


def main():
    old, new = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        awkward = os.path.join(folder, "awkward.sql")
        with open(awkward, "w") as f:
            f.write(AWKWARD)
        numbers, numbers_recipe = os.path.join(folder, "numbers.sql"), os.path.join(folder, "numbers.recipe")
        with open(numbers, "w") as f:
            f.write(NUMBERS)
        with open(numbers_recipe, "w") as f:
            f.write(NUMBERS_RECIPE)
        cases = []
        for seed in ("1", "5", "12", "99"):
            for threads in ("1", "4", "15"):
                cases.append([SHOP, "--seed", seed, "--rows", SHOP_ROWS, "-j", threads])
            cases.append([SHOP, "--seed", seed, "--rows", SHOP_ROWS, "--shard", "2/3", "-j", "4"])
            cases.append([PAGILA, "--seed", seed, "-j", "4"])
            cases.append([numbers, "--seed", seed, "--recipe", numbers_recipe, "-j", "4"])
            cases.append([awkward, "--seed", seed, "--rows", "awkward=3000,awkward_keys=4,awkward_child=2000", "-j", "4"])
            for i, text in enumerate(RECIPES):
                path = os.path.join(folder, f"recipe{i}")
                with open(path, "w") as f:
                    f.write(text)
                cases.append([SHOP, "--seed", seed, "--recipe", path, "-j", "4"])
                cases.append([SHOP, "--seed", seed, "--recipe", path, "--shard", "1/2"])
        for n, args in enumerate(cases):
            results = []
            for which, binary in (("old", old), ("new", new)):
                results.append(outputs(binary, args))
                for fmt, extra in (("csv", ["--format", "csv"]), ("scripts", []), ("sqlite", ["--format", "sqlite"])):
                    out = os.path.join(folder, f"{which}-{fmt}-{n}") + ("/" if fmt == "scripts" else "")
                    subprocess.run([binary, "fill", *args, *extra, "-o", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if results[0] != results[1]:
                print("differ:", " ".join(args))
                return 1
            if sqlite_rows(os.path.join(folder, f"old-sqlite-{n}")) != sqlite_rows(os.path.join(folder, f"new-sqlite-{n}")):
                print("differ: sqlite", " ".join(args))
                return 1
            for fmt in ("csv", "scripts"):
                a, b = os.path.join(folder, f"old-{fmt}-{n}"), os.path.join(folder, f"new-{fmt}-{n}")
                if os.path.isdir(a) != os.path.isdir(b):
                    print("differ:", fmt, " ".join(args))
                    return 1
                if os.path.isdir(a):
                    names = sorted(os.listdir(a))
                    match, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
                    if mismatch or errors or names != sorted(os.listdir(b)):
                        print("differ:", fmt, " ".join(args), mismatch, errors)
                        return 1
        print(f"{len(cases)} option sets, each as SQL, CSV, a script per table and an SQLite file: the same bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
