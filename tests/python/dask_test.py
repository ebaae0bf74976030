"""mimeon.dask on a real distributed cluster that the test starts on 127.0.0.1: a scheduler and four
worker processes, a Client over TCP. CSV parts put together are the command line's bytes, also
when a worker is killed in the middle of a run; computations run on the workers."""

import glob
import hashlib
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

import mimeon
import mimeon.dask

MIMEON = os.environ["MIMEON"]
WORKERS = 4
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def cli_digest(*args):
    digest = hashlib.sha256()
    with subprocess.Popen([MIMEON, *args], stdout=subprocess.PIPE) as child:
        for chunk in iter(lambda: child.stdout.read(1 << 20), b""):
            digest.update(chunk)
    assert child.returncode == 0
    return digest.hexdigest()


def parts_digest_joined(paths):
    digest = hashlib.sha256()
    for path in paths:
        with open(path, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                digest.update(chunk)
    return digest.hexdigest()


def parts_digest(pattern):
    """The parts in order, each but the first without its header line."""
    digest = hashlib.sha256()
    for i, path in enumerate(sorted(glob.glob(pattern))):
        with open(path, "rb") as f:
            if i > 0:
                f.readline()
            for chunk in iter(lambda: f.read(1 << 20), b""):
                digest.update(chunk)
    return digest.hexdigest()


class Cluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from distributed import Client

        cls.tmp = tempfile.TemporaryDirectory()
        cls.processes = []
        try:
            scheduler_file = os.path.join(cls.tmp.name, "scheduler.json")
            cls.start([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                       "--no-dashboard", "--scheduler-file", scheduler_file])
            deadline = time.monotonic() + 60
            while not os.path.exists(scheduler_file) and time.monotonic() < deadline:
                time.sleep(0.1)
            cls.workers = []
            for _ in range(WORKERS):
                # No nanny: a worker killed stays dead, and its partitions must be drawn elsewhere.
                cls.workers.append(cls.start([
                    sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", scheduler_file,
                    "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny", "--no-dashboard", "--memory-limit", "0",
                    "--local-directory", cls.tmp.name]))
            cls.client = Client(scheduler_file=scheduler_file, timeout=60)
            cls.client.wait_for_workers(WORKERS, timeout=60)
            cls.address = cls.client.scheduler.address
        except BaseException:
            cls.stop()
            raise

    @classmethod
    def start(cls, command):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        cls.processes.append(process)
        return process

    @classmethod
    def stop(cls):
        client = getattr(cls, "client", None)
        if client is not None:
            client.close()
        for process in cls.processes:
            if process.poll() is None:
                process.terminate()
        for process in cls.processes:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        cls.tmp.cleanup()

    @classmethod
    def tearDownClass(cls):
        cls.stop()

    def kill_a_busy_worker(self, futures):
        """Once the first task is done, kills the worker with most still to do; waits for the rest."""
        deadline = time.monotonic() + 120
        while not any(f.done() for f in futures) and time.monotonic() < deadline:
            time.sleep(0.005)
        self.assertFalse(all(f.done() for f in futures), "the run ended before a worker could be killed")
        processing = self.client.processing()
        busiest = max(processing, key=lambda w: len(processing[w]))
        self.assertTrue(processing[busiest])
        os.kill(self.client.run(os.getpid)[busiest], signal.SIGKILL)
        self.client.gather(futures)

    def test_a_cluster_on_the_loopback(self):
        self.assertTrue(self.address.startswith("tcp://127.0.0.1:"), self.address)
        self.assertEqual(len(self.client.scheduler_info()["workers"]), WORKERS)

    def test_ten_million_records_as_csv_parts_are_the_command_lines_bytes(self):
        out = os.path.join(self.tmp.name, "ten")
        df = mimeon.dask.people(10**7, seed=2024, npartitions=40)
        self.assertEqual(df.npartitions, 40)
        self.assertEqual(df.divisions[0], 0)
        self.assertEqual(df.divisions[-1], 10**7 - 1)
        df.to_csv(os.path.join(out, "part-*.csv"), index=False, name_function=lambda i: f"{i:04d}")
        self.assertEqual(len(os.listdir(out)), 40)
        self.assertEqual(parts_digest(os.path.join(out, "part-*.csv")), cli_digest("-n", "1e7", "-s", "2024"))

    def test_computations_run_on_the_workers(self):
        from distributed import get_task_stream

        df = mimeon.dask.people(200000, seed=3, npartitions=8, fields=["state", "birth_date"], start=1000)
        with get_task_stream(self.client) as stream:
            counts = df.groupby("state").size().compute()
            years = df["birth_date"].dt.year.value_counts().compute()
        expected = mimeon.people(200000, seed=3, fields=["state", "birth_date"], start=1000)
        self.assertEqual(counts.to_dict(), expected.groupby("state").size().to_dict())
        self.assertEqual(years.to_dict(), expected["birth_date"].dt.year.value_counts().to_dict())
        # Each partition was drawn and counted on a worker (the draw is fused into its count),
        # spread over the workers; what came back are the counts.
        chunks = [t for t in stream.data if "-chunk-" in str(t["key"])]
        self.assertEqual(len(chunks), 2 * 8)
        self.assertGreater(len({t["worker"] for t in chunks}), 1)
        self.assertTrue(all(t["nbytes"] < 1 << 16 for t in stream.data))

    def test_options_are_checked_at_once(self):
        with self.assertRaisesRegex(ValueError, "^fields=: unknown field 'nope'"):
            mimeon.dask.people(10, seed=1, npartitions=2, fields=["nope"])
        with self.assertRaisesRegex(ValueError, "needs a seed"):
            mimeon.dask.people(10, seed=None, npartitions=2)
        with self.assertRaisesRegex(ValueError, "npartitions"):
            mimeon.dask.people(10, seed=1, npartitions=0)
        small = mimeon.dask.people(3, seed=1, npartitions=5).compute()
        self.assertTrue(small.equals(mimeon.people(3, seed=1)))

    def test_parts_written_by_the_workers_are_the_command_lines_bytes(self):
        from distributed import get_task_stream

        out = os.path.join(self.tmp.name, "written")
        with get_task_stream(self.client) as stream:
            paths = mimeon.dask.write(os.path.join(out, "part-*.csv"), 10**7, seed=2024, npartitions=40)
        self.assertEqual(paths, [os.path.join(out, f"part-{i:02d}.csv") for i in range(40)])
        self.assertEqual(sorted(os.listdir(out)), [os.path.basename(p) for p in paths])
        self.assertEqual(parts_digest_joined(paths), cli_digest("-n", "1e7", "-s", "2024"))
        self.assertGreater(len({t["worker"] for t in stream.data}), 1)
        # Another format, options and filters; parts that are whole files of their own.
        json_parts = mimeon.dask.write(os.path.join(out, "j", "*.json"), 1000, seed=5, npartitions=3, format="json",
                                       fields=["email", "age"], state="CA", standalone=True, compute=False)
        import dask

        dask.compute(*json_parts)
        for i in range(3):
            with open(os.path.join(out, "j", f"{i}.json"), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(),
                                 cli_digest("-n", "1000", "-s", "5", "-f", "json", "--fields", "email,age", "--state",
                                            "CA", "--shard", f"{i + 1}/3", "--standalone"))

    def test_write_checks_its_options_at_once(self):
        out = os.path.join(self.tmp.name, "refused")
        for kwargs, message in [({"format": "nope"}, "^format=: unknown format 'nope'"),
                                ({"fields": ["nope"]}, "^fields=: unknown field 'nope'"),
                                ({"seed": None}, "needs a seed"), ({"npartitions": 0}, "npartitions"),
                                ({"path": os.path.join(out, "part.csv")}, "needs one '\\*'"),
                                # Two parts to one file: the second would replace the first.
                                ({"name_function": lambda i: str(i % 3), "npartitions": 4},
                                 r"^name_function: parts 0 and 3 would both be written to '.*/part-0\.csv'$"),
                                ({"name_function": lambda i: "a/../part-0" if i else "0"},
                                 r"^name_function: parts 0 and 1 would both be written to ")]:
            arguments = {"path": os.path.join(out, "part-*.csv"), "seed": 1, "npartitions": 2, **kwargs}
            with self.assertRaisesRegex(ValueError, message, msg=kwargs):
                mimeon.dask.write(arguments.pop("path"), 10, **arguments)
        for kwargs, message in [({"npartitions": 2.0}, "^npartitions=: expected an integer, not float 2.0$"),
                                ({"npartitions": "2"}, "^npartitions=: expected an integer, not str '2'$"),
                                ({"name_function": lambda i: i}, "^name_function=: gave int 0 for part 0, not a str$"),
                                ({"name_function": "{i}"}, "^name_function=: expected a function"),
                                ({"compute": "no"}, "^compute=: expected True or False, not str 'no'$"),
                                ({"unique": 1}, "^unique=: expected True or False, not int 1$")]:
            with self.assertRaisesRegex(TypeError, message, msg=kwargs):
                mimeon.dask.write(os.path.join(out, "part-*.csv"), 10, **{"seed": 1, "npartitions": 2, **kwargs})
        self.assertFalse(os.path.exists(out))
        self.assertEqual(mimeon.dask.write(os.path.join(out, "n-*.csv"), 10, seed=1, npartitions=np.int64(2)),
                         [os.path.join(out, f"n-{i}.csv") for i in range(2)])

    def test_the_data_sets_as_csv_parts_are_the_command_lines_bytes(self):
        out = os.path.join(self.tmp.name, "data")
        df = mimeon.dask.people(300000, seed=41, npartitions=7, data="us")
        # Every partition's Categoricals have the categories of the meta: the data set's texts.
        self.assertEqual(len(df["last_name"].cat.categories), 151671)
        self.assertTrue(df.get_partition(3).compute().dtypes.equals(df.dtypes))
        df.to_csv(os.path.join(out, "us-*.csv"), index=False)
        self.assertEqual(parts_digest(os.path.join(out, "us-*.csv")), cli_digest("--data", "us", "-n", "300000", "-s", "41"))
        paths = mimeon.dask.write(os.path.join(out, "w", "us-*.json"), 300000, seed=41, npartitions=5, data="us",
                                  format="json", fields=["first_name", "sex", "county", "latitude", "age"], safe_phones=True)
        self.assertEqual(parts_digest_joined(paths),
                         cli_digest("--data", "us", "-n", "300000", "-s", "41", "-f", "json", "--safe-phones",
                                    "--fields", "first_name,sex,county,latitude,age"))
        # A folder named from the client's current folder, which is not the workers'.
        here = os.getcwd()
        os.chdir(ROOT)
        try:
            folder = mimeon.dask.people(20000, seed=3, npartitions=4, data="examples/people", sex="M",
                                        fields=["first_name", "last_name", "sex", "zip", "phone"])
            parts = mimeon.dask.write(os.path.join(out, "written-*.csv"), 20000, seed=3, npartitions=4,
                                      data="examples/people", sex="M")
        finally:
            os.chdir(here)
        self.assertNotIn(os.path.realpath(ROOT), {os.path.realpath(d) for d in self.client.run(os.getcwd).values()})
        folder.to_csv(os.path.join(out, "folder-frame-*.csv"), index=False)
        self.assertEqual(parts_digest(os.path.join(out, "folder-frame-*.csv")),
                         cli_digest("--data", os.path.join(ROOT, "examples", "people"), "-n", "20000", "-s", "3", "--sex", "M",
                                    "--fields", "first_name,last_name,sex,zip,phone"))
        self.assertEqual(parts_digest_joined(parts),
                         cli_digest("--data", os.path.join(ROOT, "examples", "people"), "-n", "20000", "-s", "3", "--sex", "M"))
        with self.assertRaisesRegex(ValueError, "^data=: 'examples/nowhere' is not card, us or a folder$"):
            mimeon.dask.people(10, seed=1, npartitions=2, data="examples/nowhere")

    def test_zz_a_worker_killed_in_the_middle_changes_no_byte(self):
        # Named to run last: it leaves the cluster one worker short.
        out = os.path.join(self.tmp.name, "killed")
        df = mimeon.dask.people(3 * 10**6, seed=77, npartitions=48)
        futures = self.client.compute(df.to_csv(os.path.join(out, "part-*.csv"), index=False,
                                                name_function=lambda i: f"{i:04d}", compute=False))
        self.kill_a_busy_worker(futures)
        self.assertEqual(len(self.client.scheduler_info()["workers"]), WORKERS - 1)
        self.assertEqual(parts_digest(os.path.join(out, "part-*.csv")), cli_digest("-n", "3e6", "-s", "77"))

    def test_zzz_a_worker_killed_in_the_middle_of_a_write_leaves_whole_parts(self):
        # After the test above: the cluster is one worker short already, and one more is lost.
        out = os.path.join(self.tmp.name, "killed-write")
        parts = mimeon.dask.write(os.path.join(out, "part-*.csv"), 2 * 10**7, seed=78, npartitions=80, compute=False)
        futures = self.client.compute(parts)
        self.kill_a_busy_worker(futures)
        self.assertEqual(len(self.client.scheduler_info()["workers"]), WORKERS - 2)
        # A part being written when its worker died is a hidden temporary file beside the parts.
        paths = sorted(glob.glob(os.path.join(out, "part-*.csv")))
        self.assertEqual(len(paths), 80)
        self.assertEqual(parts_digest_joined(paths), cli_digest("-n", "2e7", "-s", "78"))


if __name__ == "__main__":
    unittest.main()
