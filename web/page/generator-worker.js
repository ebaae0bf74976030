// Makes the generator's files for the page, away from the page's own thread. The page sends the
// options as typed, by their command-line names; this worker judges them, as the command line
// does, and answers with the file's bytes or with one line that says what is wrong.
'use strict';

importScripts('generator.js');

// What the page calls each format's file.
const files = { csv: ['csv', 'text/csv'], tsv: ['tsv', 'text/tab-separated-values'], ndjson: ['ndjson', 'application/x-ndjson'],
  json: ['json', 'application/json'], card: ['txt', 'text/plain'], sql: ['sql', 'application/sql'] };

const ready = createGenerator({ print: () => {}, printErr: () => {} }).then((module) => {
  const formats = Array.from({ length: module._mimeon_format_count() }, (_, i) => {
    const name = module.UTF8ToString(module._mimeon_format_name(i));
    const [extension, mediaType] = files[name] || ['txt', 'application/octet-stream'];
    return { name, summary: module.UTF8ToString(module._mimeon_format_summary(i)),
      takesFields: !!module._mimeon_format_takes_fields(i), extension, mediaType };
  });
  const fields = Array.from({ length: module._mimeon_field_count() }, (_, i) => module.UTF8ToString(module._mimeon_field_name(i)));
  return { module, formats, fields };
});

// The page makes a file in memory: up to this many records.
const mostRecords = 100000;
const largest = 0xFFFFFFFFFFFFFFFFn;

// A whole number as the command line reads one (decimal, or 0x and hexadecimal), or null.
function wholeNumber(text) {
  if (!/^([0-9]{1,20}|0[xX][0-9a-fA-F]{1,16})$/.test(text)) return null;
  const value = BigInt(text);
  return value <= largest ? value : null;
}

// The bytes, or the one line that says why there are none.
function make(module, formats, options) {
  const index = formats.findIndex((format) => format.name === options.format);
  if (index < 0) return { why: `unknown format '${options.format}'` };
  const count = wholeNumber(options.count ?? '');
  if (count === null || count < 1n || count > BigInt(mostRecords)) return { why: `the number of records is a whole number from 1 to ${mostRecords}` };
  const seed = wholeNumber(options.seed ?? '');
  if (seed === null) return { why: `the seed is a whole number from 0 to ${largest}, or 0x and up to 16 hexadecimal digits` };
  const start = wholeNumber(options.start ?? '0');
  if (start === null) return { why: `the first record's number is a whole number from 0 to ${largest}` };
  if (options.fields !== undefined && !formats[index].takesFields) return { why: `the format ${options.format} has no columns to choose` };
  if (options.fields === '') return { why: 'choose at least one column' };
  const half = (n) => [Number(n >> 32n), Number(n & 0xFFFFFFFFn)];
  const made = module.ccall('mimeon_make', 'number', ['number', 'number', 'number', 'number', 'number', 'number', 'string', 'number'],
    [...half(seed), ...half(start), Number(count), index, options.fields ?? null, 'unique' in options ? 1 : 0]);
  if (!made) return { why: module.UTF8ToString(module._mimeon_failure()) };
  const at = module._mimeon_made_bytes();
  const bytes = module.HEAPU8.slice(at, at + module._mimeon_made_size());
  module._mimeon_make(0, 0, 0, 0, 0, -1, 0, 0);  // gives the memory back
  return { bytes, seed: seed.toString(), count: count.toString(), start: start.toString() };
}

onmessage = async ({ data }) => {
  try {
    const { module, formats, fields } = await ready;
    if (data.kind === 'formats') {
      postMessage({ kind: 'formats', formats, fields });
      return;
    }
    const made = make(module, formats, data.options);
    if (made.why) postMessage({ kind: 'failed', why: made.why });
    else postMessage({ kind: 'made', ...made }, [made.bytes.buffer]);
  } catch (error) {
    postMessage({ kind: 'failed', why: String(error && error.message ? error.message : error) });
  }
};
