#!/usr/bin/env python3
"""mimeon mask on a generated pg_dump of at least 2 GB (10 columns a row, 4 of them masked): GB/s
on one core and on all, peak RSS; beside, on a slice of the same dump, a Faker script seeded per
value (Debian's python3-fake-factory) and @snaplet/copycat (bench/peers), with the ratios; and
copycat's collisions on a million distinct emails beside Mimeon's.

With --baseline OTHER/mimeon, the same runs of the big dump with that build too, side by side in
the same run, and their outputs compared byte for byte (both written to files, then cmp).

Usage: python3 bench/mask/mask_bench.py --mimeon BUILD/mimeon [--baseline OTHER/mimeon] [--gb 2.1]
       [--slice-mb 16] [--dir DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "..", "peers")
COLUMNS = ["id", "first_name", "last_name", "email", "phone", "street_address", "city", "state", "zip", "birth_date"]
RULES = """people.email       email key=email person
people.first_name  first_name
people.last_name   last_name
people.phone       phone
people.street_address keep
people.city        keep
people.state       keep
people.zip         keep
people.birth_date  keep
"""
BYTES_PER_ROW = 112  # about, for the count to ask for


def header():
    cols = ",\n".join(f"    {c} {'bigint' if c == 'id' else 'date' if c == 'birth_date' else 'text'}" for c in COLUMNS)
    return (f"--\n-- PostgreSQL database dump\n--\n\nCREATE TABLE public.people (\n{cols}\n);\n\n"
            f"COPY public.people ({', '.join(COLUMNS)}) FROM stdin;\n").encode()


def make_dump(mimeon, path, rows):
    with open(path, "wb") as out:
        out.write(header())
        out.flush()
        subprocess.run([mimeon, "--data", "us", "-n", str(rows), "-s", "1", "-f", "tsv", "--no-header",
                        "--fields", ",".join(COLUMNS)], stdout=out, check=True)
        out.write(b"\\.\n\n--\n-- PostgreSQL database dump complete\n--\n\n")


def timed(args, stdin_path=None, stdout_path=os.devnull, env=None):
    """Wall time and peak RSS (KiB) of one run."""
    with open(stdin_path or os.devnull, "rb") as i, open(stdout_path, "wb") as o:
        start = time.perf_counter()
        proc = subprocess.Popen(args, stdin=i, stdout=o, stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        err = proc.stderr.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{args[0]} failed: {err}")
    return elapsed, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mimeon", required=True)
    ap.add_argument("--baseline", default=None, help="another build of mimeon to time beside it and compare bytes with")
    ap.add_argument("--gb", type=float, default=2.1)
    ap.add_argument("--slice-mb", type=float, default=16)
    ap.add_argument("--dir", default=None)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="mimeon-mask-bench-", dir=a.dir)
    try:
        run(a, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(a, work):
    mimeon = os.path.abspath(a.mimeon)
    key = os.path.join(work, "key")
    subprocess.run([mimeon, "mask", "--new-key", key], check=True)
    rules = os.path.join(work, "rules.txt")
    with open(rules, "w") as f:
        f.write(RULES)
    dump = os.path.join(work, "big.sql")
    make_dump(mimeon, dump, int(a.gb * 1e9 / BYTES_PER_ROW))
    size = os.path.getsize(dump)
    cores = len(os.sched_getaffinity(0))
    mask = [mimeon, "mask", "--key-file", key, "--rules", rules]
    print(f"input: a pg_dump of {size / 1e9:.2f} GB, {len(COLUMNS)} columns, 4 masked; {cores} cores")
    print("load average (1, 5, 15 min) at the start: " + ", ".join(f"{x:.1f}" for x in os.getloadavg()))
    # Read once first, so each run finds it in the page cache alike; then the floors: reading it
    # to /dev/null, and copying it through a pipe as mimeon mask < dump | ... would.
    timed(["cat", dump])
    t, _ = timed(["cat", dump])
    print(f"floor: cat dump > /dev/null: {t:.2f} s, {size / t / 1e9:.2f} GB/s")
    t, _ = timed(["sh", "-c", 'cat "$0" | cat', dump])
    print(f"floor: cat dump | cat > /dev/null (one pipe): {t:.2f} s, {size / t / 1e9:.2f} GB/s")
    builds = [("mimeon", mimeon)] + ([("baseline", os.path.abspath(a.baseline))] if a.baseline else [])
    results = {}
    for label, extra in (("one core", ["--threads", "1"]), (f"all cores ({cores})", ["--threads", str(cores)])):
        for name, binary in builds:  # side by side, one after the other
            t, rss = timed([binary] + mask[1:] + extra + [dump])
            results[(name, label)] = t
            print(f"{name} mask, {label}, to /dev/null: {t:.2f} s, {size / t / 1e9:.2f} GB/s, peak RSS {rss / 1024:.1f} MiB")
    results["one core"] = results[("mimeon", "one core")]
    results[f"all cores ({cores})"] = results[("mimeon", f"all cores ({cores})")]
    outs = []
    for name, binary in builds:
        out = os.path.join(work, f"masked-{name}.sql")
        t, rss = timed([binary] + mask[1:] + [dump, "-o", out])
        print(f"{name} mask, all cores, -o FILE (written and renamed into place): {t:.2f} s, {size / t / 1e9:.2f} GB/s, "
              f"peak RSS {rss / 1024:.1f} MiB")
        outs.append(out)
    if len(outs) == 2:
        same = subprocess.run(["cmp", "-s"] + outs).returncode == 0
        print(f"mimeon and baseline outputs (all cores, -o): {'byte for byte the same' if same else 'DIFFERENT'}")
    for out in outs:
        os.unlink(out)
    print("load average (1, 5, 15 min) after the big dump: " + ", ".join(f"{x:.1f}" for x in os.getloadavg()))

    # The peers on a slice: the same dump cut after about slice-mb megabytes of rows.
    piece = os.path.join(work, "slice.sql")
    rows = int(a.slice_mb * 1e6 / BYTES_PER_ROW)
    make_dump(mimeon, piece, rows)
    psize = os.path.getsize(piece)
    places = ",".join(str(COLUMNS.index(c)) for c in ("first_name", "last_name", "email", "phone"))
    mine, _ = timed(mask + ["--threads", "1", piece])
    print(f"\nslice: {psize / 1e6:.1f} MB, {rows} rows; mimeon mask on one core: {mine:.3f} s "
          f"({psize / mine / 1e6:.0f} MB/s)")
    peers = [("Faker (python3-fake-factory), seeded per value", ["/usr/bin/python3", os.path.join(PEERS, "faker_mask.py"), places]),
             ("@snaplet/copycat", ["node", os.path.join(PEERS, "copycat_mask.mjs"), places])]
    for label, args in peers:
        t, rss = timed(args, stdin_path=piece)
        print(f"{label}: {t:.2f} s ({psize / t / 1e6:.2f} MB/s, peak RSS {rss / 1024:.0f} MiB): "
              f"mimeon {t / mine:.0f}x on one core, {t / mine * results['one core'] / results[f'all cores ({cores})']:.0f}x on all")

    # Collisions on a million distinct emails.
    n = 1000000
    emails = os.path.join(work, "emails.csv")
    with open(emails, "w") as f:
        f.write("email\n")
        f.writelines(f"user{i}@corp{i % 97}.example\n" for i in range(n))
    with open(os.path.join(work, "r2.txt"), "w") as f:
        f.write("emails.email email unique\n")
    masked = subprocess.run(mask[:4] + ["--rules", os.path.join(work, "r2.txt"), emails], stdout=subprocess.PIPE,
                            check=True).stdout.split(b"\n")[1:-1]
    copycat = subprocess.run(["node", os.path.join(PEERS, "copycat_mask.mjs"), "--collisions", str(n)],
                             stdout=subprocess.PIPE, check=True).stdout.decode().strip()
    print(f"\n{n} distinct emails: mimeon {len(masked) - len(set(masked))} collisions; copycat {copycat}")


if __name__ == "__main__":
    main()
