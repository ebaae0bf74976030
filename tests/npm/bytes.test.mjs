// Every format of the installed package, byte for byte the mimeon program's for the same options.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bytes, formats, text } from 'mimeon';
import { commandLine, commandLineRun } from './commandline.mjs';

const every = 'first_name,last_name,street_address,city,state,zip,phone,birth_date,id,uuid,email,username,age';
// Options each format is made with, beside those of its own.
const common = [
  { count: 1000, seed: 1 },
  { count: 0, seed: 1 },
  { count: 1, seed: '18446744073709551615', start: '18446744073709551615' },
  { count: '5e3', seed: 7n, start: 123456789 },
  { count: 2000, seed: 3, unique: true },
  { count: 500, seed: 9, state: ['CA', 'ny'], minAge: 30, maxAge: 40, asOf: '2030-06-30' },
];
const own = {
  // asOf 'today': the module's clock against the program's (the same day but across midnight UTC).
  csv: [{ noHeader: true }, { crlf: true }, { fields: every }, { fields: ['age', 'id', 'zip'] }, { fields: ['state'], unique: true, count: 34 },
    { fields: ['birth_date', 'age'], asOf: 'today', minAge: 41 }],
  tsv: [{ noHeader: true, crlf: true }, { fields: every }],
  ndjson: [{ fields: every }],
  json: [{ fields: every }],
  card: [{ color: true }, { color: false }],
  sql: [{ table: 'users' }, { fields: every, table: 'x' }],
};

test('every format the package makes is the program\'s', async () => {
  const names = (await formats()).map((f) => f.name);
  assert.deepEqual(names.toSorted(), Object.keys(own).toSorted(), 'a table of cases for each format');
});

for (const [format, cases] of Object.entries(own)) {
  test(`${format}: the same bytes as the program's`, async () => {
    for (const base of common) {
      for (const extra of [{}, ...cases]) {
        const options = { format, ...base, ...extra };
        const what = JSON.stringify(options, (_, v) => (typeof v === 'bigint' ? `${v}n` : v));
        const run = commandLineRun(options);
        if (run.refused) {
          // Such as more unique records than the fields allow: refused alike.
          await assert.rejects(bytes(options), { name: 'RangeError', message: run.refused }, what);
          continue;
        }
        const want = run.bytes;
        const got = await bytes(options);
        assert.ok(Buffer.from(got).equals(want), `${what}: ${got.length} bytes, the program's ${want.length}`);
        assert.equal(await text(options), want.toString('utf8'), `${what}: text() is the same`);
      }
    }
  });
}

test('csv is the default format, and a long run crosses many blocks unchanged', async () => {
  const options = { count: 300000, seed: 11, start: 2n ** 40n };
  const want = commandLine(options);
  assert.ok(Buffer.from(await bytes(options)).equals(want));
  assert.ok(Buffer.from(await bytes({ ...options, format: 'csv' })).equals(want));
});

// The national data set, from the table beside the module: every format it takes, byte for byte.
const nationalEvery = `${every},sex,county,latitude,longitude,time_zone`;
const national = [
  { count: 2000, seed: 1 },
  { count: 500, seed: '18446744073709551615', start: 2n ** 40n, fields: nationalEvery },
  { count: 1000, seed: 5, sex: 'F', minAge: 20, maxAge: 29, state: ['TX', 'wy'], fields: nationalEvery },
  { count: 300, seed: 9, unique: true, fields: 'first_name,last_name,county' },
  { count: 100, seed: 3, asOf: '2040-02-29', fields: 'birth_date,age,time_zone' },
  { count: 2, seed: 4, state: 'ZZ' },
  // Texts that are not ASCII (Doña Ana county): text() decodes them as UTF-8, ASCII otherwise.
  { count: 3000, seed: 6, state: 'NM', fields: 'city,county,full_name' },
];
test('the national data set: the same bytes as the program\'s', async () => {
  for (const format of ['csv', 'tsv', 'ndjson', 'json', 'sql']) {
    for (const base of national) {
      const options = { format, data: 'us', ...base };
      const what = JSON.stringify(options, (_, v) => (typeof v === 'bigint' ? `${v}n` : v));
      const run = commandLineRun(options);
      if (run.refused) {
        await assert.rejects(text(options), { name: 'RangeError', message: run.refused }, what);
        continue;
      }
      assert.equal(await text(options), run.bytes.toString('utf8'), what);
    }
  }
});
