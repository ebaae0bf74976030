"""`mimeon serve` under load on 127.0.0.1, side by side with Debian's nginx in one run:
requests/s and p99 of GET /api/?results=1&seed=x against nginx serving a static file of the
same size on the same cores (wrk, 64 connections), the bytes/s of /v1/people?count=1e8, a new
client's time to an answer while 1,000 slow connections are held open, and the server's RSS then.
Usage: python3 bench/server/server_bench.py MIMEON [--cores N] [--seconds S]"""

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


def wrk(url, threads, connections, seconds, cores):
    out = subprocess.run(["taskset", "-c", cores, "wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--latency", url],
                         capture_output=True, text=True, timeout=seconds + 30).stdout
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
    return rps, float(p99.group(1)) * scale


def start_nginx(work, cores, workers):
    """nginx serving the folder `work` on 127.0.0.1, on `cores`: (process, port)."""
    port = free_port()
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write(f"""worker_processes {workers}; daemon off; pid {work}/nginx.pid; error_log {work}/error.log;
events {{ worker_connections 4096; }}
http {{ access_log off; client_body_temp_path {work}; proxy_temp_path {work}; fastcgi_temp_path {work};
  uwsgi_temp_path {work}; scgi_temp_path {work}; types {{ application/json json; }}
  server {{ listen 127.0.0.1:{port}; root {work}; }} }}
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mimeon")
    parser.add_argument("--cores", type=int, default=2, help="cores for the server (the load generator gets others)")
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    n = os.cpu_count()
    server_cores = f"0-{args.cores - 1}"
    client_cores = f"{args.cores}-{min(n - 1, 2 * args.cores + 1)}" if n > args.cores else server_cores
    work = tempfile.mkdtemp(prefix="mimeon-bench-")
    mimeon, port = start_mimeon(args.mimeon, server_cores, "--threads", str(args.cores))
    nginx = None
    try:
        # nginx serving a file of the same size as one /api/ answer, on the same cores.
        c = http.client.HTTPConnection("127.0.0.1", port)
        c.request("GET", "/api/?results=1&seed=x")
        body = c.getresponse().read()
        c.close()
        with open(os.path.join(work, "same.json"), "wb") as f:
            f.write(body)
        nginx, nport = start_nginx(work, server_cores, args.cores)
        print(f"server cores {server_cores}, wrk on {client_cores}, {args.seconds} s each, 64 connections, {len(body)}-byte answers")
        ours = wrk(f"http://127.0.0.1:{port}/api/?results=1&seed=x", 2, 64, args.seconds, client_cores)
        theirs = wrk(f"http://127.0.0.1:{nport}/same.json", 2, 64, args.seconds, client_cores)
        print(f"GET /api/?results=1&seed=x  mimeon {ours[0]:10.0f} req/s  p99 {ours[1]:.2f} ms")
        print(f"static file, nginx          nginx  {theirs[0]:10.0f} req/s  p99 {theirs[1]:.2f} ms   ratio {ours[0] / theirs[0]:.2f}")

        out = subprocess.run(["taskset", "-c", client_cores, "curl", "-s", "-o", "/dev/null", "-w", "%{size_download} %{time_total}",
                              f"http://127.0.0.1:{port}/v1/people?count=1e8&seed=1"], capture_output=True, text=True, timeout=300).stdout
        size, seconds = out.split()
        print(f"/v1/people?count=1e8 (csv)  {int(size) / 1e9:.2f} GB in {float(seconds):.2f} s = {int(size) / float(seconds) / 1e9:.2f} GB/s")

        # 1,000 slow connections from ten addresses (under the per-client limit), each having sent
        # half a request line; then new clients from another address.
        slow = []
        for i in range(1000):
            s = socket.create_connection(("127.0.0.1", port), source_address=(f"127.0.0.{2 + i % 10}", 0))
            s.sendall(b"GET /api/?res")
            slow.append(s)
        time.sleep(1)
        times = []
        for _ in range(50):
            began = time.perf_counter()
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            c.request("GET", "/api/?results=1&seed=x")
            c.getresponse().read()
            c.close()
            times.append((time.perf_counter() - began) * 1000)
            for s in slow[:50]:
                s.sendall(b"u")  # they keep dribbling
        rss = rss_kb(mimeon.pid)
        for s in slow:
            s.close()
        print(f"1,000 slow connections held: a new client answered in median {statistics.median(times):.2f} ms,"
              f" max {max(times):.2f} ms; server RSS {rss / 1024:.1f} MB")
    finally:
        stop(mimeon, nginx)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
