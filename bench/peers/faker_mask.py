"""What users of Python Faker write to mask a dump consistently: Faker seeded per value (a keyed
BLAKE2b of the real value as the seed), then the fake drawn. Each COPY row's first name, last name
and email come from the email's seed, the phone from the phone's. Usage:
python3 faker_mask.py COLUMNS < dump > masked   (COLUMNS: "1,2,3,4", 0-based)"""

import hashlib
import sys

from faker import Faker

KEY = b"a benchmark key of 32 bytes or so"
fake = Faker("en_US")


def seeded(value):
    fake.seed_instance(int.from_bytes(hashlib.blake2b(value.encode(), key=KEY, digest_size=8).digest(), "little"))
    return fake


first, last, email, phone = (int(c) for c in sys.argv[1].split(","))
in_copy = False
out = sys.stdout
for line in sys.stdin:
    if in_copy and line != "\\.\n":
        f = line.rstrip("\n").split("\t")
        person = seeded(f[email])
        f[first], f[last], f[email] = person.first_name(), person.last_name(), person.email()
        f[phone] = seeded(f[phone]).phone_number()
        out.write("\t".join(f) + "\n")
    else:
        in_copy = line.startswith("COPY ") and line.endswith(" FROM stdin;\n")
        out.write(line)
