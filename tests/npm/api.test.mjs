// The installed package's interface: objects typed as the fields say, the stream and the array
// alike, seeds as numbers, bigints and texts, and errors of the right class carrying the
// program's own one-line messages.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { bytes, check, fields, people, records, text } from 'mimeon';
import { commandLine, refusal } from './commandline.mjs';

const every = ['first_name', 'last_name', 'street_address', 'city', 'state', 'zip', 'phone', 'birth_date', 'id', 'uuid',
  'email', 'username', 'age', 'full_name'];
const collect = async (iterator) => {
  const all = [];
  for await (const item of iterator) all.push(item);
  return all;
};

describe('people and records', () => {
  // Each data set with every field it records.
  const national = ['sex', 'county', 'latitude', 'longitude', 'time_zone'];
  for (const [data, all] of [['card', every], ['us', [...every, ...national]]]) {
    test(`${data}: plain objects with the fields in order, of the JSON type each field has, as the program writes them`, async () => {
      const table = await fields();
      assert.deepEqual(table.map((f) => f.name), [...every, ...national]);
      assert.deepEqual(table.filter((f) => f.nationalOnly).map((f) => f.name), national);
      const list = await people({ count: 500, seed: 5, fields: all, data });
      assert.equal(list.length, 500);
      const want = commandLine({ count: 500, seed: 5, fields: all, format: 'ndjson', data }).toString('utf8').trimEnd().split('\n');
      list.forEach((person, i) => {
        assert.equal(Object.getPrototypeOf(person), Object.prototype);
        assert.deepEqual(Object.keys(person), all);
        for (const { name, jsonType } of table) if (all.includes(name)) assert.equal(typeof person[name], jsonType, name);
        // As JSON.parse reads the program's line (a coordinate's trailing zeros are not kept).
        assert.deepEqual(person, JSON.parse(want[i]));
      });
      // The card's ids are the record numbers; the national data set's count from 1.
      assert.deepEqual(list.map((p) => p.id), [...Array(500).keys()].map((k) => (data === 'card' ? k : k + 1)));
    });
  }

  test('the default fields, and records() gives what people() gives', async () => {
    const options = { count: 70000, seed: 77n, start: 1000 };
    const list = await people(options);
    assert.deepEqual(Object.keys(list[0]), every.slice(0, 8));
    assert.deepEqual(await collect(records(options)), list);
  });

  test('seeds and record numbers up to 2^64 - 1, as numbers, bigints and texts alike', async () => {
    const max = 2n ** 64n - 1n;
    const one = await people({ count: 1, seed: max, start: max, fields: ['id', 'first_name'] });
    assert.deepEqual(one, await people({ count: 1, seed: String(max), start: '0xffffffffffffffff', fields: 'id,first_name' }));
    assert.equal(one[0].id, max + 1n);  // the national data set's ids count from 1
    assert.equal(JSON.stringify({ ...one[0], id: String(max + 1n) }),
      JSON.stringify(JSON.parse(commandLine({ count: 1, seed: max, start: max, fields: 'first_name', format: 'ndjson' })))
        .replace('{', `{"id":"${max + 1n}",`));
    assert.deepEqual(await people({ count: 3, seed: 42 }), await people({ count: 3, seed: 42n }));
    assert.deepEqual(await people({ count: 3, seed: 42 }), await people({ count: '3', seed: '42' }));
  });

  test('ids past 2^53 - 1 are bigints for the whole run; below it, numbers', async () => {
    const edge = BigInt(Number.MAX_SAFE_INTEGER);
    for (const [data, first] of [['card', 0n], ['us', 1n]]) {
      const below = await people({ count: 2, start: edge - 1n - first, fields: ['id'], data });
      assert.deepEqual(below.map((p) => p.id), [Number(edge) - 1, Number(edge)]);
      const across = await collect(records({ count: 3, start: edge - 1n - first, fields: ['id', 'age'], data }));
      assert.deepEqual(across.map((p) => p.id), [edge - 1n, edge, edge + 1n]);
      assert.equal(typeof across[0].age, 'number');
    }
  });

  test('without a seed, a random one: two runs differ, and check() says which it drew', async () => {
    assert.notDeepEqual(await people({ count: 5 }), await people({ count: 5 }));
    const { seed, count, start } = await check({ count: '1e3', start: 5 });
    assert.equal(typeof seed, 'bigint');
    assert.deepEqual([count, start], [1000n, 5n]);
  });

  // The national data set is the default, from the table beside the module, as the command
  // line's is; the card's is data: 'card', 1.0's bytes; a folder's is the command line's,
  // refused with its one line.
  test('the data sets: us by default from its table, card by name, a folder refused', async () => {
    assert.deepEqual(await people({ count: 4, seed: 1, data: 'us' }), await people({ count: 4, seed: 1 }));
    assert.equal(await text({ count: 4, seed: 1 }), commandLine({ count: 4, seed: 1 }).toString('utf8'));
    assert.equal(await text({ count: 4, seed: 1, data: 'card' }), commandLine({ count: 4, seed: 1, data: 'card' }).toString('utf8'));
    assert.equal(await text({ count: 2, seed: 1, format: 'card' }), commandLine({ count: 2, seed: 1, data: 'card', format: 'card' }).toString('utf8'));
    const options = { count: 3, seed: 1, data: 'us', fields: ['first_name', 'sex', 'county'] };
    const want = commandLine({ ...options, format: 'ndjson' }).toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
    assert.deepEqual(await people(options), want);
    assert.deepEqual(await collect(records(options)), want);
    assert.equal(await text(options), commandLine(options).toString('utf8'));
    assert.ok(Buffer.from(await bytes(options)).equals(commandLine(options)));
    assert.deepEqual(await check(options), { count: 3n, seed: 1n, start: 0n });
    // Options the national data set takes, refused with the card's as the program refuses them.
    for (const extra of [{ sex: 'F' }, { fields: ['county'] }]) {
      assert.deepEqual(await people({ count: 20, seed: 2, data: 'us', ...extra }),
        commandLine({ count: 20, seed: 2, data: 'us', format: 'ndjson', ...extra }).toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line)));
      await assert.rejects(people({ count: 1, seed: 2, data: 'card', ...extra }),
        { name: 'RangeError', message: refusal({ count: 1, seed: 2, data: 'card', ...extra }) });
    }
    await assert.rejects(text({ data: 'us', format: 'card' }), { name: 'RangeError', message: refusal({ data: 'us', format: 'card' }) });
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'mimeon-data-'));
    try {
      await assert.rejects(people({ data: folder, fields: ['first_name'] }),
        { name: 'RangeError', message: `--data '${folder}': a data set's folder is read by the command line only` });
    } finally {
      fs.rmSync(folder, { recursive: true });
    }
    await assert.rejects(people({ data: 1 }), { name: 'TypeError', message: '--data: a string, not a number' });
  });

  test('streams side by side, and one left early, do not disturb each other', async () => {
    const a = records({ count: 200000, seed: 1 });
    const b = records({ count: 200000, seed: 2 });
    const first = [];
    for await (const person of a) {
      first.push(person);
      if (first.length === 100000) break;
    }
    const second = await collect(b);
    assert.deepEqual(first, (await people({ count: 100000, seed: 1 })));
    assert.deepEqual(second, await people({ count: 200000, seed: 2 }));
  });

  // The national data set's people are made from the module's slots, not parsed from JSON:
  // the same objects as the program's json gives, across blocks, with every kind of field, with
  // texts that are not ASCII (New Mexico's Doña Ana county), and where code may not be made from
  // text (a page's policy), which builds them another way.
  const cases = [
    { count: 9000, seed: 11 },
    { count: 5000, seed: 12, fields: [...every, ...national] },
    { count: 3000, seed: 2n ** 63n, state: ['NM', 'AZ'], fields: ['county', 'city', 'zip', 'time_zone', 'latitude', 'longitude', 'full_name', 'sex'] },
    { count: 2000, seed: 14, unique: true, fields: ['first_name', 'last_name', 'street_address'] },
    { count: 1500, seed: 15, sex: 'M', minAge: 70, asOf: '2020-02-29', fields: ['age', 'birth_date', 'email', 'username', 'phone'] },
    { count: 10, seed: 16, start: 2 ** 53 - 12, fields: ['id', 'uuid'] },
    { count: 0, seed: 17 },
  ];
  const programPeople = (options) => {
    const text = commandLine({ ...options, format: 'json' }).toString('utf8');
    return JSON.parse(text);
  };
  test('the national data set: each of its texts and numbers as the program writes them', async () => {
    for (const options of cases) {
      const want = programPeople(options);
      const list = await people(options);
      assert.deepEqual(list, want, JSON.stringify(options, (_, v) => (typeof v === 'bigint' ? String(v) : v)));
      list.forEach((person, i) => assert.deepEqual(Object.keys(person), Object.keys(want[i])));
      assert.deepEqual(await collect(records(options)), want);
    }
    const plain = cases.filter((options) => typeof options.seed !== 'bigint');
    const script = `import { people } from 'mimeon';
      const out = [];
      for (const options of ${JSON.stringify(plain)}) out.push(await people(options));
      process.stdout.write(JSON.stringify(out));`;
    const run = spawnSync(process.execPath, ['--disallow-code-generation-from-strings', '--input-type=module', '-e', script],
      { encoding: 'utf8', maxBuffer: 1 << 28 });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout, JSON.stringify(plain.map(programPeople)));
  });

  test('unique records and filters', async () => {
    const states = await people({ count: 34, seed: 3, fields: ['state'], unique: true });
    assert.equal(new Set(states.map((p) => p.state)).size, 34);
    const some = await people({ count: 2000, seed: 3, state: ['CA', 'TX'], minAge: 40, maxAge: 49, asOf: new Date(Date.UTC(2020, 0, 1)), fields: ['state', 'age'] });
    assert.ok(some.every((p) => ['CA', 'TX'].includes(p.state) && p.age >= 40 && p.age <= 49));
    assert.deepEqual(some, await people({ count: 2000, seed: 3, state: 'CA,TX', minAge: '40', maxAge: 49n, asOf: '2020-01-01', fields: 'state,age' }));
  });
});

