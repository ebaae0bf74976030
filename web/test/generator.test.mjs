// The generator's form in the page: the file it makes is byte for byte what the command line
// writes for the same options; values it refuses make no file, with the generator's reason shown;
// and the program does not take the keys typed into the form.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import { describe, test } from 'node:test';

import { programPages, aboutRow, menuWithReply, rowIs, type, waitForScreen } from './harness.mjs';

function commandLine(...args) {
  const program = process.env.MIMEON_BINARY;
  if (!program) throw new Error('MIMEON_BINARY is not set: run these tests through ctest (scripts/test)');
  // The form's files below are of the card's tables unless they name a data set.
  const data = args.includes('--data') ? [] : ['--data', 'card'];
  return execFileSync(program, ['--quiet', ...data, ...args], { maxBuffer: 1 << 28 });
}

// Downloads are refused: the form's file is read back from its link instead.
const { program } = programPages(async (page) => {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'deny' });
});

async function openForm(page) {
  if (!(await page.evaluate(() => document.getElementById('maker').open))) await page.click('#make-open');
  await page.waitForFunction(() => document.querySelectorAll('#maker-format input').length > 0);
}

// Ticks the columns `fields` (names, in order) and no others shown, with the form's own buttons.
async function chooseFields(page, fields) {
  for (const [i, name] of fields.entries()) {
    for (;;) {
      const at = await page.$$eval('#maker-fields li', (items, n) => items.findIndex((item) => item.dataset.field === n), name);
      if (at <= i) break;
      await page.click(`#maker-fields li[data-field="${name}"] button.up`);
    }
  }
  // Those of the other data set are hidden, and left as they are.
  const ticks = await page.$$eval('#maker-fields li:not([hidden])', (items) => items.map((item) => [item.dataset.field, item.querySelector('input').checked]));
  for (const [name, ticked] of ticks) {
    if (ticked !== fields.includes(name)) await page.click(`#maker-fields li[data-field="${name}"] input`);
  }
}

// Fills the form as typed and makes the file; `fields` (when given) are chosen with the form's
// buttons, in order.
async function fillForm(page, { count, seed, format = 'csv', start = '0', fields, unique = false, data = 'card' }) {
  await openForm(page);
  await page.select('#maker-data', data);
  await page.$eval('#maker-count', (input, value) => { input.value = value; }, String(count));
  await page.$eval('#maker-seed', (input, value) => { input.value = value; }, seed);
  await page.$eval('#maker-start', (input, value) => { input.value = value; }, start);
  await page.click(`#maker-format input[value="${format}"]`);
  // A format without columns sets them aside, as they are.
  if (!(await page.$eval('#maker-fields', (set) => set.disabled))) await chooseFields(page, fields || defaultFields);
  if (await page.$eval('#maker-unique', (box) => box.checked) !== unique) await page.click('#maker-unique');
  await page.evaluate(() => {
    document.getElementById('maker-file')?.remove();
    document.getElementById('maker-result').textContent = '';
  });
  await page.click('#maker-make');
}

const defaultFields = ['first_name', 'last_name', 'street_address', 'city', 'state', 'zip', 'phone', 'birth_date'];

