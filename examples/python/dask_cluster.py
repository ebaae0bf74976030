"""Ten million people drawn across a Dask cluster, counted there, and written as CSV parts.

    python3 examples/python/dask_cluster.py [SCHEDULER_ADDRESS]

With no address it starts a local cluster of four worker processes. The parts, put together with
one header, are byte for byte `mimeon --count 1e7 --seed 42`:

    (head -n 1 out/part-000.csv; tail -q -n +2 out/part-*.csv) | cmp - <(mimeon -n 1e7 -s 42)

The same parts written by the generator's own writer on the workers, many times faster, have the
header in the first part only:

    cat fast/part-*.csv | cmp - <(mimeon -n 1e7 -s 42)
"""

import sys

from distributed import Client, LocalCluster

import mimeon.dask

def main():
    if len(sys.argv) > 1:
        client = Client(sys.argv[1])
    else:
        client = Client(LocalCluster(n_workers=4, threads_per_worker=1, host="127.0.0.1", dashboard_address=None))

    # Partition i is shard i + 1 of 40: drawn on whichever worker computes it.
    df = mimeon.dask.people(10**7, seed=42, npartitions=40)
    print(df.groupby("state").size().compute().sort_values(ascending=False).head())
    print(df["birth_date"].dt.year.value_counts().compute().sort_index().head())
    df.to_csv("out/part-*.csv", index=False, name_function=lambda i: f"{i:03d}")
    mimeon.dask.write("fast/part-*.csv", 10**7, seed=42, npartitions=40)
    client.close()


# Local workers are started as new processes, which import this file again.
if __name__ == "__main__":
    main()
