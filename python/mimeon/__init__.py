"""Plausible made-up personal details, fast and reproducible.

Record k of seed S is a function of S and k alone: the same seed gives the same records on every
machine, from every release of the same major version, and from the ``mimeon`` command line.

>>> import mimeon
>>> df = mimeon.people(1000, seed=7)                    # a pandas DataFrame
>>> for row in mimeon.records(3, seed=7): ...           # dicts, streamed
>>> mimeon.write("people.csv", 10**6, seed=7)           # the command line's bytes

The options are those of the command line (``mimeon --help``), written as keywords:
``--no-header`` is ``no_header=True``, ``--shard 2/4`` is ``shard="2/4"`` or ``shard=(2, 4)``,
``--data us`` is ``data="us"`` (the national data set, also the default: ``data=None``),
``--data card`` is ``data="card"`` (the card's tables, 1.0's default and its bytes) and
``--data DIR`` a folder's path.
They are checked by the same code: a bad one raises ValueError with the command line's message
in these keywords ("crlf=True does not apply to format='json'"),
and a value of the wrong type TypeError naming its keyword (counts, seeds and starts are integers,
never floats; flags are True or False).

Records are drawn with the GIL released, and Ctrl-C stops a long call with KeyboardInterrupt (a
folder's data set being read too).
The module installs no signal handler.
"""

import io
import operator
import os

from . import _mimeon

__all__ = ["people", "records", "write", "distinct_records", "FIELDS", "US_FIELDS", "DEFAULT_FIELDS", "FORMATS", "DATA",
           "FILTERS"]
__version__ = "2.0"

#: Every field a record of the card's data (data="card") can show, in table order.
FIELDS = tuple(_mimeon.field_names())
#: Every field of the national data set (data="us"): FIELDS, then those the card's tables do not
#: record. A folder's data set records FIELDS and sex.
US_FIELDS = tuple(_mimeon.field_names(True))
#: The columns written when ``fields`` is not given, in this order.
DEFAULT_FIELDS = tuple(_mimeon.default_fields())
#: The formats of write().
FORMATS = tuple(_mimeon.format_names())
#: The data sets built in; data= also takes the path of a folder of one's own (--data DIR).
DATA = ("card", "us")
#: The filters, keywords of people(), records(), write() and mimeon.dask.people().
FILTERS = ("state", "sex", "min_age", "max_age", "as_of")


def _is_bool(value):
    """Whether the value is a bool: Python's, or numpy's (which is no int)."""
    kind = type(value)
    return isinstance(value, bool) or (kind.__module__ == "numpy" and kind.__name__ in ("bool_", "bool"))


def _kind(value):
    """What the value is, for a message: its type, and the value itself when it is short."""
    name = type(value).__name__
    short = isinstance(value, (bool, float, int)) or _is_bool(value) or (isinstance(value, str) and len(value) <= 20)
    return f"{name} {value!r}" if short else name


def _filter(name, value):
    """A filter as the command line's option: state=["CA", "NY"] is --state CA,NY."""
    option = name.replace("_", "-")
    if name == "state":
        value = _states(value)
    elif name == "sex":
        if not isinstance(value, str):
            raise TypeError(f"sex=: expected 'F' or 'M', not {_kind(value)}")
    elif name == "as_of":
        if hasattr(value, "isoformat") and not isinstance(value, str):
            value = value.isoformat()
        if not isinstance(value, str):
            raise TypeError(f"as_of=: expected a date or its text YYYY-MM-DD, not {_kind(value)}")
    else:
        value = _whole(name, value)
    return option, value


def _states(value):
    """--state's text: one state's code, or a list (any iterable) of codes, each a str."""
    if isinstance(value, str):
        return value
    if isinstance(value, (bytes, dict)) or not hasattr(value, "__iter__"):
        raise TypeError(f"state=: expected a state's code or a list of them, not {_kind(value)}")
    codes = list(value)
    for code in codes:
        if not isinstance(code, str):
            raise TypeError(f"state=: expected states' codes (str), not {_kind(code)}")
    return ",".join(codes)


