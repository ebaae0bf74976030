"""Records as a Dask DataFrame whose partitions are shards, drawn where they are computed.

>>> import mimeon.dask
>>> df = mimeon.dask.people(10**8, seed=7, npartitions=100)
>>> df.groupby("state").size().compute()          # drawn and counted on the workers
>>> df.to_csv("out/part-*.csv", index=False)      # parts: with one header, `mimeon -n 1e8 -s 7`
>>> mimeon.dask.write("out/part-*.csv", 10**8, seed=7, npartitions=100)   # the same bytes, faster

Partition i is shard i + 1 of npartitions (``--shard I/N``): a pure function of the seed and its
record numbers, so a lost partition is drawn again, the same, on any worker.
"""

import os

import mimeon
from mimeon import _mimeon

__all__ = ["people", "write"]


def _shard(index, count, npartitions, seed, start, fields, data, unique, safe_phones, filters):
    return mimeon.people(count, seed=seed, start=start, fields=fields, data=data, unique=unique,
                         shard=(index, npartitions), safe_phones=safe_phones, **filters)


def _data_for_workers(data):
    """A folder's path as the workers find it (a path relative to the client's folder made whole;
    the folder must be there on every worker); a built-in data set's name as it is."""
    if data is None:
        return None
    data = mimeon._data_text(data)
    return data if data in mimeon.DATA else os.path.abspath(data)


def _partitions(npartitions):
    """npartitions as an int: any integer from 1 (an int, a numpy integer, anything with __index__)."""
    npartitions = mimeon._integer("npartitions", npartitions)
    if npartitions < 1:
        raise ValueError(f"npartitions: {npartitions!r} is not a whole number from 1")
    return npartitions


def _part_paths(path, npartitions, name_function):
    """The parts' paths: `path` with its "*" replaced by name_function(i) for part i. Two parts
    that would be one file (the same name, or two names of one path) are refused before anything
    is written: the second would replace the first."""
    paths, seen = [], {}
    for i in range(npartitions):
        name = name_function(i)
        if not isinstance(name, str):
            raise TypeError(f"name_function=: gave {mimeon._kind(name)} for part {i}, not a str")
        part = path.replace("*", name)
        where = os.path.normpath(os.path.abspath(part))
        if where in seen:
            raise ValueError(f"name_function: parts {seen[where]} and {i} would both be written to {part!r}")
        seen[where] = i
        paths.append(part)
    return paths


def _write_part(path, options):
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    return mimeon.write(path, **options)


def people(count, *, seed, npartitions, fields=None, data=None, start=0, unique=False, safe_phones=False, **filters):
    """A dask.dataframe of `count` records of `seed` in `npartitions` partitions.

    Partition i holds shard i + 1 of npartitions: the records of mimeon.people(count, seed=seed,
    shard=(i + 1, npartitions)), with the same columns and dtypes (a Categorical's categories the
    same in every partition). The divisions are the record numbers where the shards begin. The
    seed must be given: every worker draws from it. data is that of mimeon.people(): "card",
    "us", or a folder, which every worker must find at the same path (a relative path is taken
    from the client's current folder). Options are checked at once, with the messages of
    mimeon.people().
    """
    import dask.dataframe as dd

    if seed is None:
        raise ValueError("mimeon.dask.people needs a seed: every partition is drawn from it")
    npartitions = _partitions(npartitions)
    options = mimeon._options(count, seed, start, fields, data, unique, filters, (1, npartitions), safe_phones=safe_phones,
                              taker=people)
    _mimeon.check(options)
    count = _mimeon.parse_count(dict(options)["count"])
    data = _data_for_workers(data)
    meta = mimeon.people(0, seed=seed, fields=fields, data=data, safe_phones=safe_phones, **filters)
    first = _mimeon.parse_count(dict(options)["start"])
    bounds = [first + count * i // npartitions for i in range(npartitions + 1)]
    # Dask wants divisions that rise; a run with fewer records than partitions has empty ones.
    divisions = tuple(bounds[:-1]) + (bounds[-1] - 1,) if count >= npartitions else None
    return dd.from_map(
        _shard,
        range(1, npartitions + 1),
        args=(count, npartitions, seed, start, fields, data, unique, safe_phones, filters),
        meta=meta,
        divisions=divisions,
        label="mimeon-people",
        enforce_metadata=False,
    )



def write(path, count, *, seed, npartitions, format="csv", fields=None, data=None, start=0, unique=False,
          standalone=False, threads=1, no_header=False, crlf=False, table=None, safe_phones=False, name_function=None,
          compute=True, **filters):
    """Writes the records as `npartitions` files, one task each on the Dask workers; gives their paths.

    Part i is shard i + 1 of npartitions written by mimeon.write(): the parts put together in
    order are the command line's bytes (`mimeon -n COUNT -s SEED --format FORMAT ...`), the
    first with the header; with standalone=True each part is a whole file of its format. This
    is the fast way to CSV parts: the bytes come from the generator's own writer, not from
    pandas' to_csv on people()'s partitions.

    path           a path with one "*", replaced by name_function(i) for part i from 0 (by
                   default i in decimal, zero-padded to the width of the last), its folder made
                   where it is missing; each part is renamed into place when whole, so a part
                   that a lost worker left half-written never shows. A name_function that gives
                   two parts one name raises ValueError before anything is written
    threads        the threads of each part (--threads); Dask runs the parts side by side
    compute        False: the dask.delayed objects of the parts, to compute later

    The other options are those of mimeon.write(), checked at once with its messages; a folder's
    data set as for people().
    """
    import dask

    if seed is None:
        raise ValueError("mimeon.dask.write needs a seed: every part is drawn from it")
    npartitions = _partitions(npartitions)
    path = os.fsdecode(path)
    if path.count("*") != 1:
        raise ValueError(f"path: {path!r} needs one '*', where the number of each part goes")
    if name_function is None:
        width = len(str(npartitions - 1))

        def name_function(i):
            return f"{i:0{width}d}"
    elif not callable(name_function):
        raise TypeError(f"name_function=: expected a function of the part's number, not {mimeon._kind(name_function)}")
    mimeon._flag("compute", compute)
    paths = _part_paths(path, npartitions, name_function)
    checked = mimeon._write_options(count, format, seed, start, fields, data, unique, (1, npartitions), standalone,
                                    threads, no_header, crlf, None, table, False, filters, safe_phones,
                                    taker=write)
    _mimeon.check(checked + [("output", paths[0])])
    options = dict(format=format, seed=seed, start=start, fields=fields, data=_data_for_workers(data), unique=unique,
                   standalone=standalone, threads=threads, no_header=no_header, crlf=crlf, table=table,
                   safe_phones=safe_phones, **filters)
    token = dask.base.tokenize(paths, count, npartitions, options)
    parts = [dask.delayed(_write_part)(part, dict(options, count=count, shard=(i + 1, npartitions)),
                                       dask_key_name=f"mimeon-write-{token}-{i}")
             for i, part in enumerate(paths)]
    if not compute:
        return parts
    dask.compute(*parts)
    return paths
