"""N identity records with Mimeon's eight fields, as CSV on standard output, from Python Faker
(the library behind Debian's faker command). Usage: python3 faker_fields.py N"""

import csv
import sys

from faker import Faker

count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
fake = Faker("en_US")
fake.seed(1)
out = csv.writer(sys.stdout, lineterminator="\n")
out.writerow(["first_name", "last_name", "street_address", "city", "state", "zip", "phone", "birth_date"])
for _ in range(count):
    out.writerow([fake.first_name(), fake.last_name(), fake.street_address(), fake.city(), fake.state_abbr(),
                  fake.zipcode(), fake.phone_number(), fake.date_of_birth().isoformat()])
