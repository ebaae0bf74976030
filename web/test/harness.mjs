// What the browser tests share: the built page served from this machine, the system's Chromium
// driven over the DevTools protocol, the grid read back from the page (text, colours, cursor),
// and the golden screens of the terminal tests.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run these tests through ctest (scripts/test)`);
  return value;
}

export const distDir = () => required('MIMEON_WEB_DIST');
export const goldenDir = () => required('MIMEON_GOLDEN_DIR');
export const artifactsDir = () => {
  const dir = process.env.MIMEON_ARTIFACTS || path.join(os.tmpdir(), 'mimeon-web-artifacts');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
};

// The PC palette; colour n of the page is rgb(palette[n]).
export const palette = ['0,0,0', '0,0,170', '0,170,0', '0,170,170', '170,0,0', '170,0,170', '170,85,0', '170,170,170',
  '85,85,85', '85,85,255', '85,255,85', '85,255,255', '255,85,85', '255,85,255', '255,255,85', '255,255,255'];
export const red = 4;
export const grey = 7;

// The page's folder as `mimeon serve` serves it, on a free port of the loopback address.
export async function serve(dir = distDir()) {
  const server = spawn(required('MIMEON_BINARY'), ['serve', '--listen', '127.0.0.1:0', '--threads', '2', '--page', dir],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(text.split('\n')[0]);
    });
    server.on('exit', (status) => reject(new Error(`mimeon serve ended with status ${status}`)));
  });
  const address = /http:\/\/(127\.0\.0\.1:\d+)\//.exec(line);
  if (!address) throw new Error(`mimeon serve did not say where it listens: ${line}`);
  server.stdout.resume();
  return {
    url: `http://${address[1]}/`,
    close: () => new Promise((resolve, reject) => {
      server.removeAllListeners('exit');
      server.on('exit', (status) => (status === 0 ? resolve() : reject(new Error(`mimeon serve ended with status ${status}`))));
      server.kill('SIGTERM');
    }),
  };
}

// The system's Chromium: $CHROMIUM, else the first of the usual names on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not this one */ }
  }
  throw new Error('no Chromium on PATH: scripts/install-deps installs it, or set CHROMIUM');
}

export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mimeon-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--hide-scrollbars', `--user-data-dir=${profile}`];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
    ignoreDefaultArgs: ['--enable-automation'] });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// One server and one browser for a test file, set up before its tests and closed after them, and
// `program(t, options)`: a fresh page of the program (openProgram) for test `t`, checked for
// console errors and closed when `t` ends. `prepare(page)`, if given, runs on each page first.
export function programPages(prepare) {
  const shared = { browser: null, server: null };
  before(async () => {
    shared.server = await serve();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  shared.program = async (t, options) => {
    const page = await openProgram(shared.browser, shared.server, options);
    if (prepare) await prepare(page);
    t.after(async () => {
      assert.deepEqual(page.problems, [], 'no console errors');
      await page.close();
    });
    return page;
  };
  return shared;
}

// A fresh page with the program started and its menu up. `problems` collects every console
// error and uncaught exception of the page. Options: viewport, timezone, and fixedTime, a
// wall-clock reading (ms since the epoch) that the page's Date.now then always gives.
export async function openProgram(browser, server, options = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.problems = problems;
  await page.setViewport(options.viewport || { width: 1024, height: 640 });
  if (options.timezone) await page.emulateTimezone(options.timezone);
  if (options.fixedTime !== undefined) {
    await page.evaluateOnNewDocument((time) => { Date.now = () => time; }, options.fixedTime);
  }
  await page.goto(server.url, { waitUntil: 'load' });
  await waitForScreen(page, (s) => s.rows[11].startsWith(' Choose. ') && s.cursor.visible, 'the menu');
  return page;
}

// The grid as the page shows it: each row's text, each cell's colours as palette numbers, the
// blink of each cell, and the visible cursor.
export async function readScreen(page) {
  const shown = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('#screen > .row')];
    const cells = rows.flatMap((row) => [...row.children]);
    const cursor = document.getElementById('cursor');
    const [cursorRow, cursorColumn] = (document.getElementById('screen').dataset.cursor || '0,0').split(',').map(Number);
    return {
      rows: rows.map((row) => row.textContent),
      colours: cells.map((cell) => { const s = getComputedStyle(cell); return [s.color, s.backgroundColor]; }),
      blink: cells.map((cell) => getComputedStyle(cell).animationName !== 'none'),
      cursor: { row: cursorRow, column: cursorColumn, visible: !cursor.hidden },
      state: document.body.dataset.state,
      message: document.getElementById('message').textContent,
      button: document.getElementById('again').hidden ? null : document.getElementById('again').textContent,
    };
  });
  const index = (css) => {
    const n = palette.indexOf(css.replace(/^rgba?\(|\)$/g, '').split(',').slice(0, 3).map((v) => v.trim()).join(','));
    return n;
  };
  shown.fg = shown.colours.map(([fg]) => index(fg));
  shown.bg = shown.colours.map(([, bg]) => index(bg));
  delete shown.colours;
  return shown;
}

