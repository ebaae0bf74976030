"""Bad table names, outputs that cannot be written, a full device and stop signals mid-run: one line on
standard error, the documented status, and no file left half-written."""

import ctypes
import glob
import hashlib
import itertools
import os
import pwd
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import dbtest
from dbtest import mimeon

SQLITE3 = shutil.which("sqlite3") or "/usr/bin/sqlite3"
STREAMING_FORMATS = ["csv", "tsv", "ndjson", "json", "card", "sql"]
# Every signal whose default action ends the process, but SIGKILL, the crash signals and SIGPIPE
# (ignored: a reader that goes away ends the run quietly).
TERMINATING_SIGNALS = [getattr(signal, name) for name in (
    "SIGINT", "SIGQUIT", "SIGTERM", "SIGHUP", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGXCPU", "SIGXFSZ", "SIGVTALRM",
    "SIGPROF", "SIGSYS", "SIGTRAP", "SIGIO", "SIGPWR", "SIGSTKFLT") if hasattr(signal, name)] + [
    signal.SIGRTMIN, signal.SIGRTMIN + 1, signal.SIGRTMAX]


def signal_name(sig):
    return signal.Signals(sig).name if sig in signal.Signals.__members__.values() else f"SIGRTMIN+{sig - signal.SIGRTMIN}"


def limited(**limits):
    """What runs in the child before mimeon: no core files, and the given resource limits."""
    def apply():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for name, value in limits.items():
            resource.setrlimit(getattr(resource, name), (value, value))
    return apply


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def sqlite3(path, sql):
    return subprocess.run([SQLITE3, "-bail", path, sql], check=True, stdout=subprocess.PIPE).stdout.decode()


