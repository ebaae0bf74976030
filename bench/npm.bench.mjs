// The npm package beside @faker-js/faker in one Node process: text() against faker's eight fields
// joined into CSV lines, people() against faker's eight fields as objects, each with the card's
// data set and the national one, where people()'s time goes, the package's gzipped size and its
// cold first calls.
// Usage: scripts/npm && (cd bench/peers && npm ci) && node bench/npm.bench.mjs [ROUNDS]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const packageDir = path.join(root, 'build-web/npm/package');
const mimeon = await import(pathToFileURL(path.join(packageDir, 'node.js')));
const { faker } = await import(pathToFileURL(path.join(root, 'bench/peers/node_modules/@faker-js/faker/dist/index.js')));
const rounds = Number(process.argv[2] ?? 5);

const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];
async function rate(count, make) {
  const start = performance.now();
  await make(count);
  return count / ((performance.now() - start) / 1000);
}

function fakerPerson() {
  return {
    first_name: faker.person.firstName(), last_name: faker.person.lastName(),
    street_address: faker.location.streetAddress(), city: faker.location.city(),
    state: faker.location.state({ abbreviated: true }), zip: faker.location.zipCode(),
    phone: faker.phone.number(), birth_date: faker.date.birthdate().toISOString().slice(0, 10),
  };
}
const makers = {
  'faker-js, eight fields as CSV lines': (n) => {
    faker.seed(1);
    const lines = ['first_name,last_name,street_address,city,state,zip,phone,birth_date'];
    for (let i = 0; i < n; i++) {
      const p = fakerPerson();
      lines.push([p.first_name, p.last_name, p.street_address, p.city, p.state, p.zip, p.phone, p.birth_date].join(','));
    }
    return lines.join('\n');
  },
  'mimeon text(), csv': (n) => mimeon.text({ count: n, seed: 1 }),
  'faker-js, eight fields as objects': (n) => {
    faker.seed(1);
    const all = [];
    for (let i = 0; i < n; i++) all.push(fakerPerson());
    return all;
  },
  'mimeon people()': (n) => mimeon.people({ count: n, seed: 1 }),
  "mimeon text(), csv, data 'us'": (n) => mimeon.text({ count: n, seed: 1, data: 'us' }),
  "mimeon people(), data 'us'": (n) => mimeon.people({ count: n, seed: 1, data: 'us' }),
};
const counts = { 'faker-js, eight fields as CSV lines': 50000, 'mimeon text(), csv': 2000000,
  'faker-js, eight fields as objects': 50000, 'mimeon people()': 200000,
  "mimeon text(), csv, data 'us'": 2000000, "mimeon people(), data 'us'": 200000 };

// Warm up each, then take turns.
for (const [name, make] of Object.entries(makers)) await make(Math.min(counts[name], 20000));
const rates = Object.fromEntries(Object.keys(makers).map((name) => [name, []]));
for (let round = 0; round < rounds; ++round) {
  for (const [name, make] of Object.entries(makers)) rates[name].push(await rate(counts[name], make));
}
const m = Object.fromEntries(Object.entries(rates).map(([name, list]) => [name, median(list)]));
console.log(`records/s, medians of ${rounds} rounds taken in turns (Node ${process.version}):`);
for (const [name, value] of Object.entries(m)) console.log(`  ${name.padEnd(38)} ${(value / 1e6).toFixed(3).padStart(8)} M  (${counts[name]} records a round)`);
console.log(`  text() / faker-js CSV lines:  ${(m['mimeon text(), csv'] / m['faker-js, eight fields as CSV lines']).toFixed(1)}x   (goal 100x)`);
console.log(`  people() / faker-js objects:  ${(m['mimeon people()'] / m['faker-js, eight fields as objects']).toFixed(1)}x   (goal 10x)`);
console.log(`  text(), data 'us' / faker-js CSV lines:  ${(m["mimeon text(), csv, data 'us'"] / m['faker-js, eight fields as CSV lines']).toFixed(1)}x   (goal 100x)`);
console.log(`  people(), data 'us' / faker-js objects:  ${(m["mimeon people(), data 'us'"] / m['faker-js, eight fields as objects']).toFixed(1)}x   (goal 10x)`);

// Where people()'s time goes: the same records as the module writes them (json), decoded to a
// string, parsed into objects.
{
  const n = 200000;
  const phase = { write: [], decode: [], parse: [], whole: [] };
  const decoder = new TextDecoder();
  for (let round = 0; round < rounds; ++round) {
    let t = performance.now();
    const bytes = await mimeon.bytes({ count: n, seed: 1, format: 'json' });
    phase.write.push(performance.now() - t);
    t = performance.now();
    const text = decoder.decode(bytes);
    phase.decode.push(performance.now() - t);
    t = performance.now();
    JSON.parse(text);
    phase.parse.push(performance.now() - t);
    t = performance.now();
    await mimeon.people({ count: n, seed: 1 });
    phase.whole.push(performance.now() - t);
  }
  console.log(`people() of ${n}, ms (medians): whole ${median(phase.whole).toFixed(1)}; apart: the module writes the json ${median(phase.write).toFixed(1)}, ` +
    `TextDecoder ${median(phase.decode).toFixed(1)}, JSON.parse into objects ${median(phase.parse).toFixed(1)}`);
}

// The package's size: the tarball (gzipped as npm ships it) and each file gzipped at level 9;
// what a page downloads for the card's calls and, the first time, for the national data set's.
{
  const tarball = fs.readdirSync(path.join(root, 'build-npm')).find((name) => /^mimeon-.*\.tgz$/.test(name));
  if (tarball) console.log(`package: ${tarball} ${fs.statSync(path.join(root, 'build-npm', tarball)).size} bytes`);
  const size = (name) => fs.statSync(path.join(packageDir, name)).size;
  const gzipped = (name) => zlib.gzipSync(fs.readFileSync(path.join(packageDir, name)), { level: 9 }).length;
  const shipped = ['mimeon.wasm', 'api.js', 'node.js', 'index.js'];
  const gz = shipped.map((name) => [name, gzipped(name)]);
  console.log(`gzipped at level 9: ${gz.map(([name, bytes]) => `${name} ${bytes}`).join(', ')}; total ${gz.reduce((a, [, s]) => a + s, 0)} (goal at most 60 KB)`);
  console.log(`the national data set, the first time: mimeon-us.wasm ${gzipped('mimeon-us.wasm')} gzipped (${size('mimeon-us.wasm')} bytes), ` +
    `mimeon-us.data ${size('mimeon-us.data')} bytes (packed and gzipped already); ${gzipped('mimeon-us.wasm') + size('mimeon-us.data')} in all`);
}

// Cold first calls: a fresh Node process, from the import to the first person, of the card's
// data set, and of the national one (its module and table loaded too).
for (const [what, data, goal] of [['one person', 'card', 20], ["one person of data 'us'", 'us', 60]]) {
  const script = `const t = performance.now(); const { people } = await import(${JSON.stringify(pathToFileURL(path.join(packageDir, 'node.js')).href)});
    await people({ count: 1, seed: 1, data: '${data}' }); console.log(performance.now() - t);`;
  const times = Array.from({ length: 10 }, () => Number(execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' })));
  console.log(`cold first call (import, load and compile, ${what}), 10 fresh processes: median ${median(times).toFixed(1)} ms, ` +
    `min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)} (goal ${goal} ms)`);
}
