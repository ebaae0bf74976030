// N people from @faker-js/faker as JSON lines, for bench/realism.py: the sex drawn first and the
// first name of that sex, as faker-js's own person functions go; the place fields and the phone
// each drawn on their own, as its location and phone functions give them. Usage: node fakerjs_people.mjs N
import { faker } from "@faker-js/faker";

const count = Number(process.argv[2] ?? 1000);
faker.seed(1);
const lines = [];
for (let i = 0; i < count; i++) {
  const sex = faker.person.sex();
  lines.push(JSON.stringify({
    first_name: faker.person.firstName(sex), last_name: faker.person.lastName(), sex: sex === "female" ? "F" : "M",
    city: faker.location.city(), state: faker.location.state({ abbreviated: true }), zip: faker.location.zipCode(),
    phone: faker.phone.number({ style: "national" }), birth_date: faker.date.birthdate().toISOString().slice(0, 10),
  }));
  if (lines.length >= 10000) {
    process.stdout.write(lines.join("\n") + "\n");
    lines.length = 0;
  }
}
process.stdout.write(lines.length ? lines.join("\n") + "\n" : "");
