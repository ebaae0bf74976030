"""`mimeon serve` under load on 127.0.0.1, side by side with Debian's nginx in one run:
requests/s and p99 of GET /api/?results=1&seed=x against nginx serving a static file of the
same size on the same cores (wrk, 64 connections), with keep-alive and with Connection: close;
the bytes/s of /v1/people?count=1e8; a page file's bytes on the wire beside nginx's gzip; a new
client's time to an answer during a slowloris from twelve addresses, beside nginx under the same
attack and limits; and the server's RSS then. --threads-sweep measures the server's requests/s
and p99 for several thread counts instead, each beside nginx with as many workers.
Usage: python3 bench/server/server_bench.py MIMEON [--cores N] [--first-core C] [--seconds S] [--page DIR] [--slowloris-only]
       python3 bench/server/server_bench.py MIMEON --threads-sweep 1,2,4,8 [--cores N] [--first-core C]
  The server (and nginx) run on cores C to C+N-1, wrk on the next N+2."""

import argparse
import http.client
import os
import re
import shutil
import socket
import statistics
import subprocess
import tempfile
import time


def core_sets(cores, first=0):
    """The server's cores (`cores` of them from `first`) and the load generator's (the next
    cores + 2, as many as there are), as taskset lists."""
    n = os.cpu_count()
    server = f"{first}-{first + cores - 1}"
    if first + cores >= n:
        return server, server
    return server, f"{first + cores}-{min(n - 1, first + 2 * cores + 1)}"


def start_mimeon(mimeon, cores, *extra):
    p = subprocess.Popen(["taskset", "-c", cores, mimeon, "serve", "--listen", "127.0.0.1:0", *extra],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = p.stdout.readline().decode()
    port = int(re.search(r"127\.0\.0\.1:(\d+)/", line).group(1))
    return p, port


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wrk(url, threads, connections, seconds, cores, close=False):
    extra = ["-H", "Connection: close"] if close else []
    out = subprocess.run(["taskset", "-c", cores, "wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--latency", *extra, url],
                         capture_output=True, text=True, timeout=seconds + 30).stdout
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
    return rps, float(p99.group(1)) * scale


def start_nginx(work, cores, workers, connections=4096):
    """nginx serving the folder `work` on 127.0.0.1, on `cores`: (process, port). The limits are
    mimeon serve's defaults: 128 connections an address, 10 s for a request's head and for an idle
    connection; gzip on for the page's types, at nginx's default level."""
    port = free_port()
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write(f"""worker_processes {workers}; daemon off; pid {work}/nginx.pid; error_log {work}/error.log;
worker_rlimit_nofile 8192;
events {{ worker_connections {connections}; }}
http {{ access_log off; client_body_temp_path {work}; proxy_temp_path {work}; fastcgi_temp_path {work};
  uwsgi_temp_path {work}; scgi_temp_path {work};
  types {{ application/json json; application/wasm wasm; text/javascript js mjs; text/html html; text/css css; }}
  gzip on; gzip_types application/wasm text/javascript text/css application/json;
  client_header_timeout 10s; keepalive_timeout 10s;
  limit_conn_zone $binary_remote_addr zone=perclient:1m;
  server {{ listen 127.0.0.1:{port} backlog=1024; root {work}; limit_conn perclient 128; }} }}
""")
    nginx = subprocess.Popen(["taskset", "-c", cores, "nginx", "-c", os.path.join(work, "nginx.conf")])
    time.sleep(0.5)
    return nginx, port


def stop(*processes):
    """SIGTERM to each process started (None: not started), and its end awaited."""
    for p in processes:
        if p:
            p.terminate()
            p.wait(10)


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def probe(port, timeout=5):
    """A new client's time to an answer of /api/, in ms; None if it got none."""
    began = time.perf_counter()
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
        c.request("GET", "/api/?results=1&seed=x" if port_serves_api.get(port, True) else "/same.json")
        c.getresponse().read()
        c.close()
    except (OSError, http.client.HTTPException):
        return None
    return (time.perf_counter() - began) * 1000


port_serves_api = {}


def slowloris(port, seconds=20, addresses=12, per_address=100, interval=3.0):
    """1,200 connections from 127.0.0.2-13 (100 an address, under the per-client limit), each
    sending one byte of a request line every 3 s, held for `seconds`; a new client from 127.0.0.1
    every 0.25 s meanwhile. (probe times in ms, probes unanswered, slow connections the server cut)"""
    slow = []
    for i in range(addresses * per_address):
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(f"127.0.0.{2 + i % addresses}", 0))
            s.setblocking(False)
            s.send(b"G")
            slow.append(s)
        except OSError:
            pass
    began = time.monotonic()
    last_drip = began
    times, failed = [], 0
    while time.monotonic() - began < seconds:
        if time.monotonic() - last_drip >= interval:
            last_drip = time.monotonic()
            for s in slow:
                try:
                    s.send(b"E")
                except OSError:
                    pass
        t = probe(port)
        if t is None:
            failed += 1
        else:
            times.append(t)
        time.sleep(0.25)
    cut = 0
    for s in slow:
        try:
            if s.recv(100) == b"":
                cut += 1
        except BlockingIOError:
            pass
        except OSError:
            cut += 1
        s.close()
    return times, failed, cut, len(slow)