describe('errors', () => {
  // Values the generator refuses: a RangeError with the very line the program gives.
  const refused = [
    { count: 'abc' }, { count: -1 }, { count: 2.5 }, { count: '18446744073709551616' },
    { seed: -1n }, { seed: 2n ** 64n }, { seed: 'x' }, { start: '18446744073709551615', count: 2 },
    { fields: [] }, { fields: ['name'] }, { fields: ['id', 'id'] }, { fields: 'zip,' },
    { fields: ['state'], count: 52, unique: true }, { data: 'card', fields: ['state'], count: 35, unique: true },
    { state: 'XX' }, { minAge: 151 }, { minAge: 50, maxAge: 40 }, { asOf: '2020-13-01' }, { data: 'card', sex: 'F' },
    { format: 'yaml' }, { format: 'json', crlf: true }, { format: 'ndjson', noHeader: true }, { format: 'csv', color: true },
    { format: 'csv', table: 'people' }, { format: 'sql', table: 'drop table' }, { format: 'sqlite' },
    { format: 'sql', fields: ['id'], start: 2n ** 63n },
  ];
  test('values refused are RangeErrors with the program\'s one-line message', async () => {
    for (const options of refused) {
      const what = JSON.stringify(options, (_, v) => (typeof v === 'bigint' ? `${v}n` : v));
      const message = refusal(options.count === undefined ? { ...options, count: 1 } : options);
      assert.ok(message && !message.includes('\n'), `${what}: the program refuses it in one line`);
      const call = options.format ? text : people;
      await assert.rejects(call({ count: 1, ...options }), (error) => {
        assert.equal(error.constructor, RangeError, what);
        assert.equal(error.message, message, what);
        return true;
      });
    }
    // The stream refuses at its first step, and so does check().
    await assert.rejects(records({ count: 'abc' }).next(), RangeError);
    await assert.rejects(check({ format: 'json', crlf: true }), { name: 'RangeError', message: '--crlf does not apply to --format json' });
  });

  const wrongType = [
    [people, { count: {} }], [people, { seed: null }], [people, { fields: [1, 2] }], [people, { unique: 'yes' }],
    [people, { format: 'csv' }], [people, { threads: 4 }], [text, { output: 'x.csv' }], [text, { noHeader: 1 }],
    [people, { asOf: 20200101 }], [people, 'count=3'], [text, null],
  ];
  test('values of the wrong type and unknown options are TypeErrors that name the option', async () => {
    for (const [call, options] of wrongType) {
      await assert.rejects(call(options), (error) => {
        assert.equal(error.constructor, TypeError, JSON.stringify(options));
        assert.ok(!error.message.includes('\n'));
        return true;
      });
    }
    await assert.rejects(people({ count: {} }), { message: '--count: a number, a bigint or a decimal string, not an object' });
    await assert.rejects(people({ threads: 4 }), { message: /^unknown option 'threads' \(the options are count, seed, / });
  });

  // people() refuses, before it makes any, more people than the array or the heap can hold;
  // records() streams them.
  test('more people than memory holds are refused up front, and records() gives them', async () => {
    const heapLimit = (await import('node:v8')).getHeapStatistics().heap_size_limit;
    for (const options of [{ count: 1e9 }, { count: '1e12', fields: ['id'] }, { count: 2n ** 64n - 1n, data: 'us' },
      { count: Math.ceil(heapLimit / 64), fields: ['id'] }]) {
      const started = performance.now();
      await assert.rejects(people({ seed: 1, ...options }), (error) => {
        assert.equal(error.constructor, RangeError);
        assert.match(error.message, /^--count: [0-9]+ people (are more than an array holds \(100000000\)|take about [0-9.]+ GB, more than the [0-9.]+ GB left to this JavaScript heap): take them from records\(\)/);
        return true;
      });
      assert.ok(performance.now() - started < 1000, 'refused before making any');
    }
    // A count the heap holds is made.
    assert.equal((await people({ count: 1e5, seed: 1, fields: ['id'] })).length, 1e5);
    let seen = 0;
    for await (const person of records({ count: 1e9, seed: 1, fields: ['id'] })) {
      assert.equal(person.id, seen + 1);
      if (++seen === 3) break;
    }
  });

  test('numbers past 2^53 - 1 lose digits, so they are refused: a bigint or a text says it exactly', async () => {
    await assert.rejects(people({ seed: 2 ** 60 }), { name: 'RangeError', message: /--seed: .* past 2\^53 - 1/ });
    await assert.rejects(people({ seed: 'a\0b' }), { name: 'RangeError', message: /NUL/ });
  });
});

test('from CommonJS through import()', () => {
  const run = spawnSync(process.execPath, ['common.cjs'], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, commandLine({ count: 3, seed: 9, format: 'tsv' }).toString('utf8'));
});
