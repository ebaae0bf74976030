// Editing a reply in the page with the keys of a PC keyboard: Backspace, Left arrow and Esc,
// keys without a character, control keys shown as their glyphs, characters outside ASCII,
// replies that wrap past column 80, the full line of 255 characters, and any storm of keys.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { programPages, aboutRow, disclaimerRow, golden, helpRow, menuWithReply, rowIs, shows, type,
  waitForScreen, withRow } from './harness.mjs';

const { program } = programPages();

// The menu with `rows` of reply text from row 12 on (the first after " Choose. ").
function menuWithRows(rows, cursorRow, cursorColumn) {
  let expected = golden('menu');
  rows.forEach((text, i) => { expected = withRow(expected, 12 + i, (i === 0 ? ' Choose. ' : '') + text); });
  return shows(expected, cursorRow, cursorColumn);
}

async function paste(page, text) {
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

const left = { key: 'ArrowLeft' };
const press = (key) => ({ key });

describe('editing keys', () => {
  // Keys typed at " Choose. ", what then stands after the prompt, where the cursor is, and a row
  // of the screen that Enter leads to.
  const cases = [
    ['Backspace', ['25\b'], '2', 11, aboutRow],
    ['Left arrow', ['25', left], '2', 11, aboutRow],
    ['Shift+Left arrow', ['25', press('Shift+ArrowLeft')], '2', 11, aboutRow],
    ['Backspace and Left on an empty line', ['\b\b', left, '2'], '2', 11, aboutRow],
    // Keys without a character go in as code 0, shown blank; the number ends there.
    ['Right arrow then 5', ['3', press('ArrowRight'), '5'], '3 5', 13, helpRow],
    ['Delete', ['3', press('Delete')], '3', 12, helpRow],
    ['F1', ['2', press('F1')], '2', 12, aboutRow],
    ['Home', ['2', press('Home')], '2', 12, aboutRow],
    ['Ctrl+Left arrow', ['2', press('Control+ArrowLeft')], '2', 12, aboutRow],
    ['Alt+5', ['2', press('Alt+Digit5')], '2', 12, aboutRow],
    // Control codes are echoed as their code page 437 glyphs, never acted on.
    ['Tab', ['2\t'], '2\u25cb', 12, aboutRow],
    ['Ctrl+G', ['2', press('Control+KeyG')], '2\u2022', 12, aboutRow],
    ['Ctrl+Enter', ['2', press('Control+Enter')], '2\u25d9', 12, aboutRow],
    ['Ctrl+H is Backspace', ['25', press('Control+KeyH')], '2', 11, aboutRow],
    // Characters outside ASCII: code page 437 where it has them, else a key without a character.
    ['é and ñ', ['2éñ'], '2éñ', 13, aboutRow],
    ['€ and an emoji', ['4€😀'], '4  ', 13, disclaimerRow],
  ];
  for (const [name, keys, shown, column, result] of cases) {
    test(name, async (t) => {
      const page = await program(t);
      await type(page, ...keys);
      await waitForScreen(page, menuWithRows([shown], 12, column), `"${shown}" with the cursor in column ${column}`);
      await type(page, '\r');
      await waitForScreen(page, rowIs(4, result), result);
    });
  }

  test('Esc erases the whole reply', async (t) => {
    const page = await program(t);
    await type(page, '99');
    await waitForScreen(page, menuWithReply('99'), '99 typed');
    await type(page, '\x1b');
    await waitForScreen(page, menuWithReply(), 'the reply erased');
    await type(page, '3\r');
    await waitForScreen(page, rowIs(4, helpRow), 'Help');
  });

  test('what is pasted is typed, line breaks as Enter', async (t) => {
    const page = await program(t);
    await paste(page, '3\r\n\n2\r');
    await waitForScreen(page, rowIs(4, aboutRow), 'About after Help');
  });

  test('a paste of 100,000 characters is typed to the end and the page goes on', async (t) => {
    const page = await program(t);
    await paste(page, '9'.repeat(100000));
    await type(page, '\x1b3\r');
    await waitForScreen(page, rowIs(4, helpRow), 'Help after the paste, erased by Esc', 60000);
  });
});

// The reply starts in column 10: 71 characters fill row 12, the 72nd goes to (13, 1).
const firstRow = '0'.repeat(71);

describe('long replies', () => {
  test('Backspace crosses back to column 80 of the row above', async (t) => {
    const page = await program(t);
    await page.keyboard.type(`${firstRow}2`);
    await waitForScreen(page, menuWithRows([firstRow, '2'], 13, 2), 'a reply on two rows');
    await type(page, '\b');
    await waitForScreen(page, menuWithRows([firstRow, ''], 13, 1), 'the 2 erased');
    await type(page, '\b');
    await waitForScreen(page, menuWithRows([firstRow.slice(1)], 12, 80), 'back on row 12');
    await type(page, '3\r');
    await waitForScreen(page, rowIs(4, helpRow), 'Help');
  });

  test('Esc erases both rows', async (t) => {
    const page = await program(t);
    await page.keyboard.type(`${firstRow}12`);
    await waitForScreen(page, menuWithRows([firstRow, '12'], 13, 3), 'a reply on two rows');
    await type(page, '\x1b');
    await waitForScreen(page, menuWithReply(), 'the reply erased');
    await type(page, '2\r');
    await waitForScreen(page, rowIs(4, aboutRow), 'About');
  });

  test('the 256th character is ignored', async (t) => {
    const page = await program(t);
    const zeros = '0'.repeat(80);
    await page.keyboard.type(`${'0'.repeat(254)}2`);
    await waitForScreen(page, menuWithRows([firstRow, zeros, zeros, `${'0'.repeat(23)}2`], 15, 25), 'a full line');
    // Had the 9 been taken, Backspace would erase it and leave the 2.
    await type(page, '9\b');
    await waitForScreen(page, menuWithRows([firstRow, zeros, zeros, '0'.repeat(23)], 15, 24), 'the 2 erased');
    await type(page, '3\r');
    await waitForScreen(page, rowIs(4, helpRow), 'Help');
  });

  test('a storm of every kind of key leaves the program answering', async (t) => {
    const page = await program(t);
    // A fixed pseudo-random mix of characters, control keys, keys without a character and
    // characters from outside code page 437; no Enter, so it all goes into one reply.
    const pool = ['a', 'Z', '7', '.', '&', ' ', '~', 'é', 'ß', '€', '😀', 'Ω', '\b', '\t', '\x1b',
      press('ArrowLeft'), press('ArrowRight'), press('F5'), press('Insert'), press('Control+KeyA'), press('Alt+KeyX')];
    let seed = 12345;
    const keys = Array.from({ length: 600 }, () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return pool[seed % pool.length];
    });
    await type(page, ...keys);
    await type(page, '\x1b');
    await waitForScreen(page, menuWithReply(), 'the storm taken and the reply erased', 20000);
    await type(page, '2\r');
    await waitForScreen(page, rowIs(4, aboutRow), 'About');
  });
});
