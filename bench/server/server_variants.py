"""Builds of `mimeon serve` in turns beside Debian's nginx, in one run: GET /api/?results=1&seed=x
under wrk (64 connections; with --close, each request on a connection of its own) for each build
and nginx's static file of the same size, in a shuffled order each round, so that a change in the
machine's load falls on all alike. Prints requests/s,
p99 and the server's CPU time a request (its user and system time over the requests served), the
median of the rounds, and the load average while it ran.
Usage: python3 bench/server/server_variants.py ROUNDS NAME=MIMEON[:THREADS]... [--cores N] [--first-core C] [--seconds S] [--close]
  THREADS: the server's --threads (default: --cores)"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_bench  # noqa: E402


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", type=int)
    parser.add_argument("builds", nargs="+", help="NAME=MIMEON[:THREADS]")
    parser.add_argument("--first-core", type=int, default=0, help="the server's cores begin here (the load generator's follow)")
    parser.add_argument("--cores", type=int, default=2)
    parser.add_argument("--seconds", type=int, default=8)
    parser.add_argument("--close", action="store_true", help="the clients send Connection: close")
    args = parser.parse_args()
    builds = []
    for text in args.builds:
        name, rest = text.split("=", 1)
        binary, _, threads = rest.partition(":")
        builds.append((name, binary, threads or str(args.cores)))
    server_cores, client_cores = server_bench.core_sets(args.cores, args.first_core)
    work = tempfile.mkdtemp(prefix="mimeon-bench-")
    nginx = None
    try:
        first, port = server_bench.start_mimeon(builds[0][1], server_cores)
        size = server_bench.answer_file(work, port)
        server_bench.stop(first)
        nginx, nport = server_bench.start_nginx(work, server_cores, args.cores)
        workers = [int(p) for p in subprocess.run(["pgrep", "-P", str(nginx.pid)], capture_output=True, text=True).stdout.split()]
        print(f"server cores {server_cores}, wrk on {client_cores}, {args.seconds} s each, 64 connections"
              f"{' (Connection: close)' if args.close else ''}, {size}-byte answers")
        results = {name: [] for name, _, _ in builds}
        results["nginx"] = []
        loads = []
        for round_ in range(args.rounds):
            order = builds + [("nginx", None, None)]
            random.shuffle(order)
            for name, binary, threads in order:
                loads.append(os.getloadavg()[0])
                if binary is None:
                    before = cpu_seconds(workers)
                    rps, p99 = server_bench.wrk(f"http://127.0.0.1:{nport}/same.json", 2, 64, args.seconds, client_cores,
                                                args.close)
                    used = cpu_seconds(workers) - before
                else:
                    server, sport = server_bench.start_mimeon(binary, server_cores, "--threads", threads)
                    try:
                        before = cpu_seconds([server.pid])
                        rps, p99 = server_bench.wrk(f"http://127.0.0.1:{sport}/api/?results=1&seed=x", 2, 64, args.seconds,
                                                    client_cores, args.close)
                        used = cpu_seconds([server.pid]) - before
                    finally:
                        server_bench.stop(server)
                micros = used / (rps * args.seconds) * 1e6
                results[name].append((rps, p99, micros))
                print(f"round {round_ + 1}  {name:10s} {rps:9.0f} req/s  p99 {p99:6.2f} ms  {micros:5.2f} us CPU a request"
                      f"  (load {loads[-1]:.1f})", flush=True)
        print(f"load average while it ran: median {statistics.median(loads):.1f}, {min(loads):.1f} to {max(loads):.1f}")
        for name, runs in results.items():
            p99s = [r[1] for r in runs]
            print(f"{name:10s} median {statistics.median(r[0] for r in runs):9.0f} req/s  p99 median {statistics.median(p99s):6.2f} ms"
                  f" ({min(p99s):.2f} to {max(p99s):.2f})  {statistics.median(r[2] for r in runs):5.2f} us CPU a request")
    finally:
        server_bench.stop(nginx)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
