#!/usr/bin/python3
"""Packs the national data set's table (data/us/us.bin) for a download: gzip at its best level.

Usage: pack_table.py TABLE OUTPUT

The output is a pure function of the table (no name or time in the gzip header), so that a build
gives the same bytes every time. Needs only Python 3's standard library.
"""

import gzip
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pack_table.py TABLE OUTPUT")
    table = open(sys.argv[1], "rb").read()
    packed = gzip.compress(table, compresslevel=9, mtime=0)
    if gzip.decompress(packed) != table:
        sys.exit("pack_table.py: the packed table does not unpack to the table")
    with open(sys.argv[2] + ".tmp", "wb") as out:
        out.write(packed)
    import os
    os.replace(sys.argv[2] + ".tmp", sys.argv[2])


if __name__ == "__main__":
    main()
