// Mimeon for Node.js: the .wasm beside this file, read and compiled once, on the first call.
import { readFile } from 'node:fs/promises';
import { bindTo } from './api.js';

export const { people, records, text, bytes, check, formats, fields } = bindTo(
  async (imports) => WebAssembly.instantiate(await readFile(new URL('./mimeon.wasm', import.meta.url)), imports));
