# Type stubs of the mimeon package: editors complete the options from these.
import datetime
import os
from typing import IO, Iterator, Literal, Optional, Sequence, SupportsIndex, TypedDict, Union

import pandas

__version__: str

FieldName = Literal[
    "first_name", "last_name", "street_address", "city", "state", "zip", "phone", "birth_date",
    "id", "uuid", "email", "username", "age", "full_name",
    # The national data set's alone (data="us"; sex also from a folder).
    "sex", "county", "latitude", "longitude", "time_zone",
]
FormatName = Literal["csv", "tsv", "ndjson", "json", "card", "sql", "sqlite"]
# An integer (int, a numpy integer, anything with __index__; not a float or a bool) or its text ("1e6").
Count = Union[SupportsIndex, str]
Fields = Union[Sequence[FieldName], str, None]
Shard = Union[str, tuple[SupportsIndex, SupportsIndex], None]
# "card", "us", or the path of a folder of one's own.
Data = Union[Literal["card", "us"], str, bytes, os.PathLike[str], os.PathLike[bytes]]

FIELDS: tuple[str, ...]
US_FIELDS: tuple[str, ...]
DEFAULT_FIELDS: tuple[str, ...]
FORMATS: tuple[str, ...]
DATA: tuple[str, ...]
FILTERS: tuple[str, ...]
States = Union[str, Sequence[str], None]
AsOf = Union[str, datetime.date, None]

class Record(TypedDict, total=False):
    first_name: str
    last_name: str
    street_address: str
    city: str
    state: str
    zip: str
    phone: str
    birth_date: datetime.date
    id: int
    uuid: str
    email: str
    username: str
    age: int
    full_name: str
    sex: str
    county: str
    latitude: float
    longitude: float
    time_zone: str

def people(
    count: Count,
    *,
    seed: Union[SupportsIndex, str, None] = None,
    start: Count = 0,
    fields: Fields = None,
    data: Optional[Data] = None,
    unique: bool = False,
    shard: Shard = None,
    safe_phones: bool = False,
    state: States = None,
    sex: Union[Literal["F", "M"], None] = None,
    min_age: Union[SupportsIndex, None] = None,
    max_age: Union[SupportsIndex, None] = None,
    as_of: AsOf = None,
) -> pandas.DataFrame: ...
def records(
    count: Count,
    *,
    seed: Union[SupportsIndex, str, None] = None,
    start: Count = 0,
    fields: Fields = None,
    data: Optional[Data] = None,
    unique: bool = False,
    shard: Shard = None,
    safe_phones: bool = False,
    state: States = None,
    sex: Union[Literal["F", "M"], None] = None,
    min_age: Union[SupportsIndex, None] = None,
    max_age: Union[SupportsIndex, None] = None,
    as_of: AsOf = None,
) -> Iterator[Record]: ...
def write(
    file: Union[str, bytes, os.PathLike[str], IO[bytes], IO[str]],
    count: Count,
    *,
    format: FormatName = "csv",
    seed: Union[SupportsIndex, str, None] = None,
    start: Count = 0,
    fields: Fields = None,
    data: Optional[Data] = None,
    unique: bool = False,
    shard: Shard = None,
    standalone: bool = False,
    threads: Union[SupportsIndex, None] = None,
    no_header: bool = False,
    crlf: bool = False,
    color: Union[bool, Literal["always", "never", "auto"], None] = None,
    table: Union[str, None] = None,
    replace: bool = False,
    safe_phones: bool = False,
    state: States = None,
    sex: Union[Literal["F", "M"], None] = None,
    min_age: Union[SupportsIndex, None] = None,
    max_age: Union[SupportsIndex, None] = None,
    as_of: AsOf = None,
) -> int: ...
def distinct_records(
    fields: Fields = None,
    *,
    data: Optional[Data] = None,
    safe_phones: bool = False,
    state: States = None,
    sex: Union[Literal["F", "M"], None] = None,
    min_age: Union[SupportsIndex, None] = None,
    max_age: Union[SupportsIndex, None] = None,
    as_of: AsOf = None,
) -> int: ...
