#!/usr/bin/python3
"""Packs the national data set's table (data/us/us.bin) for a download, in the layout that
dataset/packed_table.cc unpacks, and gzips it at its best level.

Usage: pack_table.py [--no-gzip | --zopfli ZOPFLI] TABLE OUTPUT

With --zopfli, the gzip file is written by that zopfli program (4% smaller than gzip -9, which
Python's gzip module is, at a few seconds' work).

The packed table holds the table's header as it is, then each section, in the header's order,
as a method byte, a varint size and that many bytes:

  0  the section's bytes as they are
  1  a list of texts (dataset/blob.h's StringList): varint count, then each text and a newline;
     the offsets and the padding follow from them
  2  the places: varint count, then the rows column by column (ZIP code as a number, state, time
     zone, area-code count, population, latitude, longitude, city, county), the numbers that
     move little from row to row as zigzag varint differences, the 16-bit ones as a plane of
     low bytes and one of high bytes; each row's first area code is the sum of the counts before
  3  the places' alias table: nothing, as it is built again from their populations (Vose's
     algorithm, as scripts/build-data builds it)

A section is packed by a method only where unpacking gives its very bytes back; every other
stays as it is (the first names' counts by year among them: name by name, as differences from
year to year, they pack to a third less, but unpacking them takes the module longer than a first
call may), so that any table packs. The output is a pure function of the table (no name or
time in the gzip header). Needs only Python 3's standard library.
"""

import gzip
import os
import struct
import subprocess
import sys

RAW, STRINGS, PLACES, ALIAS = range(4)
PLACE_ROW = struct.Struct("<5sBBBIiiHHI")


def varint(v):
    out = bytearray()
    while True:
        byte = v & 0x7F
        v >>= 7
        if v:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def zigzag(v):
    return v * 2 if v >= 0 else -v * 2 - 1


def unzigzag(v):
    return v // 2 if v % 2 == 0 else -(v + 1) // 2


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def varint(self):
        value, shift = 0, 0
        while True:
            byte = self.data[self.at]
            self.at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value

    def take(self, n):
        part = self.data[self.at:self.at + n]
        if len(part) != n:
            raise ValueError("short")
        self.at += n
        return part


def pad(data, size):
    return data + b"\0" * (size - len(data)) if len(data) <= size else None


# Lists of texts -----------------------------------------------------------------------------

def texts_of(section):
    count = struct.unpack_from("<I", section)[0]
    offsets = struct.unpack_from(f"<{count + 1}I", section, 4)
    base = 4 + 4 * (count + 1)
    return [section[base + offsets[i]:base + offsets[i + 1]] for i in range(count)]


def pack_strings(section):
    texts = texts_of(section)
    if any(b"\n" in t for t in texts):
        return None
    return varint(len(texts)) + b"".join(t + b"\n" for t in texts)


def unpack_strings(payload, size):
    r = Reader(payload)
    count = r.varint()
    texts = payload[r.at:].split(b"\n")[:count]
    offsets, at = [], 0
    for t in texts:
        offsets.append(at)
        at += len(t)
    offsets.append(at)
    return pad(struct.pack(f"<I{count + 1}I", count, *offsets) + b"".join(texts), size)


# Places -------------------------------------------------------------------------------------

def place_rows(section):
    count = struct.unpack_from("<I", section)[0]
    return [PLACE_ROW.unpack_from(section, 4 + PLACE_ROW.size * i) for i in range(count)]


def pack_places(section):
    rows = place_rows(section)
    columns = [bytearray() for _ in range(11)]
    previous = [0, 0, 0]
    first_code = 0
    for zip_code, state, zone, codes, population, lat, lon, city, county, first in rows:
        if not zip_code.isdigit() or first != first_code:
            return None
        first_code += codes
        for i, v in enumerate((int(zip_code), lat, lon)):
            columns[(0, 5, 6)[i]] += varint(zigzag(v - previous[i]))
            previous[i] = v
        columns[1].append(state)
        columns[2].append(zone)
        columns[3].append(codes)
        columns[4] += varint(population)
        columns[7].append(city & 0xFF)
        columns[8].append(city >> 8)
        columns[9].append(county & 0xFF)
        columns[10].append(county >> 8)
    return varint(len(rows)) + b"".join(columns)


def unpack_places(payload, size):
    r = Reader(payload)
    count = r.varint()
    deltas = []
    zips = []
    v = 0
    for _ in range(count):
        v += unzigzag(r.varint())
        zips.append(v)
    states, zones, codes = r.take(count), r.take(count), r.take(count)
    populations = [r.varint() for _ in range(count)]
    for _ in range(2):
        column, v = [], 0
        for _ in range(count):
            v += unzigzag(r.varint())
            column.append(v)
        deltas.append(column)
    cl, ch, kl, kh = r.take(count), r.take(count), r.take(count), r.take(count)
    out, first = [struct.pack("<I", count)], 0
    for i in range(count):
        out.append(PLACE_ROW.pack(b"%05d" % zips[i], states[i], zones[i], codes[i], populations[i], deltas[0][i],
                                  deltas[1][i], cl[i] | ch[i] << 8, kl[i] | kh[i] << 8, first))
        first += codes[i]
    return pad(b"".join(out), size)