export const screenDump = (s) => `${s.rows.map((row, i) => `${String(i + 1).padStart(2)}|${row}|`).join('\n')}\n`
  + `cursor ${s.cursor.row},${s.cursor.column} ${s.cursor.visible ? 'shown' : 'hidden'}; state ${s.state}`;

// Waits until `condition` holds for the screen read back; fails with the screen as it was.
export async function waitForScreen(page, condition, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let screen;
  for (;;) {
    screen = await readScreen(page);
    if (condition(screen)) return screen;
    if (Date.now() > deadline) assert.fail(`waited for ${what}\n${screenDump(screen)}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// A golden screen of the terminal tests: 25 rows of 80 characters; '?' matches any character.
export function golden(name) {
  const rows = fs.readFileSync(path.join(goldenDir(), `${name}.txt`), 'utf8').split('\n');
  if (rows.at(-1) === '') rows.pop();
  assert.equal(rows.length, 25, `${name}: 25 rows`);
  for (const row of rows) assert.equal([...row].length, 80, `${name}: 80 characters a row`);
  return rows;
}

export function withRow(rows, row, text) {
  const copy = [...rows];
  copy[row - 1] = text.padEnd(80, ' ');
  return copy;
}

export function sameRows(expected, shown) {
  return expected.every((row, i) => {
    const got = [...shown.rows[i]];
    return [...row].every((c, j) => c === '?' || c === got[j]) && got.length === 80;
  });
}

// The screen is `expected` with the cursor at (row, column).
export const shows = (expected, row, column) => (s) => sameRows(expected, s) && s.cursor.row === row && s.cursor.column === column;

// Cells of rows first to last (1-based) that break the colours: a written cell whose foreground
// is not `foreground`, any cell whose background is not black, any blinking cell.
export function colourFaults(s, first, last, foreground) {
  const faults = [];
  for (let row = first; row <= last; ++row) {
    const text = [...s.rows[row - 1]];
    for (let column = 1; column <= 80; ++column) {
      const i = (row - 1) * 80 + column - 1;
      if (text[column - 1] !== ' ' && s.fg[i] !== foreground) faults.push(`(${row},${column}) foreground ${s.fg[i]}`);
      if (s.bg[i] !== 0) faults.push(`(${row},${column}) background ${s.bg[i]}`);
      if (s.blink[i]) faults.push(`(${row},${column}) blinks`);
    }
  }
  return faults.join('; ');
}

// Types text as key presses: "\r" is Enter, "\b" Backspace, "\x1b" Esc, "\t" Tab; a character
// beyond ASCII is pressed as a key of its own, as a keyboard with it sends it; {key: 'ArrowLeft'}
// presses a named key, {key: 'Control+KeyG'} with its modifiers held.
export async function type(page, ...parts) {
  for (const part of parts) {
    if (typeof part === 'object') {
      const keys = part.key.split('+');
      const key = keys.pop();
      for (const modifier of keys) await page.keyboard.down(modifier);
      await page.keyboard.press(key);
      for (const modifier of keys.reverse()) await page.keyboard.up(modifier);
      continue;
    }
    for (const character of part) {
      const named = { '\r': 'Enter', '\b': 'Backspace', '\x1b': 'Escape', '\t': 'Tab' }[character];
      if (named) {
        await page.keyboard.press(named);
      } else if (character.codePointAt(0) < 0x80) {
        await page.keyboard.type(character);
      } else {
        page.cdp ??= await page.createCDPSession();
        const event = { key: character, text: character, unmodifiedText: character };
        await page.cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
        await page.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: character });
      }
    }
  }
}

export const cardTitle = '  ------=Your Personal Info.=------';
export const aboutRow = ' | Mimeon v1.0 - About             |';
export const helpRow = ' | Mimeon v1.0 - Help              |';
export const disclaimerRow = ' | Mimeon v1.0 - Disclaimer                                        |';
export const rowIs = (row, text) => (s) => s.rows[row - 1].trimEnd() === text.trimEnd();
export const menuWithReply = (reply = '') => shows(withRow(golden('menu'), 12, ` Choose. ${reply}`), 12, 10 + [...reply].length);
