// Mimeon for pages, workers and bundlers: the .wasm beside this file, fetched once, on the first call.
import { bindTo } from './api.js';

export const { people, records, text, bytes, check, formats, fields } = bindTo(async () => {
  const url = new URL('./mimeon.wasm', import.meta.url);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`mimeon: ${url} could not be loaded (HTTP status ${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
});
