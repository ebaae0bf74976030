# Type stubs of mimeon.dask.
from typing import Literal, Union

import dask.dataframe

from mimeon import AsOf, Count, Fields, States

def people(
    count: Count,
    *,
    seed: Union[int, str],
    npartitions: int,
    fields: Fields = None,
    data: Literal["card"] = "card",
    start: Count = 0,
    unique: bool = False,
    state: States = None,
    sex: Union[Literal["F", "M"], None] = None,
    min_age: Union[int, None] = None,
    max_age: Union[int, None] = None,
    as_of: AsOf = None,
) -> dask.dataframe.DataFrame: ...
