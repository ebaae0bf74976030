#!/usr/bin/python3
"""The memory a row of mimeon.people() takes: the resident size before and after a frame of two
million rows, for the default fields and for every field, of each data set, each in a fresh
process. The reckoning that people() refuses a count by (python/module.cc, requireMemoryFor)
should stay above these.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python/frame_memory.py
"""

import os
import resource
import subprocess
import sys

import mimeon

ROWS = 2_000_000


def resident():
    return int(open("/proc/self/statm").read().split()[1]) * resource.getpagesize()


CASES = [("card", None), ("card", list(mimeon.FIELDS)), ("us", None), ("us", list(mimeon.US_FIELDS)),
         ("us", ["email"]), ("us", ["street_address"]), ("card", ["id"])]


def measure(data, fields):
    mimeon.people(10, seed=1, data=data, fields=fields)
    before = resident()
    frame = mimeon.people(ROWS, seed=1, data=data, fields=fields)
    kept = (resident() - before) / ROWS
    peak = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before) / ROWS
    name = "(default)" if fields is None else "all" if len(fields) > 8 else ",".join(fields)
    print(f"  data={data!r:6} {len(frame.columns):2} fields {name:16} kept {kept:6.1f}  peak {peak:6.1f}", flush=True)


def main():
    if len(sys.argv) == 2:
        measure(*CASES[int(sys.argv[1])])
        return
    print(f"bytes a row, over {ROWS:,} rows (resident size after the frame, and at its peak):", flush=True)
    for i in range(len(CASES)):
        subprocess.run([sys.executable, os.path.abspath(__file__), str(i)], check=True)


if __name__ == "__main__":
    main()
