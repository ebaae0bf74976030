# Type stubs of mimeon.dask.
import os
from typing import Any, Callable, Literal, Optional, SupportsIndex, Union

import dask.dataframe

from mimeon import AsOf, Count, Data, Fields, FormatName, States

def people(
    count: Count,
    *,
    seed: Union[SupportsIndex, str],
    npartitions: SupportsIndex,
    fields: Fields = None,
    data: Optional[Data] = None,
    start: Count = 0,
    unique: bool = False,
    safe_phones: bool = False,
    state: States = None,
    sex: Union[Literal["F", "M"], None] = None,
    min_age: Union[SupportsIndex, None] = None,
    max_age: Union[SupportsIndex, None] = None,
    as_of: AsOf = None,
) -> dask.dataframe.DataFrame: ...
def write(
    path: Union[str, os.PathLike[str]],
    count: Count,
    *,
    seed: Union[SupportsIndex, str],
    npartitions: SupportsIndex,
    format: FormatName = "csv",
    fields: Fields = None,
    data: Optional[Data] = None,
    start: Count = 0,
    unique: bool = False,
    standalone: bool = False,
    threads: Union[SupportsIndex, None] = 1,
    no_header: bool = False,
    crlf: bool = False,
    table: Union[str, None] = None,
    safe_phones: bool = False,
    name_function: Union[Callable[[int], str], None] = None,
    compute: bool = True,
    state: States = None,
    sex: Union[Literal["F", "M"], None] = None,
    min_age: Union[SupportsIndex, None] = None,
    max_age: Union[SupportsIndex, None] = None,
    as_of: AsOf = None,
) -> Any: ...
