"""The Python module's speed, side by side in one run:

  1. one thread: 1 M records into a DataFrame (mimeon.people), against the command line's 1 M CSV
     records to /dev/null on one thread (mimeon -n 1e6 -j 1), with where the DataFrame's time goes
     (table columns, the date, each free-text column); the same for the national data set
     (data="us" beside mimeon --data us);
  2. the same fields from Debian's Faker library (python3-fake-factory), in this interpreter, per
     record, against mimeon.people and mimeon.records;
  3. Dask: N records as CSV parts to a local disk (a temporary folder under the current one,
     removed at the end) on a cluster of one worker and one of four, one thread each, both
     started before the first round and taking turns: the parts written by pandas' to_csv of
     mimeon.dask.people's partitions, and by mimeon.dask.write (the generator's own writer).

Usage: python_bench.py MIMEON [--dask-count N] [--dask-rounds R] [--no-dask]
       (PYTHONPATH: where mimeon is built)
Medians of five runs (R, default three, for Dask). Each figure is printed with the load average
of the machine when it was taken.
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


def load():
    return "load " + " ".join(f"{x:.1f}" for x in os.getloadavg())


def one_thread(binary):
    n = 10**6
    cli = median_time(lambda: subprocess.run([binary, "-n", "1e6", "-j", "1", "-s", "1", "-o", "/dev/null"], check=True))
    mimeon.people(10, seed=1)  # pandas imported
    frame = median_time(lambda: mimeon.people(n, seed=1))
    print(f"1 M records, one thread ({load()}):")
    print(f"  mimeon -n 1e6 -j 1 -o /dev/null (csv)   {cli * 1000:8.1f} ms")
    print(f"  mimeon.people(10**6)                    {frame * 1000:8.1f} ms   {frame / cli:5.1f}x the command line")
    parts = [("table columns (5 Categoricals)", ["first_name", "last_name", "city", "state", "zip"]),
             ("birth_date (datetime64)", ["birth_date"]), ("street_address (str)", ["street_address"]),
             ("phone (str)", ["phone"])]
    for label, fields in parts:
        t = median_time(lambda: mimeon.people(n, seed=1, fields=fields))
        print(f"    {label:36s}  {t * 1000:8.1f} ms")
    national(binary, n)
    return frame


def national(binary, n):
    cli = median_time(lambda: subprocess.run([binary, "--data", "us", "-n", "1e6", "-j", "1", "-s", "1", "-o", "/dev/null"],
                                             check=True))
    mimeon.people(10, seed=1, data="us", fields=list(mimeon.US_FIELDS))  # the data set read, its categories made
    frame = median_time(lambda: mimeon.people(n, seed=1, data="us"))
    print(f"1 M records of the national data set, one thread ({load()}):")
    print(f"  mimeon --data us -n 1e6 -j 1 -o /dev/null  {cli * 1000:8.1f} ms")
    print(f"  mimeon.people(10**6, data=\"us\")          {frame * 1000:8.1f} ms   {frame / cli:5.1f}x the command line")
    parts = [("the draw alone (birth_date)", ["birth_date"]),
             ("table columns (5 Categoricals)", ["first_name", "last_name", "city", "state", "zip"]),
             ("street_address (str)", ["street_address"]), ("phone (str)", ["phone"]),
             ("every field", list(mimeon.US_FIELDS))]
    for label, fields in parts:
        t = median_time(lambda: mimeon.people(n, seed=1, data="us", fields=fields))
        print(f"    {label:36s}  {t * 1000:8.1f} ms")
    first = subprocess.run([sys.executable, "-c", "import time, mimeon, pandas; t = time.perf_counter(); "
                            "mimeon.people(1, seed=1, data='us'); print(time.perf_counter() - t)"],
                           check=True, capture_output=True, text=True)
    print(f"  a fresh interpreter's first people(1, data=\"us\") {float(first.stdout) * 1000:8.1f} ms")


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
    print(f"The same eight fields, per record, in this interpreter ({load()}):")
    print(f"  Faker {getattr(sys.modules['faker'], 'VERSION', '?'):8s} (rows of {n})          {faker * 1e6:10.2f} us")
    print(f"  mimeon.records (dicts)                  {records * 1e6:10.3f} us   {faker / records:8.0f}x Faker")
    print(f"  mimeon.people (DataFrame)               {frame * 1e6:10.3f} us   {faker / frame:8.0f}x Faker")


def dask_csv(count, rounds, folder):
    """Seconds (medians) to write count records as CSV parts on one worker and on four: by pandas'
    to_csv and by mimeon.dask.write, the clusters taking turns."""
    from distributed import Client, LocalCluster

    import mimeon.dask

    npartitions = max(16, count // 500_000)
    out = os.path.join(folder, "parts")
    clusters = {workers: LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1", dashboard_address=":0",
                                      processes=True, memory_limit=0, local_directory=folder)
                for workers in (1, 4)}
    times = {(way, workers): [] for way in ("to_csv", "write") for workers in clusters}
    loads = []
    try:
        for _ in range(rounds):
            for workers, cluster in clusters.items():
                with Client(cluster) as client:
                    client.wait_for_workers(workers)
                    for way in ("to_csv", "write"):
                        shutil.rmtree(out, ignore_errors=True)
                        loads.append(os.getloadavg()[0])
                        begun = time.perf_counter()
                        if way == "to_csv":
                            df = mimeon.dask.people(count, seed=1, npartitions=npartitions)
                            df.to_csv(os.path.join(out, "part-*.csv"), index=False)
                        else:
                            mimeon.dask.write(os.path.join(out, "part-*.csv"), count, seed=1, npartitions=npartitions)
                        times[way, workers].append(time.perf_counter() - begun)
                        shutil.rmtree(out, ignore_errors=True)
    finally:
        for cluster in clusters.values():
            cluster.close()
    return {key: statistics.median(t) for key, t in times.items()}, npartitions, (min(loads), max(loads))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mimeon")
    parser.add_argument("--dask-count", type=float, default=1e8)
    parser.add_argument("--dask-rounds", type=int, default=3)
    parser.add_argument("--no-dask", action="store_true")
    args = parser.parse_args()
    frame = one_thread(args.mimeon)
    against_faker(frame)
    if not args.no_dask:
        count = int(args.dask_count)
        with tempfile.TemporaryDirectory(dir=os.getcwd(), prefix="dask-bench-") as tmp:
            # The parts of one run are on the disk at a time: about 74 bytes a record.
            free = shutil.disk_usage(tmp).free
            if free < count * 74 * 1.2:
                print(f"Dask: skipped, {free / 1e9:.1f} GB free here and {count:.0e} records need {count * 74 / 1e9:.1f} GB")
                return
            figures, npartitions, (low, high) = dask_csv(count, args.dask_rounds, tmp)
        print(f"Dask, {count:.0e} records as CSV parts ({npartitions}) to a local disk, medians of {args.dask_rounds}"
              f" (load {low:.1f} to {high:.1f}):")
        for way, label in (("to_csv", "mimeon.dask.people(...).to_csv (pandas)"),
                           ("write", "mimeon.dask.write (the generator's writer)")):
            one, four = figures[way, 1], figures[way, 4]
            print(f"  {label:44s} one worker {one:7.1f} s   four workers {four:7.1f} s   {one / four:4.2f}x faster")


if __name__ == "__main__":
    main()
