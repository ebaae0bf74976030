// The generator's form in the page: the file it makes is byte for byte what the command line
// writes for the same seed, count and format; bad numbers make no file; and the program does not
// take the keys typed into the form.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import { describe, test } from 'node:test';

import { programPages, aboutRow, menuWithReply, rowIs, type, waitForScreen } from './harness.mjs';

function commandLine(...args) {
  const program = process.env.MIMEON_BINARY;
  if (!program) throw new Error('MIMEON_BINARY is not set: run these tests through ctest (scripts/test)');
  return execFileSync(program, ['--quiet', ...args], { maxBuffer: 1 << 28 });
}

// Downloads are refused: the form's file is read back from its link instead.
const { program } = programPages(async (page) => {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'deny' });
});

async function fillForm(page, { count, seed, format }) {
  if (!(await page.evaluate(() => document.getElementById('maker').open))) await page.click('#make-open');
  await page.waitForFunction(() => document.querySelectorAll('#maker-format option').length > 0);
  await page.$eval('#maker-count', (input, value) => { input.value = value; }, String(count));
  await page.$eval('#maker-seed', (input, value) => { input.value = value; }, seed);
  if (format) await page.select('#maker-format', format);
  await page.evaluate(() => document.getElementById('maker-file')?.remove());
  await page.click('#maker-make');
}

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

describe('the generator form', () => {
  test('every format gives the bytes of the command line', async (t) => {
    const page = await program(t);
    const formats = await (async () => {
      await page.click('#make-open');
      await page.waitForFunction(() => document.querySelectorAll('#maker-format option').length > 0);
      return page.$$eval('#maker-format option', (options) => options.map((o) => o.value));
    })();
    assert.deepEqual(formats, ['csv', 'tsv', 'ndjson', 'json', 'card', 'sql']);
    for (const [format, extension] of [['csv', 'csv'], ['tsv', 'tsv'], ['ndjson', 'ndjson'], ['json', 'json'], ['card', 'txt'], ['sql', 'sql']]) {
      await fillForm(page, { count: 300, seed: ' 0x2A ', format });
      const file = await madeFile(page);
      assert.equal(file.name, `mimeon-42-300.${extension}`);
      assert.equal(file.text, commandLine('--count', '300', '--seed', '42', '--format', format).toString('utf8'), format);
    }
  });

  test('100,000 records of the largest seed', async (t) => {
    const page = await program(t);
    await fillForm(page, { count: 100000, seed: '18446744073709551615', format: 'ndjson' });
    const file = await madeFile(page, true);
    const want = commandLine('--count', '100000', '--seed', '18446744073709551615', '--format', 'ndjson');
    assert.equal(file.size, want.length);
    assert.equal(file.hash, crypto.createHash('sha256').update(want).digest('hex'));
  });

  test('an empty seed draws one at random and names it', async (t) => {
    const page = await program(t);
    await fillForm(page, { count: 3, seed: '', format: 'csv' });
    const file = await madeFile(page);
    const seed = file.name.match(/^mimeon-([0-9]+)-3\.csv$/)[1];
    assert.equal(file.text, commandLine('--count', '3', '--seed', seed).toString('utf8'));
  });

  // Counts and seeds that are no such numbers make no file, and the form says what is allowed.
  const bad = [['0', '1'], ['100001', '1'], ['2.5', '1'], ['', '1'], ['10', 'abc'], ['10', '-1'],
    ['10', '18446744073709551616'], ['10', '0x1ffffffffffffffff'], ['10', '1e5']];
  test('bad numbers make no file', async (t) => {
    const page = await program(t);
    for (const [count, seed] of bad) {
      await fillForm(page, { count, seed });
      await new Promise((resolve) => setTimeout(resolve, 100));
      const made = await page.evaluate(() => ({ file: !!document.getElementById('maker-file'),
        valid: document.getElementById('maker-form').checkValidity(), said: document.getElementById('maker-result').textContent }));
      assert.equal(made.file, false, `count ${count}, seed ${seed}: no file`);
      assert.ok(!made.valid || /seed/.test(made.said), `count ${count}, seed ${seed}: the form says why (${made.said})`);
    }
  });

  test('keys typed into the form are not the program\'s, and it answers again once the form is closed', async (t) => {
    const page = await program(t);
    await page.click('#make-open');
    await page.click('#maker-seed');
    await type(page, '25');
    assert.equal(await page.$eval('#maker-seed', (input) => input.value), '25');
    await page.click('#maker-close');
    await waitForScreen(page, menuWithReply(), 'the menu with nothing typed');
    await type(page, '2\r');
    await waitForScreen(page, rowIs(4, aboutRow), 'About');
  });
});
