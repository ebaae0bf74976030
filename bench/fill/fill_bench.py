#!/usr/bin/env python3
"""mimeon fill on the shop schema (tests/fill/shop.sql), side by side in one run:

1. rows per second at --total rows in all (default 10^8), as SQL into /dev/null, on one core and on
   every core, with the peak resident memory; and at --csv rows in all (default 10^7) as CSV files
   on one core;
2. into a throwaway PostgreSQL server (started as the tests start it), a fill's SQL script through
   psql (COPY blocks) beside PostgreSQL's own \\copy of the same rows as CSV files, every
   constraint in force both times (--load rows in all, default 10^6);
3. a Faker script (Debian's python3-fake-factory) that fills the same schema with foreign keys
   chosen from the parents' ids, beside mimeon fill --format csv of the same counts (--faker rows
   in all, default 10^5).
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SHOP = os.path.join(ROOT, "tests", "fill", "shop.sql")
sys.path.insert(0, os.path.join(ROOT, "tests", "db"))
from pg_server import PgServer  # noqa: E402

# Shares of the rows in all, per table: users, their addresses and orders, the orders' lines...
SHARES = {"users": 0.10, "addresses": 0.10, "products": 0.01, "orders": 0.20, "order_items": 0.30,
          "shipments": 0.10, "employees": 0.01, "reviews": 0.10, "payments": 0.08}
ORDER = list(SHARES)


def counts(total):
    return {t: max(1, int(total * share)) for t, share in SHARES.items()}


def rows_arg(c):
    return ",".join(f"{t}={n}" for t, n in c.items())


def run_timed(args, **kw):
    start = time.perf_counter()
    subprocess.run(args, check=True, **kw)
    return time.perf_counter() - start


def timed_fill(name, binary, c, options):
    """One timed fill of the shop at counts c, its rows per second and peak resident memory printed."""
    done = subprocess.run(["/usr/bin/time", "-f", "%e %M", binary, "fill", SHOP, "--seed", "1", "--rows", rows_arg(c), *options],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    seconds, peak = done.stderr.decode().split()[-2:]
    seconds = float(seconds)
    threads = options[options.index("-j") + 1]
    print(f"   {name:6s} -j {int(threads):2d}: {seconds:7.2f} s  {sum(c.values()) / seconds / 1e6:7.2f} M rows/s  peak RSS {int(peak) / 1024:6.1f} MB")


def throughput(mimeon, total, before=None):
    c = counts(total)
    n = sum(c.values())
    print(f"1. mimeon fill, {n:,} rows in all, SQL into /dev/null (load average {os.getloadavg()[0]:.1f})")
    binaries = [("before", before), ("now", mimeon)] if before else [("", mimeon)]
    for threads in (1, os.cpu_count()):
        for name, binary in binaries:
            timed_fill(name, binary, c, ["-j", str(threads)])
    print(f"   (load average after: {os.getloadavg()[0]:.1f})")


def csv_throughput(mimeon, total, before=None):
    """One core, CSV files into a temporary folder (on disk: a folder per run, removed after)."""
    c = counts(total)
    n = sum(c.values())
    print(f"1b. mimeon fill, {n:,} rows in all, CSV files on one core (load average {os.getloadavg()[0]:.1f})")
    binaries = [("before", before), ("now", mimeon)] if before else [("", mimeon)]
    for name, binary in binaries:
        with tempfile.TemporaryDirectory() as folder:
            timed_fill(name, binary, c, ["-j", "1", "--format", "csv", "-o", os.path.join(folder, "csv")])
    print(f"   (load average after: {os.getloadavg()[0]:.1f})")


def load(mimeon, total, rounds):
    c = counts(total)
    n = sum(c.values())
    server = PgServer().start()
    with open(SHOP, "rb") as f:
        schema = f.read()

    def fresh():
        server.psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public; DROP TYPE IF EXISTS order_status CASCADE")
        server.psql(None, stdin=schema)

    try:
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "shop.sql")
            subprocess.run([mimeon, "fill", SHOP, "--seed", "2", "--rows", rows_arg(c), "-o", script], check=True)
            csv = os.path.join(folder, "csv")
            subprocess.run([mimeon, "fill", SHOP, "--seed", "2", "--rows", rows_arg(c), "--format", "csv", "-o", csv], check=True)
            copy = os.path.join(folder, "copy.sql")
            with open(copy, "w") as f:
                f.write("BEGIN;\n")
                for table in ORDER:
                    with open(os.path.join(csv, table + ".csv")) as header:
                        columns = header.readline().strip()
                    f.write(f"\\copy {table} ({columns}) FROM '{os.path.join(csv, table + '.csv')}' (FORMAT csv, HEADER)\n")
                f.write("COMMIT;\n")
            best = {"fill | psql": None, "psql < script": None, "\\copy of CSV": None}
            for _ in range(rounds):
                for name in best:
                    fresh()
                    if name == "fill | psql":
                        fill = subprocess.Popen([mimeon, "fill", SHOP, "--seed", "2", "--rows", rows_arg(c)], stdout=subprocess.PIPE)
                        seconds = run_timed(server.psql_args(), stdin=fill.stdout, stdout=subprocess.DEVNULL)
                        fill.wait()
                    else:
                        with open(script if name == "psql < script" else copy, "rb") as f:
                            seconds = run_timed(server.psql_args(), stdin=f, stdout=subprocess.DEVNULL)
                    best[name] = seconds if best[name] is None else min(best[name], seconds)
        print(f"2. into PostgreSQL, {n:,} rows in all, every constraint in force (best of {rounds})")
        for name, seconds in best.items():
            print(f"   {name:15s} {seconds:7.2f} s  {n / seconds:12,.0f} rows/s")
        print(f"   mimeon fill | psql takes {best['fill | psql'] / best[chr(92) + 'copy of CSV']:.2f}x the time of PostgreSQL's \\copy")
    finally:
        server.stop()


FAKER_SCRIPT = r'''
import csv, random, sys, os
from faker import Faker
fake = Faker()
fake.seed(1)
random.seed(1)
c = dict(item.split("=") for item in sys.argv[2].split(","))
c = {k: int(v) for k, v in c.items()}
out = sys.argv[1]
def writer(name, header):
    f = open(os.path.join(out, name + ".csv"), "w", newline="")
    w = csv.writer(f)
    w.writerow(header)
    return f, w
f, w = writer("users", ["id", "email", "username", "first_name", "last_name", "phone", "birth_date", "created_at"])
emails, names = set(), set()
for i in range(1, c["users"] + 1):
    email = fake.email()
    while email in emails:
        email = fake.email()
    emails.add(email)
    name = fake.user_name()
    while name in names:
        name = fake.user_name()
    names.add(name)
    w.writerow([i, email, name, fake.first_name(), fake.last_name(), fake.phone_number()[:20], fake.date(),
                fake.date_time_between(start_date="-10y").isoformat(" ") + "+00"])
f.close()
users = range(1, c["users"] + 1)
f, w = writer("addresses", ["id", "user_id", "street", "city", "state", "zip", "kind"])
for i in range(1, c["addresses"] + 1):
    w.writerow([i, random.choice(users), fake.street_address(), fake.city(), fake.state_abbr(), fake.zipcode(),
                random.choice(["home", "work", "billing"])])
f.close()
f, w = writer("products", ["id", "sku", "name", "price", "in_stock", "attributes"])
skus = set()
for i in range(1, c["products"] + 1):
    sku = fake.ean8()
    while sku in skus:
        sku = fake.ean8()
    skus.add(sku)
    w.writerow([i, sku, fake.sentence()[:80], f"{random.uniform(0.01, 5000):.2f}", fake.boolean(), '{"score": %d}' % random.randint(0, 999)])
f.close()
products = range(1, c["products"] + 1)
f, w = writer("orders", ["id", "user_id", "status", "placed_at", "total", "ref"])
for i in range(1, c["orders"] + 1):
    w.writerow([i, random.choice(users), random.choice(["new", "paid", "shipped", "delivered", "returned"]),
                fake.date_time_between(start_date="-10y").isoformat(" "), f"{random.uniform(0, 1000):.2f}", fake.uuid4()])
f.close()
f, w = writer("order_items", ["order_id", "line_no", "product_id", "qty"])
keys, lines = set(), []
orders = range(1, c["orders"] + 1)
while len(lines) < c["order_items"]:
    key = (random.choice(orders), random.randint(1, 3 + c["order_items"] // c["orders"]))
    if key not in keys:
        keys.add(key)
        lines.append(key)
        w.writerow([key[0], key[1], random.choice(products), random.randint(1, 50)])
f.close()
f, w = writer("shipments", ["order_id", "line_no", "carrier", "shipped_on", "weight_kg"])
for key in random.sample(lines, c["shipments"]):
    w.writerow([key[0], key[1], random.choice(["post", "courier", "freight"]), fake.date(), f"{random.uniform(0.01, 99.9):.4f}"])
f.close()
f, w = writer("employees", ["id", "manager_id", "first_name", "last_name", "salary", "hired_on"])
for i in range(1, c["employees"] + 1):
    w.writerow([i, random.randint(1, i - 1) if i > 1 else "", fake.first_name(), fake.last_name(), random.randint(30000, 250000), fake.date()])
f.close()
f, w = writer("reviews", ["user_id", "product_id", "rating", "body"])
seen = set()
while len(seen) < c["reviews"]:
    key = (random.choice(users), random.choice(products))
    if key not in seen:
        seen.add(key)
        w.writerow([key[0], key[1], random.randint(1, 5), fake.sentence()[:200]])
f.close()
f, w = writer("payments", ["id", "order_id", "paid_on", "amount", "tags", "receipt", "search"])
for i in range(1, c["payments"] + 1):
    w.writerow([i, random.choice(orders), fake.date_between(start_date="-3y") if hasattr(fake, "date_between") else "2024-01-01",
                f"{random.uniform(0.01, 1000):.2f}", "{" + ",".join(fake.words(2)) + "}", "", " ".join(fake.words(3))])
f.close()
'''


def against_faker(mimeon, total):
    c = counts(total)
    n = sum(c.values())
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "faker_fill.py")
        with open(script, "w") as f:
            f.write(FAKER_SCRIPT)
        os.mkdir(os.path.join(folder, "faker"))
        faker_seconds = run_timed(["/usr/bin/python3", script, os.path.join(folder, "faker"), rows_arg(c)])
        ours = run_timed([mimeon, "fill", SHOP, "--seed", "1", "--rows", rows_arg(c), "--format", "csv", "-o",
                             os.path.join(folder, "mimeon"), "-j", "1"])
    print(f"3. the shop at {n:,} rows in all, CSV files")
    print(f"   Faker script (python3-fake-factory) {faker_seconds:7.2f} s  {n / faker_seconds:12,.0f} rows/s")
    print(f"   mimeon fill -j 1                    {ours:7.2f} s  {n / ours:12,.0f} rows/s")
    print(f"   mimeon fill is {faker_seconds / ours:,.0f}x as fast on one core")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mimeon", required=True)
    parser.add_argument("--total", type=float, default=1e8)
    parser.add_argument("--csv", type=float, default=1e7, help="rows in all for the CSV files on one core")
    parser.add_argument("--load", type=float, default=1e6)
    parser.add_argument("--faker", type=float, default=1e5)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--before", help="another mimeon (the one before a change), timed beside it in the speed run")
    args = parser.parse_args()
    mimeon = os.path.abspath(args.mimeon)
    random.seed(1)
    throughput(mimeon, int(args.total), os.path.abspath(args.before) if args.before else None)
    csv_throughput(mimeon, int(args.csv), os.path.abspath(args.before) if args.before else None)
    load(mimeon, int(args.load), args.rounds)
    against_faker(mimeon, int(args.faker))


if __name__ == "__main__":
    main()