def as_unprivileged():
    """The command prefix that runs a program as an unprivileged user (nobody when we are root)."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups"]


class FaultsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mimeon-faults-")
        os.chmod(self.dir, 0o755)  # the unprivileged user may look in, not write

    def tearDown(self):
        shutil.rmtree(self.dir)

    def assertOneLineError(self, done, status, *parts):
        stderr = done.stderr.decode()
        self.assertEqual(done.returncode, status, stderr)
        self.assertEqual(stderr.count("\n"), 1, stderr)
        self.assertTrue(stderr.startswith("mimeon: "), stderr)
        for part in parts:
            self.assertIn(part, stderr)
        self.assertEqual(done.stdout, b"")

    def test_a_table_name_that_is_not_a_plain_identifier_is_refused(self):
        db = os.path.join(self.dir, "people.db")
        names = ["peo'ple", "people;", "drop table", "Jos\u00e9", "", "1people", "x" * 64, "two\nlines",
                 'say"what', "people--"]
        for name in names:
            for fmt in ["sql", "sqlite"]:
                with self.subTest(name=name, format=fmt):
                    done = mimeon("--count", "5", "--format", fmt, "--output" if fmt == "sqlite" else "--quiet",
                                  *([db] if fmt == "sqlite" else []), "--table", name, check=False)
                    self.assertOneLineError(done, 2, "--table", "Try 'mimeon --help'")
        self.assertEqual(os.listdir(self.dir), [])

    def test_an_output_in_a_missing_directory_is_an_error_before_any_record(self):
        for fmt in ["csv", "sqlite"]:
            with self.subTest(format=fmt):
                path = os.path.join(self.dir, "nosuch", "people." + fmt)
                done = mimeon("--count", "10", "--format", fmt, "--output", path, check=False)
                self.assertOneLineError(done, 1, f"'{path}'", "No such file or directory")
        self.assertEqual(os.listdir(self.dir), [])

    def test_without_libsqlite3_the_sqlite_format_says_why_and_leaves_nothing(self):
        # libsqlite3 is loaded only when a database is opened: here it cannot be, in a mount
        # namespace of its own where the library's file is empty.
        ctypes.CDLL("libsqlite3.so.0")  # the file the dynamic loader finds, as mapped here
        with open("/proc/self/maps") as maps:
            library = next(line.split()[-1] for line in maps if "libsqlite3.so" in line)
        unshare = shutil.which("unshare")
        if os.geteuid() != 0 or unshare is None:
            self.skipTest("needs root and unshare")
        probe = subprocess.run([unshare, "-m", "true"], stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            self.skipTest("no mount namespace here")
        db = os.path.join(self.dir, "people.db")
        with_empty_library = [unshare, "-m", "sh", "-c", 'mount --bind /dev/null "$0" && exec "$@"', library]
        done = subprocess.run(with_empty_library + [dbtest.MIMEON, "-n", "5", "--format", "sqlite", "--output", db],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertOneLineError(done, 1, f"cannot write '{db}'", "libsqlite3.so.0")
        self.assertEqual(os.listdir(self.dir), [])
        # The other formats do not need it.
        done = subprocess.run(with_empty_library + [dbtest.MIMEON, "-n", "2", "--format", "sql"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn(b"INSERT INTO", done.stdout)

    def test_an_output_without_write_permission_is_an_error_and_the_old_file_stays(self):
        # Run as an unprivileged user, since root may write anywhere: a directory it may not write
        # in, and a file it may not write in a directory it may.
        locked = os.path.join(self.dir, "locked")
        open_dir = os.path.join(self.dir, "open")
        os.mkdir(locked, 0o755)
        os.mkdir(open_dir, 0o777)
        os.chmod(open_dir, 0o777)
        for where in (locked, open_dir):
            mimeon("--count", "5", "--seed", "1", "--output", os.path.join(where, "people.csv"))
            mimeon("--count", "5", "--seed", "1", "--format", "sqlite", "--output", os.path.join(where, "people.db"))
            for name in ("people.csv", "people.db"):
                os.chmod(os.path.join(where, name), 0o644)
        if os.geteuid() != 0:
            os.chmod(locked, 0o555)
            for name in ("people.csv", "people.db"):
                os.chmod(os.path.join(open_dir, name), 0o444)
        # A copy of the binary where that user can surely run it (a build tree may be in /root).
        binary = os.path.join(self.dir, "mimeon")
        shutil.copy2(dbtest.MIMEON, binary)
        os.chmod(binary, 0o755)
        before = {p: digest(p) for p in glob.glob(os.path.join(self.dir, "*", "*"))}
        cases = [
            ("csv", locked, "people.csv", []),
            ("csv", locked, "new.csv", []),
            ("csv", open_dir, "people.csv", []),
            ("sqlite", locked, "people.db", []),
            ("sqlite", locked, "people.db", ["--replace"]),
            ("sqlite", locked, "new.db", []),
            ("sqlite", open_dir, "people.db", []),
        ]
        for fmt, where, name, extra in cases:
            with self.subTest(format=fmt, where=os.path.basename(where), name=name, extra=extra):
                path = os.path.join(where, name)
                done = subprocess.run([*as_unprivileged(), binary, "--count", "100", "--format", fmt,
                                       "--output", path, *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertOneLineError(done, 1, f"'{path}'", "Permission denied")
        self.assertEqual({p: digest(p) for p in glob.glob(os.path.join(self.dir, "*", "*"))}, before)
        self.assertEqual(sorted(os.listdir(locked)), ["people.csv", "people.db"])
        self.assertEqual(sorted(os.listdir(open_dir)), ["people.csv", "people.db"])

    def test_output_dash_is_standard_output(self):
        done = mimeon("--count", "3", "--seed", "8", "--output", "-", cwd=self.dir)
        self.assertEqual(done.stdout, mimeon("--count", "3", "--seed", "8").stdout)
        self.assertEqual(os.listdir(self.dir), [])
        self.assertOneLineError(mimeon("--format", "sqlite", "--output", "-", check=False, cwd=self.dir), 2,
                                "--output FILE")

    def test_a_full_device_is_a_write_error_for_every_streaming_format(self):
        for fmt in STREAMING_FORMATS:
            for how in ("stdout", "--output"):
                with self.subTest(format=fmt, how=how):
                    args = [dbtest.MIMEON, "--count", "100000", "--format", fmt]
                    with open("/dev/full", "wb") as full:
                        if how == "stdout":
                            done = subprocess.run(args, stdout=full, stderr=subprocess.PIPE)
                        else:
                            done = subprocess.run(args + ["--output", "/dev/full"], stdout=subprocess.PIPE,
                                                  stderr=subprocess.PIPE)
                    done.stdout = done.stdout or b""
                    self.assertOneLineError(done, 1, "No space left on device")

    def interrupt_when(self, args, ready, sig=signal.SIGTERM):
        """Starts mimeon, waits until ready() holds, sends `sig` and waits for the end."""
        process = subprocess.Popen([dbtest.MIMEON, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   preexec_fn=limited())
        deadline = time.monotonic() + 120
        while not ready():
            self.assertIsNone(process.poll(), "the run ended before it could be interrupted")
            self.assertLess(time.monotonic(), deadline, "the run never got going")
            time.sleep(0.005)
        process.send_signal(sig)
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, -sig, stderr.decode())

    def temporary_size(self, name):
        found = glob.glob(os.path.join(self.dir, "." + name + ".mimeon-*"))
        return os.path.getsize(found[0]) if found else 0

    def test_a_stop_signal_in_the_middle_of_a_ten_million_row_sqlite_load_leaves_the_old_file(self):
        db = os.path.join(self.dir, "people.db")
        load = ["--count", "10000000", "--seed", "3", "--format", "sqlite", "--output", db]
        cases = [("no old file", False, []), ("replacing", True, ["--replace"]), ("appending", True, [])]
        for (name, old, extra), sig in itertools.product(cases, (signal.SIGTERM, signal.SIGUSR1)):
            with self.subTest(name, signal=sig.name):
                if os.path.exists(db):
                    os.remove(db)
                if old:
                    mimeon("--count", "1000", "--seed", "1", "--format", "sqlite", "--output", db)
                    before = digest(db)
                    old_size = os.path.getsize(db)
                if extra or not old:
                    ready = lambda: self.temporary_size("people.db") > 4 << 20
                else:
                    ready = lambda: os.path.getsize(db) > old_size + (4 << 20)  # new pages written in place
                self.interrupt_when(load + extra, ready, sig)
                if old:
                    self.assertEqual(os.listdir(self.dir), ["people.db"])
                    self.assertEqual(digest(db), before)
                    self.assertEqual(sqlite3(db, "PRAGMA integrity_check; SELECT count(*) FROM people;"), "ok\n1000\n")
                else:
                    self.assertEqual(os.listdir(self.dir), [])

    def test_a_stop_signal_leaves_an_output_file_as_it_was(self):
        path = os.path.join(self.dir, "people.csv")
        with open(path, "w") as f:
            f.write("the old file\n")
        for sig in TERMINATING_SIGNALS:
            with self.subTest(signal=signal_name(sig)):
                self.interrupt_when(["--count", "1e9", "--output", path], lambda: self.temporary_size("people.csv") > 1 << 20, sig)
                self.assertEqual(os.listdir(self.dir), ["people.csv"])
                with open(path) as f:
                    self.assertEqual(f.read(), "the old file\n")

    def temporaries(self, name):
        return sorted(glob.glob(os.path.join(self.dir, "." + name + ".mimeon-*")))

    def test_the_temporaries_that_killed_runs_left_are_removed_by_the_next_run(self):
        # SIGKILL leaves a run's temporary behind, whole gigabytes of it; the next run to the same
        # output removes it, but not the temporary of a run still going, nor what is no temporary
        # of that output, nor another user's.
        for fmt, name, extra in (("csv", "people.csv", []), ("sqlite", "people.db", ["--replace"])):
            with self.subTest(format=fmt):
                path = os.path.join(self.dir, name)
                kept = ["." + name + ".mimeon-backup1", "." + name + ".mimeon-ABC", ".other.csv.mimeon-AAAAAA",
                        "." + name + ".mimeon-NOBODY"]
                for other in kept:
                    with open(os.path.join(self.dir, other), "w") as f:
                        f.write("not ours\n")
                if os.geteuid() == 0:
                    os.chown(os.path.join(self.dir, kept[-1]), pwd.getpwnam("nobody").pw_uid, -1)
                else:
                    kept.pop()
                    os.remove(os.path.join(self.dir, "." + name + ".mimeon-NOBODY"))
                long_run = ["--count", "1e9", "--format", fmt, "--output", path, *extra]
                for _ in range(3):
                    left = set(self.temporaries(name))
                    self.interrupt_when(long_run, lambda: any(os.path.getsize(t) > 1 << 20 for t in
                                                              set(self.temporaries(name)) - left), signal.SIGKILL)
                    self.assertEqual(len(set(self.temporaries(name)) - {os.path.join(self.dir, k) for k in kept}), 1)
                # A run that goes on while another run to the same output starts and ends.
                left = set(self.temporaries(name))
                going = subprocess.Popen([dbtest.MIMEON, *long_run], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    deadline = time.monotonic() + 60
                    while not (mine := [t for t in set(self.temporaries(name)) - left if os.path.getsize(t) > 1 << 20]):
                        self.assertLess(time.monotonic(), deadline, "the run never got going")
                        time.sleep(0.005)
                    self.assertEqual(len(mine), 1)
                    mimeon("--count", "3", "--seed", "1", "--format", fmt, "--output", path, *extra)
                    self.assertTrue(os.path.exists(mine[0]))
                    size = os.path.getsize(mine[0])
                    time.sleep(0.05)
                    self.assertGreater(os.path.getsize(mine[0]), size)
                finally:
                    going.terminate()
                    going.wait(timeout=60)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(kept + [name]))
                self.assertEqual(going.returncode, -signal.SIGTERM)
                for other in kept:
                    os.remove(os.path.join(self.dir, other))
                os.remove(path)

    def test_root_replacing_another_users_file_keeps_its_owner_and_mode(self):
        if os.geteuid() != 0:
            self.skipTest("only root can give a file to another user")
        nobody = pwd.getpwnam("nobody")
        for fmt, name, extra in (("csv", "people.csv", []), ("sqlite", "people.db", ["--replace"])):
            with self.subTest(format=fmt):
                path = os.path.join(self.dir, name)
                mimeon("--count", "5", "--format", fmt, "--output", path, *extra)
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
                os.chmod(path, 0o2640)
                mimeon("--count", "7", "--seed", "2", "--format", fmt, "--output", path, *extra)
                st = os.stat(path)
                self.assertEqual((st.st_uid, st.st_gid, oct(st.st_mode & 0o7777)), (nobody.pw_uid, nobody.pw_gid, "0o2640"))
                # A new file to root's umask, still root's.
                os.remove(path)
                mimeon("--count", "7", "--format", fmt, "--output", path, *extra)
                self.assertEqual(os.stat(path).st_uid, 0)
                os.remove(path)

    def test_a_file_size_limit_reached_ends_the_run_by_sigxfsz_and_leaves_the_old_file(self):
        for fmt, name in (("csv", "people.csv"), ("sqlite", "people.db")):
            with self.subTest(format=fmt):
                path = os.path.join(self.dir, name)
                with open(path, "w") as f:
                    f.write("the old file\n")
                replace = ["--replace"] if fmt == "sqlite" else []  # the old file is no database
                done = subprocess.run([dbtest.MIMEON, "--count", "1e9", "--format", fmt, "--output", path, *replace],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      preexec_fn=limited(RLIMIT_FSIZE=8 << 20), timeout=120)
                self.assertEqual(done.returncode, -signal.SIGXFSZ, done.stderr.decode())
                self.assertEqual(os.listdir(self.dir), [name])
                with open(path) as f:
                    self.assertEqual(f.read(), "the old file\n")
                os.remove(path)


if __name__ == "__main__":
    dbtest.main()
