// Mimeon for pages, workers and bundlers: the .wasm beside this file, fetched once, on the first
// call, and compiled while it downloads when the server gives it as application/wasm.
import { bindTo } from './api.js';

export const { people, records, text, bytes, check, formats, fields } = bindTo(async (imports) => {
  const url = new URL('./mimeon.wasm', import.meta.url);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`mimeon: ${url} could not be loaded (HTTP status ${response.status})`);
  if (typeof WebAssembly.instantiateStreaming === 'function' && response.headers.get('Content-Type')?.split(';')[0].trim() === 'application/wasm') {
    return WebAssembly.instantiateStreaming(response, imports);
  }
  return WebAssembly.instantiate(await response.arrayBuffer(), imports);
});
