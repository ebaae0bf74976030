"""A notebook-sized tour of the mimeon module: a DataFrame, a look at it, a file.

    python3 examples/python/people.py        (with mimeon installed, or PYTHONPATH=build/python)
"""

import io

import mimeon

# Ten thousand people of seed 42: the same rows on every machine, every run.
df = mimeon.people(10_000, seed=42)
print(df.head())
print(df.dtypes)

# Table columns are Categoricals: grouping and counting them is cheap.
print(df["state"].value_counts().head())
print(df.groupby(df["birth_date"].dt.year)["first_name"].count().head())

# Only some columns, from record 100,000 on, with no two rows alike.
names = mimeon.people(5, seed=42, start=10**5, fields=["first_name", "last_name", "city"], unique=True)
print(names)

# The national data set (--data us): people drawn as the country's population is, with the
# county, coordinates and time zone of their ZIP code; a folder of CSV files of your own works alike
# (data="examples/people").
us = mimeon.people(10_000, seed=42, data="us", fields=["first_name", "sex", "city", "state", "latitude", "time_zone", "age"])
print(us.head())
print(us.groupby("sex")["age"].mean())
print(us["time_zone"].value_counts().head(3))

# Streamed: one dict at a time, in constant memory.
for person in mimeon.records(3, seed=42):
    print(person["first_name"], person["last_name"], person["birth_date"].isoformat())

# The command line's bytes: mimeon --count 1000 --seed 42 --format json
buffer = io.BytesIO()
mimeon.write(buffer, 1000, seed=42, format="json")
print(len(buffer.getvalue()), "bytes of JSON")
mimeon.write("people.csv", 100_000, seed=42)  # replaced whole at the end

# Options are checked as the command line checks them.
try:
    mimeon.write(buffer, 10, format="json", crlf=True)
except ValueError as error:
    print("refused:", error)