def _integer(keyword, value, text=""):
    """An integer given to `keyword`: an int, a numpy integer, anything with __index__. A float is
    refused, even one that is whole (2.0), and so is a bool: neither is a count."""
    if not _is_bool(value) and not isinstance(value, float):
        try:
            return operator.index(value)
        except TypeError:
            pass
    raise TypeError(f"{keyword}=: expected an integer{text}, not {_kind(value)}")


def _whole(keyword, value):
    """The command-line text of a whole number given to `keyword`: an integer as _integer() takes
    it, or the command line's text of one ("1e6", "0x10")."""
    if isinstance(value, str):
        return value
    return str(_integer(keyword, value, " or its text"))


def _flag(keyword, value):
    """A flag's value: True or False only (a bool, Python's or numpy's), never a text or a number."""
    if not _is_bool(value):
        raise TypeError(f"{keyword}=: expected True or False, not {_kind(value)}")
    return bool(value)


def _word(keyword, value):
    """An option's text that is a name (format=, table=)."""
    if not isinstance(value, str):
        raise TypeError(f"{keyword}=: expected a str, not {_kind(value)}")
    return value


def _field_list(fields):
    if isinstance(fields, str):
        return fields
    try:
        names = list(fields)
    except TypeError:
        raise TypeError(f"fields=: expected a list of field names, not {_kind(fields)}") from None
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"fields=: expected field names (str), not {_kind(name)}")
    return ",".join(names)


def _shard_text(shard):
    if isinstance(shard, tuple) and len(shard) == 2:
        return f"{_whole('shard', shard[0])}/{_whole('shard', shard[1])}"
    if isinstance(shard, str):
        return shard
    raise TypeError(f"shard=: expected 'I/N' or (I, N), not {_kind(shard)}")


def _data_text(data):
    """--data's text: a data set's name or a folder's path (str, bytes or os.PathLike)."""
    if isinstance(data, os.PathLike):
        data = os.fspath(data)
    if isinstance(data, bytes):
        data = os.fsdecode(data)
    if not isinstance(data, str):
        raise TypeError(f"data=: expected 'card', 'us' or a folder's path, not {_kind(data)}")
    return data


def _system_seed():
    return int.from_bytes(os.urandom(8), "little")


def _no_such_keyword(name, taker):
    """The message for a keyword that is neither an option of `taker` nor a filter: the keywords it takes."""
    import inspect

    taken = [p.name for p in inspect.signature(taker).parameters.values()
             if p.kind is p.KEYWORD_ONLY or (p.kind is p.POSITIONAL_OR_KEYWORD and p.name not in ("file", "path"))]
    where = f"{taker.__module__}.{taker.__name__}()"
    told = f"{name}=: no such keyword of {where}; it takes {', '.join(k + '=' for k in taken)}"
    told += f" and the filters {', '.join(k + '=' for k in FILTERS)}"
    if taker is not write and name in inspect.signature(write).parameters:
        told += f" ({name}= is mimeon.write()'s)"
    return told


def _options(count, seed, start, fields, data, unique, filters, shard=None, extra=(), safe_phones=False, taker=None):
    """The options as the library's (name, text) pairs: checked there, in this order. `taker` is
    the function they were given to, named in the message for a keyword it does not take."""
    options = [("count", _whole("count", count))]
    if data is not None:  # None: the library's default, the national data set (the card's for format="card")
        options.append(("data", _data_text(data)))
    for name, value in filters.items():
        if name not in FILTERS:
            raise ValueError(_no_such_keyword(name, taker or people))
        if value is not None:  # as the stubs' defaults say: no filter
            options.append(_filter(name, value))
    options.append(("seed", _whole("seed", _system_seed() if seed is None else seed)))
    if start is not None:
        options.append(("start", _whole("start", start)))
    if fields is not None:
        options.append(("fields", _field_list(fields)))
    if shard is not None:
        options.append(("shard", _shard_text(shard)))
    if _flag("unique", unique):
        options.append(("unique", None))
    if _flag("safe_phones", safe_phones):
        options.append(("safe-phones", None))
    options.extend(extra)
    return options


