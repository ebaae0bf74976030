"""What the database tests share: the mimeon binary under test and the records it should write."""

import json
import os
import subprocess
import sys
import unittest

MIMEON = os.path.abspath(os.environ["MIMEON_BINARY"]) if os.environ.get("MIMEON_BINARY") else ""

FIELDS = ["first_name", "last_name", "street_address", "city", "state", "zip", "phone", "birth_date"]


def mimeon(*args, stdin=None, check=True, **kw):
    done = subprocess.run([MIMEON, *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if check and done.returncode != 0:
        raise AssertionError(f"mimeon {' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done


def expected_records(*args):
    """The records of the same options as NDJSON, parsed: a list of dicts of texts."""
    out = mimeon(*args, "--format", "ndjson").stdout.decode()
    return [json.loads(line) for line in out.splitlines()]


def main():
    if not MIMEON or not os.access(MIMEON, os.X_OK):
        sys.exit("set MIMEON_BINARY to the mimeon binary")
    unittest.main(verbosity=2)
