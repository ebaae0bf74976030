"""The Python module's speed, side by side in one run:

  1. one thread: 1 M records into a DataFrame (mimeon.people), against the command line's 1 M CSV
     records to /dev/null on one thread (mimeon -n 1e6 -j 1), with where the DataFrame's time goes
     (table columns, the date, each free-text column);
  2. the same fields from Debian's Faker library (python3-fake-factory), in this interpreter, per
     record, against mimeon.people and mimeon.records;
  3. Dask: N records as CSV parts to a local disk on a cluster of one worker and of four.

Usage: python_bench.py MIMEON [--dask-count N] [--no-dask]   (PYTHONPATH: where mimeon is built)
Medians of five runs (three for Dask).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import mimeon


def median_time(run, repeat=5):
    times = []
    for _ in range(repeat):
        begun = time.perf_counter()
        run()
        times.append(time.perf_counter() - begun)
    return statistics.median(times)


def one_thread(binary):
    n = 10**6
    cli = median_time(lambda: subprocess.run([binary, "-n", "1e6", "-j", "1", "-s", "1", "-o", "/dev/null"], check=True))
    mimeon.people(10, seed=1)  # pandas imported
    frame = median_time(lambda: mimeon.people(n, seed=1))
    print(f"1 M records, one thread:")
    print(f"  mimeon -n 1e6 -j 1 -o /dev/null (csv)   {cli * 1000:8.1f} ms")
    print(f"  mimeon.people(10**6)                    {frame * 1000:8.1f} ms   {frame / cli:5.1f}x the command line")
    parts = [("table columns (5 Categoricals)", ["first_name", "last_name", "city", "state", "zip"]),
             ("birth_date (datetime64)", ["birth_date"]), ("street_address (str)", ["street_address"]),
             ("phone (str)", ["phone"])]
    for label, fields in parts:
        t = median_time(lambda: mimeon.people(n, seed=1, fields=fields))
        print(f"    {label:36s}  {t * 1000:8.1f} ms")
    return frame


def against_faker(frame_seconds):
    from faker import Faker

    fake = Faker("en_US")
    fake.seed(1)
    n = 20000

    def faker_rows():
        return [[fake.first_name(), fake.last_name(), fake.street_address(), fake.city(), fake.state_abbr(),
                 fake.zipcode(), fake.phone_number(), fake.date_of_birth()] for _ in range(n)]

    faker = median_time(faker_rows, 3) / n
    records = median_time(lambda: sum(1 for _ in mimeon.records(10**6, seed=1)), 3) / 10**6
    frame = frame_seconds / 10**6
    print("The same eight fields, per record, in this interpreter:")
    print(f"  Faker {getattr(sys.modules['faker'], 'VERSION', '?'):8s} (rows of {n})          {faker * 1e6:10.2f} us")
    print(f"  mimeon.records (dicts)                  {records * 1e6:10.3f} us   {faker / records:8.0f}x Faker")
    print(f"  mimeon.people (DataFrame)               {frame * 1e6:10.3f} us   {faker / frame:8.0f}x Faker")


def dask_csv(count, workers, out):
    from distributed import Client, LocalCluster

    import mimeon.dask

    with LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1", dashboard_address=None,
                      processes=True, memory_limit=0) as cluster, Client(cluster):
        df = mimeon.dask.people(count, seed=1, npartitions=max(16, count // 500_000))

        def run():
            shutil.rmtree(out, ignore_errors=True)
            df.to_csv(os.path.join(out, "part-*.csv"), index=False)

        return median_time(run, 3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mimeon")
    parser.add_argument("--dask-count", type=float, default=1e8)
    parser.add_argument("--no-dask", action="store_true")
    args = parser.parse_args()
    frame = one_thread(args.mimeon)
    against_faker(frame)
    if not args.no_dask:
        count = int(args.dask_count)
        with tempfile.TemporaryDirectory(dir=os.getcwd()) as tmp:
            one = dask_csv(count, 1, os.path.join(tmp, "parts"))
            four = dask_csv(count, 4, os.path.join(tmp, "parts"))
        print(f"Dask, {count:.0e} records as CSV parts to a local disk:")
        print(f"  one worker                              {one:8.1f} s")
        print(f"  four workers                            {four:8.1f} s   {one / four:4.2f}x faster")


if __name__ == "__main__":
    main()
