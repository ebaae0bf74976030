#!/usr/bin/env python3
"""Rows per second into real databases, side by side with their own bulk loaders.

SQLite: mimeon --format sqlite --output; mimeon --format sql | sqlite3; sqlite3 .import of a ready CSV.
PostgreSQL (a throwaway server, as the tests start it): mimeon --format sql | psql; psql \\copy of a
ready CSV. The generator alone (into /dev/null) shows whether it is ever the bottleneck.

Usage: bench/db/db_bench.py [--mimeon build-bench/mimeon] [--count 1000000] [--rounds 3]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "db"))
from pg_server import PgServer  # noqa: E402


def timed(command, rounds, before=None):
    """The best wall time of `rounds` runs of a shell command; `before` runs untimed ahead of each."""
    best = None
    for _ in range(rounds):
        if before:
            before()
        start = time.monotonic()
        subprocess.run(command, shell=True, check=True, executable="/bin/bash")
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mimeon", default=os.path.join(os.path.dirname(__file__), "..", "..", "build-bench", "mimeon"))
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    mimeon = os.path.abspath(args.mimeon)
    n = args.count
    work = tempfile.mkdtemp(prefix="mimeon-db-bench-")
    os.chmod(work, 0o755)
    csv = os.path.join(work, "people.csv")
    sql = os.path.join(work, "people.sql")
    db = os.path.join(work, "people.db")
    gen = f"{mimeon} --quiet --seed 1 --count {n}"
    subprocess.run(f"{gen} --output {csv} && {gen} --format sql --output {sql}", shell=True, check=True)

    def fresh_db():
        for suffix in ("", "-journal"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)

    def fresh_db_with_table():
        fresh_db()
        subprocess.run(f"{mimeon} --count 0 --format sql | sqlite3 {db}", shell=True, check=True)

    results = []

    def measure(name, command, before=None):
        seconds = timed(command, args.rounds, before)
        results.append((name, seconds))
        print(f"{name:<58} {seconds:7.2f} s {n / seconds:12,.0f} rows/s", flush=True)

    print(f"{n:,} rows, best of {args.rounds}; work files in {work}")
    measure("generator: --format sql > /dev/null", f"{gen} --format sql > /dev/null")
    measure("generator: --format csv > /dev/null", f"{gen} > /dev/null")
    measure("sqlite: mimeon --format sqlite --output people.db", f"{gen} --format sqlite --output {db}", fresh_db)
    measure("sqlite: sqlite3 .import --csv of a ready people.csv", f"sqlite3 {db} '.import --csv --skip 1 {csv} people'",
            fresh_db_with_table)
    measure("sqlite: mimeon --format sql | sqlite3", f"{gen} --format sql | sqlite3 {db}", fresh_db)
    measure("sqlite: sqlite3 < a ready people.sql", f"sqlite3 {db} < {sql}", fresh_db)

    server = PgServer().start()
    try:
        psql = " ".join(server.psql_args())

        def fresh_table():
            server.psql("DROP TABLE IF EXISTS people")
            server.psql(None, stdin=subprocess.run([mimeon, "--count", "0", "--format", "sql"], check=True,
                                                   stdout=subprocess.PIPE).stdout)

        measure("postgresql: mimeon --format sql | psql", f"{gen} --format sql | {psql}",
                lambda: server.psql("DROP TABLE IF EXISTS people"))
        measure("postgresql: psql < a ready people.sql", f"{psql} < {sql}", lambda: server.psql("DROP TABLE IF EXISTS people"))
        measure("postgresql: psql \\copy of a ready people.csv",
                f"{psql} -c \"\\\\copy people FROM '{csv}' CSV HEADER\"", fresh_table)
        count = server.psql("SELECT count(*) FROM people").strip()
        if count != str(n):
            sys.exit(f"postgresql holds {count} rows, not {n}")
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)

    times = dict(results)
    direct = times["sqlite: mimeon --format sqlite --output people.db"]
    imported = times["sqlite: sqlite3 .import --csv of a ready people.csv"]
    print(f"direct SQLite write / sqlite3 .import of a ready CSV: {direct / imported:.2f}x the time")


if __name__ == "__main__":
    main()
