"""Records as a Dask DataFrame whose partitions are shards, drawn where they are computed.

>>> import mimeon.dask
>>> df = mimeon.dask.people(10**8, seed=7, npartitions=100)
>>> df.groupby("state").size().compute()          # drawn and counted on the workers
>>> df.to_csv("out/part-*.csv", index=False)      # parts: with one header, `mimeon -n 1e8 -s 7`

Partition i is shard i + 1 of npartitions (``--shard I/N``): a pure function of the seed and its
record numbers, so a lost partition is drawn again, the same, on any worker.
"""

import mimeon
from mimeon import _mimeon

__all__ = ["people"]


def _shard(index, count, npartitions, seed, start, fields, unique, filters):
    return mimeon.people(count, seed=seed, start=start, fields=fields, unique=unique, shard=(index, npartitions),
                         **filters)


def people(count, *, seed, npartitions, fields=None, data="card", start=0, unique=False, **filters):
    """A dask.dataframe of `count` records of `seed` in `npartitions` partitions.

    Partition i holds shard i + 1 of npartitions: the records of mimeon.people(count, seed=seed,
    shard=(i + 1, npartitions)), with the same columns and dtypes. The divisions are the record
    numbers where the shards begin. The seed must be given: every worker draws from it.
    Options are checked at once, with the messages of mimeon.people().
    """
    import dask.dataframe as dd

    if seed is None:
        raise ValueError("mimeon.dask.people needs a seed: every partition is drawn from it")
    if isinstance(npartitions, bool) or not isinstance(npartitions, int) or npartitions < 1:
        raise ValueError(f"npartitions: {npartitions!r} is not a whole number from 1")
    options = mimeon._options(count, seed, start, fields, data, unique, filters, (1, npartitions))
    _mimeon.check(options)
    count = _mimeon.parse_count(dict(options)["count"])
    meta = mimeon.people(0, seed=seed, fields=fields, **filters)
    first = _mimeon.parse_count(dict(options)["start"])
    bounds = [first + count * i // npartitions for i in range(npartitions + 1)]
    # Dask wants divisions that rise; a run with fewer records than partitions has empty ones.
    divisions = tuple(bounds[:-1]) + (bounds[-1] - 1,) if count >= npartitions else None
    return dd.from_map(
        _shard,
        range(1, npartitions + 1),
        args=(count, npartitions, seed, start, fields, unique, filters),
        meta=meta,
        divisions=divisions,
        label="mimeon-people",
        enforce_metadata=False,
    )

