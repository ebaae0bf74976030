// Makes the generator's files for the page, away from the page's own thread. The page sends the
// options as typed, by their command-line names; the generator judges them as it judges the
// command line's, and this worker answers with the file's bytes or with its one-line reason.
'use strict';

importScripts('generator.js');

const ready = createGenerator({ print: () => {}, printErr: () => {} }).then((module) => {
  const text = (pointer) => module.UTF8ToString(pointer);
  const formats = Array.from({ length: module._mimeon_format_count() }, (_, i) => ({
    name: text(module._mimeon_format_text(i, 0)),
    summary: text(module._mimeon_format_text(i, 1)),
    extension: text(module._mimeon_format_text(i, 2)),
    mediaType: text(module._mimeon_format_text(i, 3)),
    takesFields: !!module._mimeon_format_takes_fields(i),
  }));
  const fields = Array.from({ length: module._mimeon_field_count() }, (_, i) => ({
    name: text(module._mimeon_field_name(i)), defaultPlace: module._mimeon_field_default_place(i) }));
  return { module, formats, fields };
});

// The bytes, or the one line that says why there are none.
function make(module, options) {
  const why = () => ({ why: module.UTF8ToString(module._mimeon_failure()) });
  module._mimeon_request_new();
  for (const [name, value] of Object.entries(options)) {
    if (!module.ccall('mimeon_request_set', 'number', ['string', 'string'], [name, String(value)])) return why();
  }
  if (!module._mimeon_make()) return why();
  const at = module._mimeon_made_bytes();
  const bytes = module.HEAPU8.slice(at, at + module._mimeon_made_size());
  module._mimeon_made_free();
  const number = (which) => module.UTF8ToString(module._mimeon_request_number(which));
  return { bytes, count: number(0), seed: number(1), start: number(2) };
}

onmessage = async ({ data }) => {
  try {
    const { module, formats, fields } = await ready;
    if (data.kind === 'formats') {
      postMessage({ kind: 'formats', formats, fields });
      return;
    }
    const made = make(module, data.options);
    if (made.why) postMessage({ kind: 'failed', why: made.why });
    else postMessage({ kind: 'made', ...made }, [made.bytes.buffer]);
  } catch (error) {
    postMessage({ kind: 'failed', why: String(error && error.message ? error.message : error) });
  }
};
