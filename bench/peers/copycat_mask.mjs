// What users of @snaplet/copycat write to mask a dump: each COPY row's first name, last name,
// email and phone replaced by copycat's functions of the real value, keyed with setHashKey.
// Usage: node copycat_mask.mjs COLUMNS < dump > masked   (COLUMNS: the four columns' places, 0-based,
// "1,2,3,4"); node copycat_mask.mjs --collisions N: how many of N distinct emails share a fake email, or a fake user name.
import { copycat } from "@snaplet/copycat";
import { createInterface } from "node:readline";

copycat.setHashKey(copycat.generateHashKey("a benchmark key of 32 bytes or so"));

if (process.argv[2] === "--collisions") {
  const n = Number(process.argv[3] ?? 1000000);
  const count = (fakeOf) => {
    const seen = new Set();
    let collisions = 0;
    for (let i = 0; i < n; i++) {
      const fake = fakeOf(`user${i}@corp${i % 97}.example`);
      if (seen.has(fake)) collisions++;
      else seen.add(fake);
    }
    return collisions;
  };
  console.log(JSON.stringify({ values: n, email: count((v) => copycat.email(v)), username: count((v) => copycat.username(v)) }));
} else {
  const [first, last, email, phone] = process.argv[2].split(",").map(Number);
  const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
  let inCopy = false;
  let out = [];
  for await (const line of lines) {
    if (inCopy && line !== "\\.") {
      const f = line.split("\t");
      f[first] = copycat.firstName(f[email]);
      f[last] = copycat.lastName(f[email]);
      f[email] = copycat.email(f[email]);
      f[phone] = copycat.phoneNumber(f[phone]);
      out.push(f.join("\t"));
    } else {
      inCopy = line.startsWith("COPY ") && line.endsWith(" FROM stdin;");
      out.push(line);
    }
    if (out.length >= 10000) {
      process.stdout.write(out.join("\n") + "\n");
      out = [];
    }
  }
  process.stdout.write(out.length ? out.join("\n") + "\n" : "");
}
