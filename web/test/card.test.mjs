// The identity card in the page: drawn from the page's local clock exactly as the terminal
// program draws it (the same tick gives the same identity, cell for cell and colour for colour),
// and, on the live clock, always framed and holding values from the tables and in range.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';

import { programPages, cardTitle, colourFaults, grey, menuWithReply, red, screenDump, type,
  waitForScreen } from './harness.mjs';

function reference(...args) {
  const program = process.env.MIMEON_CARD_REFERENCE;
  if (!program) throw new Error('MIMEON_CARD_REFERENCE is not set: run these tests through ctest (scripts/test)');
  return JSON.parse(execFileSync(program, args.map(String), { encoding: 'utf8' }));
}

const { program } = programPages();

const cardUp = (s) => s.rows[1].trimEnd() === cardTitle && s.rows[11].startsWith(' Press enter. ')
  && s.cursor.row === 12 && s.cursor.column === 15;

async function drawCard(page) {
  await waitForScreen(page, menuWithReply(), 'the menu');
  await type(page, '1\r');
  const s = await waitForScreen(page, cardUp, 'the card');
  await type(page, '\r');
  return s;
}

describe('the local clock', () => {
  // The wall clock stands still at `instant` in `zone`; the page must read the local time of day
  // `seconds` and `milliseconds` from it, and draw what the program draws from that reading.
  // 12:00:00.053 and 12:00:00.054 lie on either side of a clock tick.
  const cases = [
    ['UTC', '2026-12-22T00:00:00.000Z', 0, 0],
    ['America/New_York', '2026-07-01T16:34:56.789Z', 45296, 789],
    ['Asia/Kolkata', '2026-12-22T18:29:59.999Z', 86399, 999],
    ['Australia/Adelaide', '2026-12-22T01:30:00.053Z', 43200, 53],
    ['Australia/Adelaide', '2026-12-22T01:30:00.054Z', 43200, 54],
  ];
  const cards = new Map();
  for (const [zone, instant, seconds, milliseconds] of cases) {
    test(`${instant} in ${zone} draws the card of ${seconds} s ${milliseconds} ms after local midnight`, async (t) => {
      const page = await program(t, { timezone: zone, fixedTime: Date.parse(instant) });
      const want = reference(seconds, milliseconds);
      // Two cards within one tick are the same card.
      for (const attempt of ['first', 'second']) {
        const s = await drawCard(page);
        assert.deepEqual(s.rows, want.rows, `${attempt} card\n${screenDump(s)}`);
        assert.deepEqual(s.fg, want.attributes.map((a) => a & 15), `${attempt} card: foregrounds`);
        assert.deepEqual(s.bg, want.attributes.map((a) => (a >> 4) & 7), `${attempt} card: backgrounds`);
        assert.deepEqual(s.blink, want.attributes.map((a) => (a & 128) !== 0), `${attempt} card: blink`);
        assert.deepEqual([s.cursor.row, s.cursor.column], want.cursor);
      }
      cards.set(`${seconds}.${milliseconds}`, want.rows.join('\n'));
    });
  }
  test('a tick later is another identity', () => {
    assert.equal(cards.size, cases.length, 'every case above ran');
    assert.notEqual(cards.get('43200.53'), cards.get('43200.54'));
  });
});

describe('cards on the live clock', () => {
  test('every card is framed and holds values of the tables and in their ranges', async (t) => {
    const tables = reference('tables');
    const page = await program(t);
    for (let card = 0; card < 4; ++card) {
      const s = await drawCard(page);
      const dump = screenDump(s);
      const framed = (row) => {
        const text = s.rows[row - 1];
        assert.equal(text.slice(36).trim(), '', `row ${row}: nothing after the bar\n${dump}`);
        assert.equal(text[35], '|', `row ${row}: the bar in column 36\n${dump}`);
        return text.slice(0, 36);
      };
      const match = (row, pattern) => {
        const fields = framed(row).match(pattern);
        assert.ok(fields, `row ${row} is ${pattern}\n${dump}`);
        return fields.slice(1);
      };
      const inRange = (value, low, high, what) => {
        assert.ok(Number(value) >= low && Number(value) <= high, `${what} ${value} in ${low} to ${high}\n${dump}`);
      };
      assert.equal(s.rows[0].trim(), '');
      assert.equal(s.rows[1].trimEnd(), cardTitle);
      assert.equal(s.rows[2], ` |${' '.repeat(33)}| `.padEnd(80));
      const [first, last] = match(4, /^ \| (\S+) (\S+) +\|$/);
      assert.ok(tables.firstNames.includes(first), `first name ${first}`);
      assert.ok(tables.lastNames.includes(last), `last name ${last}`);
      const [house, street] = match(5, /^ \| (\d+) (.+?) +\|$/);
      inRange(house, 100, 3099, 'house number');
      assert.ok(tables.streets.includes(street), `street ${street}`);
      const [city] = match(6, /^ \| (.+?) +\|$/);
      const cityRow = tables.cityLines.indexOf(city);
      assert.ok(cityRow >= 0, `city line ${city}`);
      const [area, prefix, line] = match(7, /^ \| Phone: (\(\d{3}\)) (\d+) - (\d+) +\|$/);
      assert.equal(area, tables.areaCodes[cityRow], 'the area code of the city');
      inRange(prefix, 99, 999, 'phone prefix');
      inRange(line, 999, 9999, 'phone line');
      const [month, day, year] = match(8, /^ \| D\.O\.B\. {2}(\d+) \/ (\d+) \/ (\d+) +\|$/);
      inRange(month, 1, 12, 'month');
      inRange(day, 1, 28, 'day');
      inRange(year, 60, 84, 'year');
      match(9, /^ \| {33}\|$/);
      assert.equal(s.rows[9].trimEnd(), cardTitle);
      for (let row = 13; row <= 25; ++row) assert.equal(s.rows[row - 1].trim(), '', `row ${row} blank`);
      assert.equal(colourFaults(s, 1, 11, red), '');
      assert.equal(colourFaults(s, 12, 12, grey), '');
    }
  });
});
