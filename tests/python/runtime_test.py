"""The module in a running interpreter: Ctrl-C ends a long call promptly and the interpreter goes on,
no signal handler is installed, other threads run while records are drawn, and records() keeps
its memory flat."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest

import mimeon


def caught_signals():
    """The signals this process has handlers for, from the kernel's own account, less the two that
    the C library keeps for its threads (32 and 33, below SIGRTMIN)."""
    with open("/proc/self/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) & ~((1 << 31) | (1 << 32))
    raise AssertionError("no SigCgt in /proc/self/status")


def resident_bytes():
    with open("/proc/self/statm", encoding="ascii") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class Interrupt(unittest.TestCase):
    """SIGINT sent to a child interpreter in the middle of a long call."""

    def interrupt(self, call, after=""):
        program = textwrap.dedent(f"""
            import sys, time, mimeon
            print("ready", flush=True)
            try:
                {call}
                print("finished", flush=True)
            except KeyboardInterrupt:
                print("interrupted", flush=True)
            {after}
            print("goes on", len(mimeon.people(3, seed=1)), flush=True)
        """)
        child = subprocess.Popen([sys.executable, "-c", program], stdout=subprocess.PIPE, text=True,
                                 stderr=subprocess.PIPE)
        try:
            self.assertEqual(child.stdout.readline(), "ready\n")
            time.sleep(0.8)  # well inside the call
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            # A call that goes on is ended here, not awaited.
            ready, _, _ = select.select([child.stdout], [], [], 5)
            line = child.stdout.readline() if ready else "(nothing within 5 s)"
            waited = time.monotonic() - sent
            if line != "interrupted\n":
                child.kill()
            rest = child.stdout.read()
            child.wait(timeout=30)
        finally:
            if child.poll() is None:
                child.kill()
            child.wait()
        self.assertEqual(line, "interrupted\n", child.stderr.read())
        self.assertLess(waited, 1.0)
        self.assertEqual(child.returncode, 0)
        return rest

    def test_long_calls(self):
        # A frame of a billion is refused up front (Memory below): these are ones that memory
        # holds, each a few seconds' work.
        for call in ("mimeon.people(10**8, seed=1, fields=['age'])", "mimeon.people(2 * 10**7, seed=1, data='us', fields=['age'])",
                     "sum(1 for _ in mimeon.records(10**9, seed=1, data='us'))"):
            with self.subTest(call=call):
                self.assertEqual(self.interrupt(call), "goes on 3\n")

    def test_a_large_folder_being_read(self):
        # A million streets of 250 bytes: seconds of reading and checking, ended at the next block.
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "large")
            shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "people"),
                            folder)
            with open(os.path.join(folder, "streets.csv"), "w", encoding="ascii") as f:
                f.write("name,weight\n")
                f.writelines(f"{i:07d} {'x' * 240} St,1\n" for i in range(10**6))
            self.assertEqual(self.interrupt(f"mimeon.people(1, data={folder!r})"), "goes on 3\n")

    def test_write_to_a_path_leaves_no_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "out.csv")
            rest = self.interrupt(f"mimeon.write({path!r}, 10**12, seed=1)", "print(__import__('os').listdir(" + repr(tmp) + "))")
            self.assertEqual(rest, "[]\ngoes on 3\n")

    def test_write_to_a_file_object_on_many_threads(self):
        self.interrupt("mimeon.write(open('/dev/null', 'wb'), 10**12, seed=1, format='json', threads=4)")


class Host(unittest.TestCase):
    def test_no_signal_handler_is_installed(self):
        before = caught_signals()
        with tempfile.TemporaryDirectory() as tmp:
            mimeon.write(os.path.join(tmp, "a.csv"), 50000, seed=1)
            mimeon.write(os.path.join(tmp, "a.db"), 5000, seed=1, format="sqlite")
            mimeon.people(50000, seed=1)
            list(mimeon.records(10, seed=1))
        self.assertEqual(caught_signals(), before)
        self.assertIs(signal.getsignal(signal.SIGINT), signal.default_int_handler)
        self.assertEqual(signal.getsignal(signal.SIGTERM), signal.SIG_DFL)

    def test_other_threads_run_while_records_are_drawn(self):
        # Table columns only: nearly all of the call is drawing, which holds no GIL.
        gaps = []
        done = threading.Event()
        took = []

        def draw():
            begun = time.monotonic()
            mimeon.people(10**7, seed=1, fields=["first_name", "city"])
            took.append(time.monotonic() - begun)
            done.set()

        worker = threading.Thread(target=draw)
        last = time.monotonic()
        worker.start()
        while not done.is_set():
            now = time.monotonic()
            gaps.append(now - last)
            last = now
        worker.join()
        # Held all through, the GIL would stop this loop for the whole call.
        self.assertGreater(took[0], 0.1)
        self.assertLess(max(gaps), took[0] / 3, (max(gaps), took[0]))


class Memory(unittest.TestCase):
    def test_records_over_ten_million_keep_memory_flat(self):
        # The national data set's too, over fewer: it draws a third as fast.
        for count, data in ((10**7, "card"), (4 * 10**6, "us")):
            with self.subTest(data=data):
                records = mimeon.records(count, seed=1, data=data)
                seen = 0
                for record in records:
                    seen += 1
                    if seen == 10**6:
                        settled = resident_bytes()
                self.assertEqual(seen, count)
                self.assertLess(resident_bytes() - settled, 4 << 20)

    def test_a_frame_larger_than_memory_is_refused_up_front(self):
        # Far past any machine's memory: refused before anything is drawn, pointing to the
        # functions that stream; the resident size stays where it was.
        mimeon.people(1, seed=1, data="us")
        before = resident_bytes()
        for count, kwargs in ((10**12, {}), (10**11, {"fields": ["age"]}), (10**12, {"data": "us", "shard": "2/10"}),
                              (2**64 - 1, {"data": "us"})):
            with self.subTest(count=count, **kwargs):
                started = time.monotonic()
                with self.assertRaisesRegex(MemoryError, r"^mimeon\.people: [0-9]+ records would take about [0-9.]+ GB of "
                                            r"memory, more than the [0-9.]+ GB available: take them one at a time from "
                                            r"mimeon\.records\(\), or into a file with mimeon\.write\(\)$"):
                    mimeon.people(count, seed=1, **kwargs)
                self.assertLess(time.monotonic() - started, 1)
        self.assertLess(resident_bytes() - before, 16 << 20)
        # What fits is made.
        self.assertEqual(len(mimeon.people(10**5, seed=1, data="us")), 10**5)


if __name__ == "__main__":
    unittest.main()