# The dtypes of categories that stay the same for the life of the process (the national data
# set's: 151,671 surnames are checked once, not in every call), by the name the module gives them.
_dtypes = {}


def _categorical(codes, categories, key):
    import pandas as pd

    dtype = _dtypes.get(key) if key is not None else None
    if dtype is None:
        dtype = pd.CategoricalDtype(categories)
        if key is not None:
            _dtypes[key] = dtype
    return pd.Categorical.from_codes(codes, dtype=dtype)


def _frame(columns, first, last):
    import pandas as pd

    data = {}
    for name, kind, values, categories, key in columns:
        if kind == "category":
            data[name] = _categorical(values, categories, key)
        elif kind == "date":
            data[name] = values.view("datetime64[ns]")
        else:
            data[name] = values
    index = pd.RangeIndex(first, last, name="record")
    if not data:
        return pd.DataFrame(index=index)
    return pd.DataFrame(data, index=index, copy=False)


def people(count, *, seed=None, start=0, fields=None, data=None, unique=False, shard=None, safe_phones=False,
           **filters):
    """Records as a pandas DataFrame, one row per record, one column per field.

    count   how many records (0 to 2**64 - 1): an integer (int, a numpy integer, anything with
            __index__) or the command line's text of one ("1e6", as --count takes it); not a
            float, even 1e6, nor a bool
    seed    the seed (0 to 2**64 - 1); None draws one from the operating system
    start   the first record number (--start): rows are records start to start + count - 1
    fields  the columns, in order: a list of names from mimeon.FIELDS (mimeon.US_FIELDS with
            data="us"), or one comma-separated text; None gives mimeon.DEFAULT_FIELDS
    data    the data set (--data): None or "us", the national data set (the default since 2.0;
            format="card" alone draws from the card's), "card" (the card's tables: 1.0's default
            and its bytes), or the path of a folder of one's own (str or os.PathLike), read and
            checked as by the command line
    unique  no two rows alike in every chosen field (--unique); a data set's id (from 1), uuid,
            email and username are each distinct in every run without it
    shard   only the I-th of N equal slices of the records: "I/N" or (I, N) (--shard)
    safe_phones  with data="us" or a folder: phones 555-0100 to 555-0199 only (--safe-phones)

    The index is the record number (named "record"). Columns whose value is a text of one of the
    data set's tables (first_name, last_name, city, state, zip; with data="us" also sex, county
    and time_zone, with a folder sex) are pandas Categoricals whose categories are that table's texts,
    each once, the same in every call; zip stays text, leading zeros kept. birth_date is
    datetime64[ns]. id and age are int64 (an id past 2**63 - 1 raises ValueError), latitude and longitude float64 degrees (to_csv with
    float_format="%.4f" writes them as the command line does); the other free-text columns are
    str (object). Filters narrow the draw as the command line's options do: state="CA" or
    ["CA", "NY"] (--state), sex ("F" or "M", with data="us" or a folder), min_age, max_age,
    as_of ("YYYY-MM-DD", "today" or a datetime.date). Options the command line refuses raise
    ValueError with its message, in keywords; a keyword that is no option or filter raises
    ValueError naming the keywords the function takes. A
    value of the wrong type raises TypeError naming its keyword ("count=: expected an integer or
    its text, not float 2.0"): seed, start, min_age and max_age take integers as count does, the
    flags (unique, safe_phones) True or False only, state a str or a list of them. A frame
    larger than the memory available (about 100 to 500 bytes a row: see the README) raises
    MemoryError before any row is drawn; records() and write() take any count.
    """
    options = _options(count, seed, start, fields, data, unique, filters, shard, safe_phones=safe_phones, taker=people)
    columns, first, last = _mimeon.columns(options)
    return _frame(columns, first, last)