# The places' alias table --------------------------------------------------------------------

def alias_table(weights):
    """As scripts/build-data builds it."""
    n, total = len(weights), sum(weights)
    scaled = [w * n for w in weights]
    small = [i for i in range(n) if scaled[i] < total]
    large = [i for i in range(n) if scaled[i] >= total]
    threshold, alias = [0xFFFFFFFF] * n, list(range(n))
    while small and large:
        s = small.pop()
        g = large[-1]
        threshold[s], alias[s] = (scaled[s] << 32) // total, g
        scaled[g] -= total - scaled[s]
        if scaled[g] < total:
            large.pop()
            small.append(g)
    return b"".join(struct.pack("<II", t, a) for t, a in zip(threshold, alias))


# The whole table ----------------------------------------------------------------------------

PACKERS = {
    "namesF": (STRINGS, pack_strings), "namesM": (STRINGS, pack_strings), "surnames": (STRINGS, pack_strings),
    "states": (STRINGS, pack_strings), "statenam": (STRINGS, pack_strings), "cities": (STRINGS, pack_strings),
    "counties": (STRINGS, pack_strings), "zones": (STRINGS, pack_strings), "streets": (STRINGS, pack_strings),
    "suffixes": (STRINGS, pack_strings), "places": (PLACES, pack_places),
}


def sections_of(table):
    count = struct.unpack_from("<I", table, 12)[0]
    for i in range(count):
        name, offset, size = struct.unpack_from("<8sII", table, 16 + 16 * i)
        yield name.rstrip(b"\0").decode(), offset, size


def unpack_section(method, payload, size, table_so_far):
    if method == STRINGS:
        return unpack_strings(payload, size)
    if method == PLACES:
        return unpack_places(payload, size)
    return payload


def pack(table):
    sections = list(sections_of(table))
    header = 16 + 16 * len(sections)
    out = [b"MIMEONPK", struct.pack("<III", 1, len(table), header), table[:header]]
    places = None
    for name, offset, size in sections:
        section = table[offset:offset + size]
        method, payload = RAW, section
        if name in PACKERS:
            try:
                packed = PACKERS[name][1](section)
                if packed is not None and unpack_section(PACKERS[name][0], packed, size, None) == section:
                    method, payload = PACKERS[name][0], packed
            except (ValueError, IndexError, struct.error):
                pass
        if name == "places":
            places = section
        if name == "placealt" and places is not None:
            try:
                # Where the sums stay within what packed_table.cc's 64-bit integers take.
                weights = [row[4] for row in place_rows(places)]
                if sum(weights) < 2**31 and alias_table(weights) == section:
                    method, payload = ALIAS, b""
            except (ValueError, IndexError, struct.error):
                pass
        out += [bytes([method]), varint(len(payload)), payload]
    return b"".join(out)


def unpack(packed):
    """The table again, as dataset/packed_table.cc gives it."""
    r = Reader(packed)
    r.take(8)
    _, size, header = struct.unpack("<III", r.take(12))
    table = bytearray(size)
    table[:header] = r.take(header)
    places = None
    for name, offset, length in sections_of(bytes(table[:header])):
        method = r.take(1)[0]
        payload = r.take(r.varint())
        section = (alias_table([row[4] for row in place_rows(places)]) if method == ALIAS
                   else unpack_section(method, payload, length, table))
        table[offset:offset + length] = section
        if name == "places":
            places = section
    return bytes(table)


def main():
    args = sys.argv[1:]
    compress, zopfli = True, None
    if args[:1] == ["--no-gzip"]:
        compress, args = False, args[1:]
    elif args[:1] == ["--zopfli"] and len(args) > 1:
        zopfli, args = args[1], args[2:]
    if len(args) != 2:
        sys.exit("usage: pack_table.py [--no-gzip | --zopfli ZOPFLI] TABLE OUTPUT")
    table = open(args[0], "rb").read()
    packed = pack(table)
    if unpack(packed) != table:
        sys.exit("pack_table.py: the packed table does not unpack to the table")
    if zopfli:
        # zopfli reads a file, and writes no name and no time into its gzip header.
        with open(args[1] + ".packed", "wb") as file:
            file.write(packed)
        try:
            out = subprocess.run([zopfli, "--i5", "-c", args[1] + ".packed"], stdout=subprocess.PIPE, check=True).stdout
        finally:
            os.remove(args[1] + ".packed")
    else:
        out = gzip.compress(packed, compresslevel=9, mtime=0) if compress else packed
    if compress and gzip.decompress(out) != packed:
        sys.exit("pack_table.py: the gzip file does not unpack to the packed table")
    with open(args[1] + ".tmp", "wb") as file:
        file.write(out)
    os.replace(args[1] + ".tmp", args[1])


if __name__ == "__main__":
    main()
