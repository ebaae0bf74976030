// The npm package beside @faker-js/faker in one Node process: text() against faker's eight fields
// joined into CSV lines, people() against faker's eight fields as objects, each with the card's
// data set and the national one, where people()'s time goes, the package's gzipped size and its
// cold first calls.
// Usage: scripts/npm && (cd bench/peers && npm ci) && node bench/npm.bench.mjs [ROUNDS] [--base DIR]
// --base DIR: another build of the package (its package/ folder, say a copy of main's), timed in
// the same turns, its figures and ratios beside this build's.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const packageDir = path.join(root, 'build-web/npm/package');
const mimeon = await import(pathToFileURL(path.join(packageDir, 'node.js')));
const { faker } = await import(pathToFileURL(path.join(root, 'bench/peers/node_modules/@faker-js/faker/dist/index.js')));
const args = process.argv.slice(2);
const baseAt = args.indexOf('--base');
const baseDir = baseAt >= 0 ? path.resolve(args.splice(baseAt, 2)[1]) : null;
const base = baseDir ? await import(pathToFileURL(path.join(baseDir, 'node.js'))) : null;
const rounds = Number(args[0] ?? 5);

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
// faker-js, and text() and people() of each data set, of this build and of the base's.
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
  'faker-js, eight fields as objects': (n) => {
    faker.seed(1);
    const all = [];
    for (let i = 0; i < n; i++) all.push(fakerPerson());
    return all;
  },
};
const counts = { 'faker-js, eight fields as CSV lines': 50000, 'faker-js, eight fields as objects': 50000 };
const peerOf = { text: 'faker-js, eight fields as CSV lines', people: 'faker-js, eight fields as objects' };
const ours = [];  // [name, call, data, build]
for (const [build, module] of [['', mimeon], ['base ', base]]) {
  if (!module) continue;
  for (const data of ['card', 'us']) {
    for (const call of ['text', 'people']) {
      const name = `${build}mimeon ${call}()${call === 'text' ? ', csv' : ''}, data '${data}'`;
      makers[name] = (n) => module[call]({ count: n, seed: 1, data });
      counts[name] = call === 'text' ? 2000000 : 200000;
      ours.push([name, call, data, build]);
    }
  }
}

// Warm up each, then take turns.
for (const [name, make] of Object.entries(makers)) await make(Math.min(counts[name], 20000));
const rates = Object.fromEntries(Object.keys(makers).map((name) => [name, []]));
for (let round = 0; round < rounds; ++round) {
  for (const [name, make] of Object.entries(makers)) rates[name].push(await rate(counts[name], make));
}
const m = Object.fromEntries(Object.entries(rates).map(([name, list]) => [name, median(list)]));
console.log(`records/s, medians of ${rounds} rounds taken in turns (Node ${process.version}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} at the end)` +
  (base ? `; the base: ${baseDir}` : '') + ':');
for (const [name, value] of Object.entries(m)) console.log(`  ${name.padEnd(44)} ${(value / 1e6).toFixed(3).padStart(8)} M  (${counts[name]} records a round)`);
for (const [name, call, data, build] of ours) {
  const peer = peerOf[call];
  console.log(`  ${`${build}${call}(), data '${data}' / ${peer.slice(10)}:`.padEnd(54)} ${(m[name] / m[peer]).toFixed(1)}x   (goal ${call === 'text' ? 100 : 10}x)`);
}

// Where people()'s time goes for the card's data set: the same records as the module writes
// them (json), decoded to a string, parsed into objects. (The national data set's people are made
// from the module's slots, without JSON.)
{
  const n = 200000;
  const phase = { write: [], decode: [], parse: [], whole: [] };
  const decoder = new TextDecoder();
  for (let round = 0; round < rounds; ++round) {
    let t = performance.now();
    const bytes = await mimeon.bytes({ count: n, seed: 1, format: 'json', data: 'card' });
    phase.write.push(performance.now() - t);
    t = performance.now();
    const text = decoder.decode(bytes);
    phase.decode.push(performance.now() - t);
    t = performance.now();
    JSON.parse(text);
    phase.parse.push(performance.now() - t);
    t = performance.now();
    await mimeon.people({ count: n, seed: 1, data: 'card' });
    phase.whole.push(performance.now() - t);
  }
  console.log(`people() of ${n}, data 'card', ms (medians): whole ${median(phase.whole).toFixed(1)}; apart: the module writes the json ${median(phase.write).toFixed(1)}, ` +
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
// data set, and of the national one (its module and table loaded too); of each build.
for (const [build, dir] of [['', packageDir], ['the base: ', baseDir]]) {
  if (!dir) continue;
  for (const [what, data, goal] of [['one person', 'card', 20], ["one person of data 'us'", 'us', 60]]) {
    const script = `const t = performance.now(); const { people } = await import(${JSON.stringify(pathToFileURL(path.join(dir, 'node.js')).href)});
      await people({ count: 1, seed: 1, data: '${data}' }); console.log(performance.now() - t);`;
    const times = Array.from({ length: 10 }, () => Number(execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' })));
    console.log(`${build}cold first call (import, load and compile, ${what}), 10 fresh processes: median ${median(times).toFixed(1)} ms, ` +
      `min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)} (goal ${goal} ms)`);
  }
}