def records(count, *, seed=None, start=0, fields=None, data=None, unique=False, shard=None, safe_phones=False,
            **filters):
    """The records of people() one dict at a time, streamed in constant memory.

    The keys are the field names; birth_date is a datetime.date, id and age are int, latitude
    and longitude float, every other value a str. Takes the options and filters of people(),
    checked before the first record.
    """
    return _mimeon.Records(_options(count, seed, start, fields, data, unique, filters, shard, safe_phones=safe_phones,
                                    taker=records))


def write(file, count, *, format="csv", seed=None, start=0, fields=None, data=None, unique=False, shard=None,
          standalone=False, threads=None, no_header=False, crlf=False, color=None, table=None, replace=False,
          safe_phones=False, **filters):
    """Writes records in a format, the same bytes as the command line; gives how many records.

    file    a path (str or os.PathLike): written to a temporary file beside it and renamed into
            place at the end, so the old file stays whole if the call fails or is interrupted;
            or a binary file object (open(..., "wb"), io.BytesIO, sys.stdout.buffer), whose
            write() is called block by block; a text file is written through its buffer
    format  one of mimeon.FORMATS ("sqlite" needs a path)

    The other keywords are the command line's options: seed, start, fields, data, unique, shard
    and safe_phones as for people(); standalone (--standalone), threads (--threads; None: one per core),
    no_header, crlf, color (True, False, or "always"/"never"), table and replace (sql and sqlite).
    Options that do not go with the format raise ValueError with the command line's message.
    """
    options = _write_options(count, format, seed, start, fields, data, unique, shard, standalone, threads, no_header,
                             crlf, color, table, replace, filters, safe_phones, taker=write)
    if isinstance(file, (str, bytes, os.PathLike)):
        path = os.fsdecode(file)
        return _mimeon.write(_mimeon.bind(options + [("output", path)]), path, None)
    if not hasattr(file, "write"):
        raise TypeError(f"write(): expected a path or a binary file, not {type(file).__name__}")
    bound = _mimeon.bind(options)
    if isinstance(file, io.TextIOBase):
        if not hasattr(file, "buffer"):
            raise TypeError("write(): a text file without a binary buffer; open the file with 'wb'")
        file.flush()
        file = file.buffer
    return _mimeon.write(bound, None, file)


def _write_options(count, format, seed, start, fields, data, unique, shard, standalone, threads, no_header, crlf, color,
                   table, replace, filters, safe_phones=False, taker=None):
    """The options of write() as the library's (name, text) pairs."""
    extra = [("format", _word("format", format))]
    if _flag("standalone", standalone):
        extra.append(("standalone", None))
    if threads is not None:
        extra.append(("threads", _whole("threads", threads)))
    if _flag("no_header", no_header):
        extra.append(("no-header", None))
    if _flag("crlf", crlf):
        extra.append(("crlf", None))
    if color is not None:
        if not isinstance(color, str) and not _is_bool(color):
            raise TypeError(f"color=: expected True, False or 'always', 'never', 'auto', not {_kind(color)}")
        extra.append(("color", ("always" if color else "never") if _is_bool(color) else color))
    if table is not None:
        extra.append(("table", _word("table", table)))
    if _flag("replace", replace):
        extra.append(("replace", None))
    return _options(count, seed, start, fields, data, unique, filters, shard, extra, safe_phones, taker or write)


def distinct_records(fields=None, *, data=None, safe_phones=False, **filters):
    """How many distinct records the fields allow (--stats): the most unique=True can give.

    Takes data, safe_phones and the filters of people(); the whole count, as the command line
    prints it (a national data set's may be past the 2**126 records a unique run can walk).
    """
    options = _options(0, 0, None, fields, data, False, filters, safe_phones=safe_phones, taker=distinct_records)
    return _mimeon.distinct_records(options)
