// Mimeon for pages, workers and bundlers: the files beside this one, each fetched once, on the
// first call that needs it; a module compiled while it downloads when the server gives it as
// application/wasm.
import { bindTo } from './api.js';

async function fetched(name) {
  const url = new URL(`./${name}`, import.meta.url);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`mimeon: ${url} could not be loaded (HTTP status ${response.status})`);
  return response;
}

export const { people, records, text, bytes, check, formats, fields } = bindTo({
  async instantiate(name, imports) {
    const response = await fetched(name);
    if (typeof WebAssembly.instantiateStreaming === 'function' && response.headers.get('Content-Type')?.split(';')[0].trim() === 'application/wasm') {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    return WebAssembly.instantiate(await response.arrayBuffer(), imports);
  },
  table: async () => new Uint8Array(await (await fetched('mimeon-us.data')).arrayBuffer()),
  // Chromium's measure of its heap, where it gives one; else the 4 GiB a 64-bit V8 takes by
  // default.
  heapLeft: () => (performance.memory ? performance.memory.jsHeapSizeLimit - performance.memory.usedJSHeapSize : 2 ** 32),
  gunzip: async (bytes) => new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer()),
});
