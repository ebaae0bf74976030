// records() streams in constant memory: ten million people through one process whose peak
// resident memory stays near that of a short run (people() of them all would take gigabytes).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { people } from 'mimeon';

const streamed = (count) => JSON.parse(execFileSync(process.execPath, ['stream.mjs', String(count)], { encoding: 'utf8' }));

test('ten million records in bounded memory', async () => {
  const short = streamed(1000);
  const long = streamed(10_000_000);
  assert.equal(long.n, '10000000');
  assert.deepEqual(long.last, (await people({ count: 1, seed: 1, start: 9_999_999, fields: ['id', 'first_name', 'birth_date'] }))[0]);
  const mb = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MB`;
  assert.ok(long.maxRss < short.maxRss + 128 * 2 ** 20, `peak ${mb(long.maxRss)} after 10 M records, ${mb(short.maxRss)} after 1000`);
});
