// The grid fitted to the window in whole device pixels, on a desktop and on a phone, and a phone's
// on-screen keyboard: a tap on the grid brings it up, and what is typed there reaches the program.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { programPages, aboutRow, golden, helpRow, menuWithReply, rowIs, shows,
  waitForScreen } from './harness.mjs';

const { program } = programPages();

// Every cell's box in device pixels, and the window's size in them.
async function measure(page) {
  return page.evaluate(() => {
    const ratio = window.devicePixelRatio;
    const cells = [...document.querySelectorAll('#screen > .row > span')].map((cell) => {
      const box = cell.getBoundingClientRect();
      return [box.left * ratio, box.top * ratio, box.width * ratio, box.height * ratio];
    });
    return { cells, width: window.innerWidth * ratio, height: window.innerHeight * ratio };
  });
}

function expectWholePixelGrid({ cells, width, height }, what) {
  const [, , cellWidth, cellHeight] = cells[0];
  const near = (a, b) => Math.abs(a - b) < 0.01;
  assert.ok(near(cellWidth, Math.round(cellWidth)) && near(cellHeight, Math.round(cellHeight)),
    `${what}: cells of whole pixels, not ${cellWidth}x${cellHeight}`);
  assert.ok(cellHeight / cellWidth > 1.6 && cellHeight / cellWidth < 1.95, `${what}: cells nearly 9 by 16`);
  cells.forEach(([left, top, w, h], i) => {
    const row = Math.floor(i / 80);
    const column = i % 80;
    assert.ok(near(w, cellWidth) && near(h, cellHeight), `${what}: cell ${i} is ${w}x${h}`);
    assert.ok(near(left, cells[0][0] + column * cellWidth) && near(top, cells[0][1] + row * cellHeight),
      `${what}: cell (${row + 1},${column + 1}) in its place`);
    assert.ok(near(left, Math.round(left)) && near(top, Math.round(top)), `${what}: cell ${i} on a whole pixel`);
  });
  const [right, bottom] = [cells[79][0] + cellWidth, cells[1999][1] + cellHeight];
  assert.ok(cells[0][0] >= 0 && cells[0][1] >= 0 && right <= width + 0.01 && bottom <= height + 0.01,
    `${what}: the grid fits the window`);
  return { cellWidth, cellHeight };
}

describe('fitting the window', () => {
  const windows = [
    ['a small window', { width: 640, height: 400 }],
    ['a laptop', { width: 1366, height: 768 }],
    ['a high-density screen', { width: 1280, height: 800, deviceScaleFactor: 2 }],
    ['a phone held upright', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ];
  for (const [name, viewport] of windows) {
    test(`${name}: cells of whole device pixels, as large as fit`, async (t) => {
      const page = await program(t, { viewport });
      const { cellWidth, cellHeight } = expectWholePixelGrid(await measure(page), name);
      // The next larger cell of the same shape, in whole device pixels, would not fit.
      const ratio = viewport.deviceScaleFactor || 1;
      const larger = cellHeight + 1;
      const status = 40 * ratio;
      assert.ok(Math.round(larger * 9 / 16) * 80 > viewport.width * ratio || larger * 25 > viewport.height * ratio - status,
        `${name}: ${cellWidth}x${cellHeight} is the largest cell that fits`);
    });
  }

  test('a resized window refits the grid and keeps what it shows', async (t) => {
    const page = await program(t, { viewport: { width: 800, height: 500 } });
    const before = expectWholePixelGrid(await measure(page), 'before');
    await page.setViewport({ width: 1600, height: 1000 });
    await page.waitForFunction(() => document.querySelector('#screen > .row > span').getBoundingClientRect().width > 10);
    const after = expectWholePixelGrid(await measure(page), 'after');
    assert.ok(after.cellHeight > before.cellHeight, 'larger cells in a larger window');
    await waitForScreen(page, shows(golden('menu'), 12, 10), 'the menu still shown');
  });
});

// Where the grid, the status row's button and the generator's form stand, in CSS pixels.
async function boxes(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const b = element.getBoundingClientRect();
      return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height };
    };
    const cells = document.querySelectorAll('#screen > .row > span');
    const first = box(cells[0]);
    const last = box(cells[cells.length - 1]);
    const maker = document.getElementById('maker');
    return {
      window: { width: window.innerWidth, height: window.innerHeight },
      grid: { left: first.left, top: first.top, right: last.right, bottom: last.bottom },
      button: box(document.getElementById('make-open')),
      maker: maker.open ? { ...box(maker), scrollWidth: maker.scrollWidth, clientWidth: maker.clientWidth,
        scrollHeight: maker.scrollHeight, clientHeight: maker.clientHeight } : null,
    };
  });
}

