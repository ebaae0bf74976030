"""A throwaway PostgreSQL server for the database tests.

initdb into a fresh temporary directory, then pg_ctl starts the server listening on a Unix socket in
that directory only (no TCP port), so tests running side by side never meet. As root the server runs
as `nobody` (PostgreSQL refuses to run as root) and the directory belongs to it. stop() shuts the
server down and removes the directory; it is registered with atexit and on SIGTERM/SIGINT/SIGHUP, so a
failing or interrupted test leaves no server behind.
"""

import atexit
import glob
import os
import pwd
import shutil
import signal
import subprocess
import tempfile


def _pg_bin(name):
    found = sorted(glob.glob(f"/usr/lib/postgresql/*/bin/{name}"))
    if found:
        return found[-1]
    path = shutil.which(name)
    if path is None:
        raise RuntimeError(f"{name} not found: scripts/install-deps installs PostgreSQL")
    return path


class PgServer:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="mimeon-pg-")
        self.data = os.path.join(self.dir, "data")
        self.started = False
        self.as_user = None
        if os.geteuid() == 0:
            self.as_user = "nobody"
            entry = pwd.getpwnam(self.as_user)
            os.chown(self.dir, entry.pw_uid, entry.pw_gid)
            self.user = self.as_user
        else:
            self.user = pwd.getpwuid(os.geteuid()).pw_name
        atexit.register(self.stop)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self._on_signal)

    def _run(self, args, **kw):
        if self.as_user:
            args = ["setpriv", "--reuid", self.as_user, "--regid", "nogroup", "--clear-groups"] + args
        return subprocess.run(args, check=True, cwd=self.dir, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, **kw)

    def start(self):
        self._run([_pg_bin("initdb"), "-D", self.data, "-U", self.user, "--auth=trust",
                   "--encoding=UTF8", "--locale=C", "--no-sync"])
        opts = f"-c listen_addresses='' -k {self.dir} -c fsync=off -c full_page_writes=off"
        self._run([_pg_bin("pg_ctl"), "-D", self.data, "-l", os.path.join(self.dir, "log"),
                   "-o", opts, "-w", "start"])
        self.started = True
        return self

    def stop(self):
        if self.started:
            self.started = False
            try:
                self._run([_pg_bin("pg_ctl"), "-D", self.data, "-m", "immediate", "-w", "stop"])
            except subprocess.CalledProcessError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def _on_signal(self, sig, _frame):
        self.stop()
        signal.signal(sig, signal.SIG_DFL)
        os.kill(os.getpid(), sig)

    def psql_args(self, *extra):
        return [_pg_bin("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", self.dir, "-U", self.user,
                "-d", "postgres", *extra]

    def psql(self, sql, stdin=None):
        """Runs `sql` (or, with sql None, what stdin holds) and gives back the unaligned output."""
        args = self.psql_args("-A", "-t", "-F", "\t")
        if sql is not None:
            args += ["-c", sql]
        done = subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              check=False)
        if done.returncode != 0:
            raise RuntimeError(f"psql failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout.decode()

    def log(self):
        try:
            with open(os.path.join(self.dir, "log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""
