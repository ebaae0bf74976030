// Mimeon for Node.js: the files beside this one, each read and compiled once, on the first call
// that needs it.
import { Buffer, isAscii } from 'node:buffer';
import { readFile } from 'node:fs/promises';
import { getHeapStatistics } from 'node:v8';
import { gunzip } from 'node:zlib';
import { bindTo } from './api.js';

const file = (name) => readFile(new URL(`./${name}`, import.meta.url));

export const { people, records, text, bytes, check, formats, fields } = bindTo({
  instantiate: async (name, imports) => WebAssembly.instantiate(await file(name), imports),
  table: () => file('mimeon-us.data'),
  // In one piece of the unpacked size (the gzip trailer's): three times as fast as in zlib's
  // default pieces, each a turn of the event loop.
  gunzip: (bytes) => new Promise((resolve, reject) => {
    gunzip(bytes, { chunkSize: Math.max(bytes.readUInt32LE(bytes.length - 4), 1024) }, (error, out) => (error ? reject(error) : resolve(out)));
  }),
  // ASCII as Latin-1, which V8 copies as it is, where TextDecoder checks UTF-8 as it goes: a
  // third of the time for text()'s strings.
  ascii: (bytes) => (isAscii(bytes) ? Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).toString('latin1') : null),
  heapLeft() {
    const heap = getHeapStatistics();
    return heap.heap_size_limit - heap.used_heap_size;
  },
});
