# Type stubs of mimeon.dask.
from typing import Any, Literal, Union

import dask.dataframe

from mimeon import Count, Fields

def people(
    count: Count,
    *,
    seed: Union[int, str],
    npartitions: int,
    fields: Fields = None,
    data: Literal["card"] = "card",
    start: Count = 0,
    unique: bool = False,
    **filters: Any,
) -> dask.dataframe.DataFrame: ...
