// N identity records with Mimeon's eight fields, as CSV on standard output, from @faker-js/faker.
// Usage: node fakerjs.mjs N
import { faker } from "@faker-js/faker";

const count = Number(process.argv[2] ?? 1000);
faker.seed(1);
const lines = ["first_name,last_name,street_address,city,state,zip,phone,birth_date"];
for (let i = 0; i < count; i++) {
  const birth = faker.date.birthdate().toISOString().slice(0, 10);
  lines.push([
    faker.person.firstName(), faker.person.lastName(), faker.location.streetAddress(), faker.location.city(),
    faker.location.state({ abbreviated: true }), faker.location.zipCode(), faker.phone.number(), birth,
  ].join(","));
  if (lines.length >= 10000) {
    process.stdout.write(lines.join("\n") + "\n");
    lines.length = 0;
  }
}
process.stdout.write(lines.length ? lines.join("\n") + "\n" : "");