def answer_file(work, port):
    """One /api/ answer of the server on `port`, written to `work`/same.json for nginx to serve;
    its size."""
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request("GET", "/api/?results=1&seed=x")
    body = c.getresponse().read()
    c.close()
    with open(os.path.join(work, "same.json"), "wb") as f:
        f.write(body)
    return len(body)


def sweep(args, server_cores, client_cores):
    """The server with each thread count beside nginx with as many workers, on the same cores:
    keep-alive and Connection: close, each in turn."""
    work = tempfile.mkdtemp(prefix="mimeon-bench-")
    try:
        print(f"server cores {server_cores}, wrk on {client_cores}, {args.seconds} s each, 64 connections")
        for threads in [int(t) for t in args.threads_sweep.split(",")]:
            mimeon, port = start_mimeon(args.mimeon, server_cores, "--threads", str(threads))
            nginx = None
            try:
                answer_file(work, port)
                nginx, nport = start_nginx(work, server_cores, threads, connections=1024)
                for close in (False, True):
                    ours = wrk(f"http://127.0.0.1:{port}/api/?results=1&seed=x", 2, 64, args.seconds, client_cores, close)
                    theirs = wrk(f"http://127.0.0.1:{nport}/same.json", 2, 64, args.seconds, client_cores, close)
                    kind = "Connection: close" if close else "keep-alive"
                    print(f"--threads {threads:3}  {kind:17}  mimeon {ours[0]:9.0f} req/s p99 {ours[1]:6.2f} ms   nginx"
                          f" ({threads} workers) {theirs[0]:9.0f} req/s p99 {theirs[1]:6.2f} ms   ratio {ours[0] / theirs[0]:.2f}"
                          f"   (load {os.getloadavg()[0]:.1f})", flush=True)
            finally:
                stop(mimeon, nginx)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mimeon")
    parser.add_argument("--first-core", type=int, default=0, help="the server's cores begin here (the load generator's follow)")
    parser.add_argument("--cores", type=int, default=2, help="cores for the server (the load generator gets others)")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--page", help="the page's folder, for its largest file on the wire (default: none)")
    parser.add_argument("--threads-sweep", help="thread counts to measure, 1,2,4")
    parser.add_argument("--slowloris-only", action="store_true", help="only the slowloris, against each server in turn")
    args = parser.parse_args()
    server_cores, client_cores = core_sets(args.cores, args.first_core)
    if args.threads_sweep:
        sweep(args, server_cores, client_cores)
        return
    work = tempfile.mkdtemp(prefix="mimeon-bench-")
    if args.page:
        for name in os.listdir(args.page):
            if os.path.isfile(os.path.join(args.page, name)):
                shutil.copy(os.path.join(args.page, name), work)
    extra = ["--page", work] if args.page else []
    mimeon, port = start_mimeon(args.mimeon, server_cores, "--threads", str(args.cores), *extra)
    nginx = None
    try:
        # nginx serving a file of the same size as one /api/ answer, on the same cores.
        size = answer_file(work, port)
        nginx, nport = start_nginx(work, server_cores, args.cores, connections=1024)
        port_serves_api[nport] = False
        print(f"server cores {server_cores}, wrk on {client_cores}, {args.seconds} s each, 64 connections, {size}-byte answers")
        for close in (() if args.slowloris_only else (False, True)):
            kind = "Connection: close" if close else "keep-alive"
            ours = wrk(f"http://127.0.0.1:{port}/api/?results=1&seed=x", 2, 64, args.seconds, client_cores, close)
            theirs = wrk(f"http://127.0.0.1:{nport}/same.json", 2, 64, args.seconds, client_cores, close)
            print(f"{kind:17}  GET /api/?results=1&seed=x  mimeon {ours[0]:10.0f} req/s  p99 {ours[1]:.2f} ms")
            print(f"{kind:17}  static file, nginx          nginx  {theirs[0]:10.0f} req/s  p99 {theirs[1]:.2f} ms"
                  f"   ratio {ours[0] / theirs[0]:.2f}, p99 {ours[1] / theirs[1]:.2f}   (load {os.getloadavg()[0]:.1f})",
                  flush=True)

        if args.page and not args.slowloris_only:
            largest = max((n for n in os.listdir(args.page) if os.path.isfile(os.path.join(args.page, n))),
                          key=lambda n: os.path.getsize(os.path.join(args.page, n)))
            sizes = {}
            for name, p, encodings in (("mimeon br", port, "gzip, deflate, br"), ("mimeon gzip", port, "gzip"),
                                       ("nginx gzip", nport, "gzip, deflate, br")):
                c = http.client.HTTPConnection("127.0.0.1", p)
                c.request("GET", "/" + largest, headers={"Accept-Encoding": encodings})
                r = c.getresponse()
                sizes[name] = (len(r.read()), r.getheader("Content-Encoding"))
                c.close()
            print(f"{largest} ({os.path.getsize(os.path.join(args.page, largest))} bytes) on the wire: " +
                  ", ".join(f"{k} {v[0]} ({v[1]})" for k, v in sizes.items()))

        if not args.slowloris_only:
            out = subprocess.run(["taskset", "-c", client_cores, "curl", "-s", "-o", "/dev/null", "-w", "%{size_download} %{time_total}",
                                  f"http://127.0.0.1:{port}/v1/people?count=1e8&seed=1"], capture_output=True, text=True, timeout=300).stdout
            size, seconds = out.split()
            print(f"/v1/people?count=1e8 (csv)  {int(size) / 1e9:.2f} GB in {float(seconds):.2f} s = {int(size) / float(seconds) / 1e9:.2f} GB/s")

        for name, p in (("mimeon", port), ("nginx", nport)):
            times, failed, cut, held = slowloris(p)
            rss = f"; server RSS {rss_kb(mimeon.pid) / 1024:.1f} MB" if name == "mimeon" else ""
            summary = (f"median {statistics.median(times):.2f} ms, max {max(times):.2f} ms" if times else "none answered")
            print(f"slowloris, {held} connections from 127.0.0.2-13, 20 s: {name} answered {len(times)} of {len(times) + failed}"
                  f" new clients, {summary}; {cut} slow connections cut{rss}   (load {os.getloadavg()[0]:.1f})", flush=True)
    finally:
        stop(mimeon, nginx)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