// The made file's name, bytes (as text) or SHA-256, once it is there.
async function madeFile(page, digest = false) {
  await page.waitForSelector('#maker-file', { timeout: 60000 });
  return page.evaluate(async (wantDigest) => {
    const link = document.getElementById('maker-file');
    const bytes = await (await fetch(link.href)).arrayBuffer();
    const hash = wantDigest ? [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('') : null;
    return { name: link.download, text: wantDigest ? null : new TextDecoder().decode(bytes), hash, size: bytes.byteLength };
  }, digest);
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

describe('the generator form', () => {
  test('every format gives the bytes of the command line', async (t) => {
    const page = await program(t);
    await openForm(page);
    const formats = await page.$$eval('#maker-format input', (inputs) => inputs.map((input) => input.value));
    assert.deepEqual(formats, ['csv', 'tsv', 'ndjson', 'json', 'card', 'sql']);
    for (const [format, extension] of [['csv', 'csv'], ['tsv', 'tsv'], ['ndjson', 'ndjson'], ['json', 'json'], ['card', 'txt'], ['sql', 'sql']]) {
      await fillForm(page, { count: 300, seed: ' 0x2A ', format });
      const file = await madeFile(page);
      assert.equal(file.name, `mimeon-42-300.${extension}`);
      assert.equal(file.text, commandLine('--count', '300', '--seed', '42', '--format', format).toString('utf8'), format);
    }
  });

  // Columns chosen and ordered with the form's buttons, a first record other than 0, and unique
  // records: the file is the command line's, byte for byte.
  const options = [
    { count: 300, seed: '42', format: 'csv', fields: ['zip', 'first_name'] },
    { count: 500, seed: '7', format: 'ndjson', fields: ['birth_date', 'city', 'state'], start: '1000', unique: true },
    { count: 200, seed: '18446744073709551615', format: 'json', fields: ['phone'], start: '18446744073709551416' },
    { count: 100, seed: '1', format: 'sql', fields: ['last_name', 'first_name'], start: '5', unique: true },
    { count: 50, seed: '3', format: 'card', start: '123', unique: true },
    { count: 1000, seed: '9', format: 'tsv', fields: [...defaultFields].reverse(), unique: true },
    // A count as the command line takes it, with an exponent.
    { count: '2e3', seed: '5', format: 'csv' },
    // Every distinct state once: as many records as the column allows.
    { count: 34, seed: '11', format: 'csv', fields: ['state'], unique: true },
    // The national data set, with columns of its own.
    { count: 300, seed: '42', format: 'csv', data: 'us', fields: ['first_name', 'sex', 'county', 'zip', 'time_zone'] },
    { count: 2000, seed: '8', format: 'sql', data: 'us', start: '77', unique: true },
    { count: 500, seed: '3', format: 'ndjson', data: 'us', fields: ['latitude', 'longitude', 'city', 'state'] },
  ];
  test('columns, the first record and unique records give the bytes of the command line', async (t) => {
    const page = await program(t);
    for (const option of options) {
      const args = ['--count', String(option.count), '--seed', option.seed, '--format', option.format];
      if (option.fields) args.push('--fields', option.fields.join(','));
      if (option.start) args.push('--start', option.start);
      if (option.unique) args.push('--unique');
      if (option.data) args.push('--data', option.data);
      await fillForm(page, option);
      const file = await madeFile(page, true);
      const want = commandLine(...args);
      assert.equal(file.size, want.length, args.join(' '));
      assert.equal(file.hash, sha256(want), args.join(' '));
      if (option.start) assert.match(file.name, new RegExp(`^mimeon-${option.seed}-${option.count}-from-${option.start}\\.`));
    }
  });

  test('a format without columns sets the columns aside', async (t) => {
    const page = await program(t);
    await openForm(page);
    const disabled = async (format) => {
      await page.click(`#maker-format input[value="${format}"]`);
      return page.$eval('#maker-fields', (set) => set.disabled);
    };
    assert.equal(await disabled('card'), true);
    assert.equal(await disabled('sql'), false);
  });

  test('the columns that only the national data set records are shown with it alone', async (t) => {
    const page = await program(t);
    await openForm(page);
    const shown = () => page.$$eval('#maker-fields li', (items) => items.filter((item) => !item.hidden).map((item) => item.dataset.field));
    const card = ['first_name', 'last_name', 'street_address', 'city', 'state', 'zip', 'phone', 'birth_date', 'id', 'uuid', 'email', 'username', 'age', 'full_name'];
    // The national data set is the form's default.
    assert.deepEqual(await shown(), [...card, 'sex', 'county', 'latitude', 'longitude', 'time_zone']);
    await page.select('#maker-data', 'card');
    assert.deepEqual(await shown(), card);
    await page.select('#maker-data', 'us');
    // A column ticked for the national data set is not written with the card's.
    await page.$eval('#maker-fields li[data-field="county"] input', (box) => box.click());
    await page.select('#maker-data', 'card');
    await fillForm(page, { count: 3, seed: '1', format: 'csv', fields: defaultFields });
    assert.equal((await madeFile(page)).text, commandLine('--count', '3', '--seed', '1').toString('utf8'));
  });

  test('100,000 records of the largest seed', async (t) => {
    const page = await program(t);
    await fillForm(page, { count: 100000, seed: '18446744073709551615', format: 'ndjson' });
    const file = await madeFile(page, true);
    const want = commandLine('--count', '100000', '--seed', '18446744073709551615', '--format', 'ndjson');
    assert.equal(file.size, want.length);
    assert.equal(file.hash, sha256(want));
  });

  test('an empty seed draws one at random and names it', async (t) => {
    const page = await program(t);
    await fillForm(page, { count: 3, seed: '', format: 'csv' });
    const file = await madeFile(page);
    const seed = file.name.match(/^mimeon-([0-9]+)-3\.csv$/)[1];
    assert.equal(file.text, commandLine('--count', '3', '--seed', seed).toString('utf8'));
  });

  // Values the generator refuses reach it as typed (the form itself checks nothing): its
  // one-line answer is shown, and no file is made. A good value then makes one again.
  const bad = [
    [{ count: '0' }, /records/], [{ count: '100001' }, /records/],
    // A count it cannot read is answered with the page's range, not the generator's.
    [{ count: '2.5' }, /^No file: --count: '2\.5' is not a whole number: the page makes files of 1 to 100000 records \(1e4 is allowed\)/],
    [{ count: '' }, /count/], [{ count: '-3' }, /count/], [{ count: 'lots' }, /^(?!.*1e6).*1 to 100000 records/],
    [{ seed: 'abc' }, /seed/], [{ seed: '-1' }, /seed/], [{ seed: '18446744073709551616' }, /seed/],
    [{ seed: '0x1ffffffffffffffff' }, /seed/],
    [{ start: 'x' }, /start/], [{ start: '18446744073709551615', count: '2' }, /past record 18446744073709551615/],
    [{ fields: [] }, /field/],
    [{ fields: ['state'], count: '35', unique: true }, /more than the 34 distinct records/],
  ];
  test('values the generator refuses make no file, and the page shows why', async (t) => {
    const page = await program(t);
    for (const [values, why] of bad) {
      const what = JSON.stringify(values);
      await fillForm(page, { count: '10', seed: '1', ...values });
      const said = await page.waitForFunction(() => {
        const text = document.getElementById('maker-result').textContent;
        return text.startsWith('No file: ') || document.getElementById('maker-file') ? text : null;
      }, { timeout: 20000 }).then((handle) => handle.jsonValue());
      assert.equal(await page.$('#maker-file'), null, `${what}: no file`);
      assert.match(said, why, `${what}: the page says why`);
      assert.ok(!said.includes('\n'), `${what}: one line`);
    }
    await fillForm(page, { count: '10', seed: '1' });
    assert.equal((await madeFile(page)).text, commandLine('--count', '10', '--seed', '1').toString('utf8'));
  });

  test('keys typed into the form are not the program\'s, and it answers again once the form is closed', async (t) => {
    const page = await program(t);
    await openForm(page);
    await page.click('#maker-seed');
    await type(page, '25');
    assert.equal(await page.$eval('#maker-seed', (input) => input.value), '25');
    await page.click('#maker-close');
    await waitForScreen(page, menuWithReply(), 'the menu with nothing typed');
    await type(page, '2\r');
    await waitForScreen(page, rowIs(4, aboutRow), 'About');
  });
});
