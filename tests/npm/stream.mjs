// Streams N records of seed 1 (argument 1) and prints how many came, the last, and the process's
// peak resident memory in bytes.
import { records } from 'mimeon';

const count = BigInt(process.argv[2]);
let n = 0n;
let last = null;
for await (const person of records({ count, seed: 1, fields: ['id', 'first_name', 'birth_date'] })) {
  n += 1n;
  last = person;
}
process.stdout.write(`${JSON.stringify({ n: String(n), last, maxRss: process.resourceUsage().maxRSS * 1024 })}\n`);
