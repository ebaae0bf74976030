// Makes the generator's files for the page, away from the page's own thread.
'use strict';

importScripts('generator.js');

const ready = createGenerator({ print: () => {}, printErr: () => {} }).then((module) => {
  const formats = Array.from({ length: module._mimeon_format_count() }, (_, i) => ({
    name: module.UTF8ToString(module._mimeon_format_name(i)),
    summary: module.UTF8ToString(module._mimeon_format_summary(i)),
  }));
  return { module, formats };
});

onmessage = async ({ data }) => {
  try {
    const { module, formats } = await ready;
    if (data.kind === 'formats') {
      postMessage({ kind: 'formats', formats });
      return;
    }
    const index = formats.findIndex((format) => format.name === data.format);
    if (!Number.isInteger(data.count) || data.count < 1 || data.count > 100000) {
      postMessage({ kind: 'failed', why: 'the number of records is 1 to 100000' });
      return;
    }
    const seed = BigInt(data.seed);
    const made = module._mimeon_make(Number(seed >> 32n), Number(seed & 0xFFFFFFFFn), data.count, index);
    if (!made) {
      postMessage({ kind: 'failed', why: module.UTF8ToString(module._mimeon_failure()) });
      return;
    }
    const start = module._mimeon_made_bytes();
    const bytes = module.HEAPU8.slice(start, start + module._mimeon_made_size());
    module._mimeon_make(0, 0, 0, -1);  // gives the memory back
    postMessage({ kind: 'made', bytes }, [bytes.buffer]);
  } catch (error) {
    postMessage({ kind: 'failed', why: String(error && error.message ? error.message : error) });
  }
};