// Each format the generator offers, as the form shows it: the box of its whole text (name and
// summary) and whether any of that text is cut off inside its own element.
async function formatChoices(page) {
  return page.evaluate(async () => {
    const worker = new Worker('generator-worker.js', { type: 'module' });
    const offered = await new Promise((resolve) => {
      worker.onmessage = ({ data }) => resolve(data.formats);
      worker.postMessage({ kind: 'formats' });
    });
    worker.terminate();
    const maker = document.getElementById('maker');
    return offered.map(({ name, summary }) => {
      const shown = [...maker.querySelectorAll('label')].find((label) => {
        const text = label.textContent.replace(/\s+/g, ' ').trim();
        return text.startsWith(name) && text.endsWith(summary);
      });
      if (!shown) return { name, shown: false };
      const range = document.createRange();
      range.selectNodeContents(shown);
      const b = range.getBoundingClientRect();
      return { name, shown: true, left: b.left, right: b.right, clipped: shown.scrollWidth > shown.clientWidth };
    });
  });
}

describe('the page and the generator\'s form on a desktop and on a phone', () => {
  const windows = [
    ['a 1280-pixel window', { width: 1280, height: 800 }],
    ['a phone held upright', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ];
  for (const [name, viewport] of windows) {
    test(`${name}: the grid fills the width, the button stands at its foot, and the form shows every format whole`, async (t) => {
      const page = await program(t, { viewport });
      const page1 = await boxes(page);
      const { grid, button } = page1;
      const width = page1.window.width;
      assert.ok(grid.right - grid.left >= 0.9 * width, `${name}: the grid ${grid.right - grid.left} wide of ${width}`);
      if (viewport.height > viewport.width) assert.ok(grid.top < 1, `${name}: the grid at the top, not at ${grid.top}`);
      assert.ok(button.left >= grid.left - 0.5 && button.right <= grid.right + 0.5,
        `${name}: the button (${button.left} to ${button.right}) within the grid's width (${grid.left} to ${grid.right})`);
      assert.ok(button.top >= grid.bottom - 0.5 && button.bottom <= grid.bottom + 40.5,
        `${name}: the button (${button.top} to ${button.bottom}) right under the grid (its foot at ${grid.bottom})`);

      await page.click('#make-open');
      await page.waitForFunction(() => document.getElementById('maker-format').textContent.includes('csv'));
      const { maker } = await boxes(page);
      assert.ok(maker.left >= 0 && maker.right <= width && maker.top >= 0 && maker.bottom <= page1.window.height,
        `${name}: the form within the window (${JSON.stringify(maker)})`);
      assert.ok(maker.scrollWidth <= maker.clientWidth, `${name}: nothing in the form wider than the form`);
      if (!viewport.isMobile) assert.ok(maker.scrollHeight <= maker.clientHeight, `${name}: the whole form shown at once`);
      const choices = await formatChoices(page);
      assert.ok(choices.length >= 6, `${name}: the formats offered`);
      for (const choice of choices) {
        assert.ok(choice.shown, `${name}: ${choice.name} shown with its summary`);
        assert.ok(!choice.clipped && choice.left >= maker.left && choice.right <= maker.right && choice.right <= width,
          `${name}: ${choice.name} whole within the form (${choice.left} to ${choice.right}; the form ${maker.left} to ${maker.right})`);
      }
      const make = await page.$eval('#maker-make', (b) => b.getBoundingClientRect().toJSON());
      assert.ok(make.left >= maker.left && make.right <= maker.right, `${name}: the form's button within the form`);
    });
  }
});

describe('a phone', () => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

  test('a tap brings up the on-screen keyboard, and its typing reaches the program', async (t) => {
    const page = await program(t, { viewport: phone });
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'typing');
    await page.tap('#screen');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the hidden input has the focus');
    const cdp = await page.createCDPSession();
    // An on-screen keyboard inserts text rather than pressing keys.
    await cdp.send('Input.insertText', { text: '25' });
    await waitForScreen(page, menuWithReply('25'), '25 typed');
    // Its Backspace deletes from the input: the blank kept there gives it something to delete.
    await page.evaluate(() => {
      const typing = document.getElementById('typing');
      typing.setSelectionRange(0, typing.value.length);
      document.execCommand('delete');
    });
    await waitForScreen(page, menuWithReply('2'), 'the 5 erased');
    await cdp.send('Input.insertText', { text: '\n' });
    await waitForScreen(page, rowIs(4, aboutRow), 'About');
  });

  test('a word composed by the keyboard reaches the program once, when it is committed', async (t) => {
    const page = await program(t, { viewport: phone });
    await page.tap('#screen');
    const cdp = await page.createCDPSession();
    await cdp.send('Input.imeSetComposition', { text: '3', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: '3.0', selectionStart: 3, selectionEnd: 3 });
    await cdp.send('Input.insertText', { text: '3.0' });
    await waitForScreen(page, menuWithReply('3.0'), '3.0 typed once');
    await cdp.send('Input.insertText', { text: '\n' });
    await waitForScreen(page, rowIs(4, helpRow), 'Help');
  });
});
