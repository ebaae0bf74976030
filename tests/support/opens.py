"""How many times a process opens each file of a folder: the process run under strace, which
logs every open(2), openat(2) and openat2(2) of it, its threads and its children."""

import collections
import os
import re
import shutil
import subprocess
import tempfile

STRACE = shutil.which("strace")
_OPEN = re.compile(r'\bopen(?:at2?)?\((?:[^,]+, )?"([^"]*)"')


def traced(command):
    """The command under strace, and the file its log goes to (read it with opens()). A build
    with the sanitizers runs without LeakSanitizer there, which does not work under ptrace."""
    log = tempfile.NamedTemporaryFile(prefix="mimeon-opens-", suffix=".log", delete=False)
    log.close()
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return [STRACE, "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", log.name, "env", f"ASAN_OPTIONS={asan}",
            *command], log.name


def opens(log, folder):
    """The files of `folder` opened in `log`, by name, with how many times each (the log removed)."""
    folder = os.path.realpath(folder)
    counts = collections.Counter()
    with open(log) as f:
        for line in f:
            found = _OPEN.search(line)
            if found and os.path.dirname(os.path.realpath(found.group(1))) == folder:
                counts[os.path.basename(found.group(1))] += 1
    os.unlink(log)
    return counts


def run_counting(command, folder, **run):
    """subprocess.run of the command under strace: (its result, the files of `folder` opened)."""
    argv, log = traced(command)
    result = subprocess.run(argv, **run)
    return result, opens(log, folder)
