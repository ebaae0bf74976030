// The program's screens in the page as a user sees them: the menu at load, the information
// screens, the dispatch of menu choices, Quit and the run-time error report, each with the page's
// own word after the program has ended and its button to start again.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  programPages,
  aboutRow, artifactsDir, cardTitle, colourFaults, disclaimerRow, golden, grey, helpRow, menuWithReply,
  red, rowIs, screenDump, shows, type, waitForScreen,
} from './harness.mjs';

const shared = programPages();
const { program } = shared;

describe('menu', () => {
  test('loads with the menu in red on black and the cursor at the reply, and is saved as a picture', async (t) => {
    const page = await program(t, { viewport: { width: 960, height: 560 } });
    const s = await waitForScreen(page, shows(golden('menu'), 12, 10), 'the menu golden screen');
    assert.equal(colourFaults(s, 1, 11, red), '');
    assert.equal(colourFaults(s, 12, 25, grey), '');
    assert.equal(s.cursor.visible, true, 'the cursor shows while the reply is typed');
    assert.equal(s.state, 'running');
    const file = path.join(artifactsDir(), 'web-menu.png');
    await page.screenshot({ path: file });
    const png = fs.readFileSync(file);
    assert.equal(png.readUInt32BE(16), 960, 'picture width');
    assert.equal(png.readUInt32BE(20), 560, 'picture height');
  });

  test('the reply is typed from column ten in grey', async (t) => {
    const page = await program(t);
    await type(page, '42');
    const s = await waitForScreen(page, menuWithReply('42'), 'the reply 42');
    assert.equal(colourFaults(s, 12, 12, grey), '');
    assert.equal(s.cursor.visible, true);
  });
});

describe('information screens', () => {
  for (const [name, choice, promptRow] of [['about', '2', 12], ['help', '3', 21], ['disclaimer', '4', 18]]) {
    test(`${name}: framed in red, the pause in grey, and Enter gives the menu back`, async (t) => {
      const page = await program(t);
      await type(page, `${choice}\r`);
      const s = await waitForScreen(page, shows(golden(name), promptRow, 15), `the ${name} golden screen`);
      assert.equal(colourFaults(s, 1, promptRow - 1, red), '');
      assert.equal(colourFaults(s, promptRow, 25, grey), '');
      assert.equal(s.cursor.visible, true);
      await type(page, '\r');
      await waitForScreen(page, menuWithReply(), 'the menu again');
    });
  }
});

describe('dispatch', () => {
  // Which screen a reply leads to, told by a row only that screen has; null: the menu again.
  const cases = [['1', 2, cardTitle], ['2', 4, aboutRow], ['3.0000001', 4, helpRow], ['4', 4, disclaimerRow],
    ['4.75', 2, cardTitle], ['&H2', 4, aboutRow], ['6', null], ['abc', null], ['', null], ['1E5000', null]];
  for (const [reply, row, text] of cases) {
    test(`the reply "${reply}"`, async (t) => {
      const page = await program(t);
      await type(page, reply);
      await waitForScreen(page, menuWithReply(reply), `the reply "${reply}" typed`);
      await type(page, '\r');
      if (row === null) {
        // The menu at once, and it is the menu's prompt that takes the next reply.
        await waitForScreen(page, menuWithReply(), 'the menu again');
        await type(page, '2\r');
        await waitForScreen(page, rowIs(4, aboutRow), 'About');
      } else {
        await waitForScreen(page, rowIs(row, text), text);
      }
    });
  }

  test('keys typed while the program still loads are kept for it', async (t) => {
    const page = await shared.browser.newPage();
    t.after(() => page.close());
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    // The program's module is held back until the keys have been typed.
    await page.setRequestInterception(true);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    page.on('request', async (request) => {
      if (request.url().endsWith('/mimeon.wasm')) await held;
      request.continue();
    });
    await page.goto(shared.server.url, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => document.querySelectorAll('#screen > .row').length === 25);
    await type(page, '3\r');
    release();
    await waitForScreen(page, rowIs(4, helpRow), 'Help');
    assert.deepEqual(problems, []);
  });

  test('keys typed ahead answer the prompts that come after', async (t) => {
    const page = await program(t);
    await page.keyboard.type('3\r\r2\r'.replace(/\r/g, '\n'));
    await waitForScreen(page, rowIs(4, aboutRow), 'About after Help');
  });
});

describe('the end', () => {
  test('Quit signs off in grey, the page says the program has ended, and it starts again', async (t) => {
    const page = await program(t);
    await type(page, '5\r');
    let s = await waitForScreen(page, (x) => x.state === 'ended', 'the end');
    assert.ok(shows(golden('sign_off'), 13, 1)(s), screenDump(s));
    assert.equal(colourFaults(s, 1, 25, grey), '');
    assert.equal(s.cursor.visible, false, 'no cursor once nothing can be typed');
    assert.equal(s.message, 'The program has ended.');
    assert.equal(s.button, 'Start again');
    // Keys now belong to no program: they are not kept for the next one. Enter presses the
    // button, which has the focus.
    await type(page, '2');
    await type(page, '\r');
    s = await waitForScreen(page, menuWithReply(), 'the menu of the new start');
    assert.equal(s.state, 'running');
    assert.equal(s.message, '');
    await type(page, '3\r');
    await waitForScreen(page, rowIs(4, helpRow), 'Help in the new start');
  });

  // 1E39 does not fit single precision: the report, then the end as after Quit.
  for (const [where, keys, promptRow] of [['the menu', '', 12], ['the Help pause', '3\r', 21], ['the card pause', '1\r', 12]]) {
    test(`1E39 at ${where} gives the run-time error report`, async (t) => {
      const page = await program(t);
      await type(page, keys);
      await waitForScreen(page, (x) => x.cursor.row === promptRow && x.cursor.column > 9 && x.rows[promptRow - 1].startsWith(' '),
        'the prompt');
      await type(page, '1E39\r');
      const s = await waitForScreen(page, (x) => x.state === 'ended', 'the end');
      const report = s.rows[promptRow + 1].trimEnd();
      assert.match(report, /^Error 6 at pgm-ctr: [0-9]+$/, screenDump(s));
      assert.equal(colourFaults(s, promptRow + 2, promptRow + 2, grey), '');
      assert.equal(s.message, 'The program has ended.');
      assert.equal(s.button, 'Start again');
      await page.click('#again');
      await waitForScreen(page, menuWithReply(), 'the menu of the new start');
    });
  }
});
