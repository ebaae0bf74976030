// The package's interface over the generator compiled to WebAssembly (mimeon.wasm, and
// mimeon-us.wasm for the national data set). Options are turned into the command line's option
// texts and set on a run request in the module, which judges them with the command line's own
// messages; the run's bytes are pulled block by block. people() and records() take the card's
// people block by block as JSON, and the national data set's as slots of numbers and texts
// (peopleRun).

// Option names as JavaScript spells them, each with the command line's name and how its value
// is given. `people` options are taken by every function; `text` ones only by text() and bytes().
const peopleOptions = {
  count: ['count', 'whole'],
  seed: ['seed', 'whole'],
  start: ['start', 'whole'],
  fields: ['fields', 'list'],
  unique: ['unique', 'flag'],
  state: ['state', 'list'],
  minAge: ['min-age', 'whole'],
  maxAge: ['max-age', 'whole'],
  asOf: ['as-of', 'date'],
  sex: ['sex', 'string'],
  data: ['data', 'string'],
};
const textOptions = {
  ...peopleOptions,
  format: ['format', 'string'],
  noHeader: ['no-header', 'flag'],
  crlf: ['crlf', 'flag'],
  color: ['color', 'color'],
  table: ['table', 'string'],
};
const describe = (value) => (value === null ? 'null' : Array.isArray(value) ? 'an array'
  : `${/^[aeiou]/.test(typeof value) ? 'an' : 'a'} ${typeof value}`);
const quoted = (text) => `'${String(text).replace(/[^\x20-\x5b\x5d-\x7e]/g,
  (c) => [...new TextEncoder().encode(c)].map((b) => `\\x${b.toString(16).padStart(2, '0')}`).join(''))}'`;

// The option's value as the command line's text, or null for a flag that is set; undefined
// for an option left out.
function optionText(name, option, kind, value) {
  const wrongType = (what) => new TypeError(`--${option}: ${what}, not ${describe(value)}`);
  switch (kind) {
    case 'whole':
      if (typeof value === 'bigint' || typeof value === 'string') return String(value);
      if (typeof value !== 'number') throw wrongType('a number, a bigint or a decimal string');
      if (Number.isInteger(value) && !Number.isSafeInteger(value)) {
        throw new RangeError(`--${option}: ${value} is past 2^53 - 1, where numbers lose digits: give a bigint or a decimal string`);
      }
      return String(value);
    case 'list':
      if (typeof value === 'string') return value;
      if (!Array.isArray(value) || !value.every((item) => typeof item === 'string')) {
        throw wrongType('an array of strings or a string separated by commas');
      }
      return value.join(',');
    case 'flag':
      if (typeof value !== 'boolean') throw wrongType('true or false');
      return value ? null : undefined;
    case 'color':
      if (typeof value === 'boolean') return value ? 'always' : 'never';
      if (typeof value !== 'string') throw wrongType('true, false or a string');
      return value;
    case 'date':
      if (value instanceof Date) {
        if (Number.isNaN(value.getTime())) throw new RangeError(`--${option}: the Date is not a valid date`);
        return value.toISOString().slice(0, 10);
      }
      if (typeof value !== 'string') throw wrongType('a date YYYY-MM-DD or a Date');
      return value;
    default:
      if (typeof value !== 'string') throw wrongType('a string');
      return value;
  }
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// What the module imports: the clock (for --as-of's today), the end of a program (which a module
// of functions reaches only by a fault of its own) and a note that its memory grew.
function imports(memory) {
  return {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      clock_time_get(clock, precision, at) {
        // Nanoseconds: since 1970 for the real-time clock, since the start for the others.
        const time = clock === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
        new DataView(memory().buffer).setBigUint64(at, time, true);
        return 0;
      },
      proc_exit(status) {
        throw new WebAssembly.RuntimeError(`mimeon: the module stopped with status ${status}`);
      },
    },
  };
}
// The module's exports and the few helpers the calls below need. Views of its memory are made
// anew for each use, as the memory may have grown since.
function moduleOf(exports) {
  exports._initialize();
  const heap = () => new Uint8Array(exports.memory.buffer);
  const text = (at) => {
    const all = heap();
    return decoder.decode(all.subarray(at, all.indexOf(0, at)));
  };
  return {
    ...exports,
    // The strings made of the national data set's texts (peopleRun): names by their address,
    // places' texts by field and row.
    tableStrings: { names: new Map(), places: {} },
    bytes: (at, size) => heap().subarray(at, at + size),
    text,
    // mimeon_request_set with its texts copied into the module's memory for the call: '' when
    // the option is set, else the one-line reason.
    setOption(request, option, value) {
      const copies = [];
      try {
        for (const part of [option, value]) {
          if (part === null) {
            copies.push(0);
            continue;
          }
          const bytes = encoder.encode(part);
          const at = exports.malloc(bytes.length + 1);
          if (!at) return `--${option}: no memory left for its value`;
          copies.push(at);
          const all = heap();
          all.set(bytes, at);
          all[at + bytes.length] = 0;
        }
        return exports.mimeon_request_set(request, ...copies) ? '' : text(exports.mimeon_failure());
      } finally {
        for (const at of copies) exports.free(at);
      }
    },
  };
}

// A request in the module set from `options`; throws TypeError or RangeError with the one-line
// message. The caller frees it.
function makeRequest(module, options, taken, format) {
  if (options === null || typeof options !== 'object') throw new TypeError(`the options are an object, not ${describe(options)}`);
  const texts = [];
  if (format) texts.push(['format', format]);
  for (const [name, value] of Object.entries(options)) {
    if (value === undefined) continue;
    const entry = Object.hasOwn(taken, name) ? taken[name] : undefined;
    if (!entry) {
      throw new TypeError(`unknown option ${quoted(name)} (the options are ${Object.keys(taken).join(', ')})`);
    }
    const text = optionText(name, entry[0], entry[1], value);
    if (text === undefined) continue;
    if (text !== null && text.includes('\0')) throw new RangeError(`--${entry[0]}: ${quoted(text)} holds a NUL character`);
    texts.push([entry[0], text]);
  }
  if (!texts.some(([option]) => option === 'seed')) {
    // As the command line does: a random seed, from the system's random source.
    texts.push(['seed', globalThis.crypto.getRandomValues(new BigUint64Array(1))[0].toString()]);
  }
  const request = module.mimeon_request_new();
  for (const [option, text] of texts) {
    const problem = module.setOption(request, option, text);
    if (problem) {
      module.mimeon_request_free(request);
      throw new RangeError(problem);
    }
  }
  return request;
}

const requestNumber = (module, request, which) => BigInt(module.text(module.mimeon_request_number(request, which)));

// Runs not ended by their iterator (one dropped unfinished) are freed when it is collected.
const unfinished = new FinalizationRegistry((end) => end());

// A run of the request in the module: next() gives each block's bytes (a view of the module's
// memory, valid until the next call) and null after the last; end() frees it.
function startRun(module, request, asArrays) {
  const run = module.mimeon_run_new(request, asArrays ? 1 : 0);
  if (!run) {
    module.mimeon_request_free(request);
    throw new RangeError(module.text(module.mimeon_failure()));
  }
  return {
    next() {
      const size = module.mimeon_run_next(run);
      if (size < 0) throw new Error(module.text(module.mimeon_failure()));
      if (size === 0) return null;
      return module.bytes(module.mimeon_run_bytes(run), size);
    },
    end: ender(module, request, () => module.mimeon_run_free(run)),
  };
}

// A run's end(): frees the run (`free`) and its request, the first time only.
function ender(module, request, free) {
  let over = false;
  return () => {
    if (over) return;
    over = true;
    free();
    module.mimeon_request_free(request);
  };
}

// The function that makes one person of a block, `make(u, f, i)`, from the slots of a layout
// ("first_name:t,city:p,age:n,phone:x"; see peopleRun) and `read`, which reads the block's texts:
// made as an object literal of those keys, as JSON.parse would make it, so that every person of a
// run has one shape; where a page's policy forbids making code, by assigning the keys in turn.
function personMaker(layout, read) {
  const fields = layout.split(',').map((entry) => entry.split(':'));
  const width = fields.length;
  const valueOf = ([, kind], j) => {
    const low = `u[2 * o + ${2 * j}]`, high = `u[2 * o + ${2 * j + 1}]`;
    if (kind === 'n') return `f[o + ${j}]`;
    if (kind === 'p') return `(R.places[${j}][${low} & ${placeRows - 1}] ?? R.place(${j}, ${low}, ${high}))`;
    return `R.${kind === 't' ? 'table' : 'text'}(${low}, ${high})`;
  };
  try {
    const person = fields.map((field, j) => `${JSON.stringify(field[0])}: ${valueOf(field, j)}`).join(', ');
    return { width, make: new Function('R', `return (u, f, i) => { const o = i * ${width}; return {${person}}; };`)(read) };
  } catch {
    return {
      width,
      make(u, f, i) {
        const person = {};
        for (let j = 0, o = i * width; j < width; ++j) {
          const [name, kind] = fields[j];
          const low = u[2 * (o + j)], high = u[2 * (o + j) + 1];
          person[name] = kind === 'n' ? f[o + j]
            : kind === 'p' ? read.places[j][low & (placeRows - 1)] ?? read.place(j, low, high)
              : kind === 't' ? read.table(low, high) : read.text(low, high);
        }
        return person;
      },
    };
  }
}

// People a block at a time; the place slots' rows are below this (mimeon_npm.cc's placeRowBits).
const blockPeople = 4096;
const placeRows = 2 ** 20;

// The people of a run of the national data set's module, made without JSON: the module gives
// each block as slots, eight bytes for each field of each person, and the block's other texts.
// A slot holds a number; a name's address in the data set's table and its length; a place's
// row, its text's length and address; or where a text starts and ends among the block's. Each
// text of the table is made into a string once (a name by its address, as the table never
// moves; a place's by its row), and shared by every person that has it.
function peopleRun(module, request) {
  const run = module.mimeon_people_new(request);
  if (!run) {
    module.mimeon_request_free(request);
    throw new RangeError(module.text(module.mimeon_failure()));
  }
  const { names, places } = module.tableStrings;
  let heap = null;
  let texts = '';
  let textBytes = null;  // the block's texts when they are not all ASCII
  const decode = (at, size) => decoder.decode(heap.subarray(at, at + size));
  const read = {
    places: [],
    place(j, low, at) {
      return (read.places[j][low & (placeRows - 1)] = decode(at, low >>> 20));
    },
    table(at, size) {
      if (size === 0) return '';
      let text = names.get(at);
      if (text === undefined) names.set(at, (text = decode(at, size)));
      return text;
    },
    text: (from, to) => (textBytes ? decoder.decode(textBytes.subarray(from, to)) : texts.slice(from, to)),
  };
  const layout = module.text(module.mimeon_people_layout(run));
  const { width, make } = personMaker(layout, read);
  // A place's strings are kept by field name, for every run of the module.
  layout.split(',').forEach((entry, j) => {
    const [name, kind] = entry.split(':');
    if (kind === 'p') read.places[j] = places[name] ??= [];
  });
  return {
    next() {
      const n = module.mimeon_people_next(run, blockPeople);
      if (n < 0) throw new Error(module.text(module.mimeon_failure()));
      if (n === 0) return null;
      const { buffer } = module.memory;
      heap = new Uint8Array(buffer);
      const slots = module.mimeon_people_slots(run);
      const u = new Uint32Array(buffer, slots, 2 * n * width);
      const f = new Float64Array(buffer, slots, n * width);
      // The block's texts: decoded once and cut where they are ASCII (as they nearly always
      // are), else decoded one by one.
      const at = module.mimeon_people_texts(run);
      const size = module.mimeon_people_text_bytes(run);
      textBytes = size < 0 ? heap.subarray(at, at - size - 1) : null;
      texts = size < 0 ? '' : decoder.decode(heap.subarray(at, at + size));
      const list = [];
      for (let i = 0; i < n; ++i) list.push(make(u, f, i));
      return list;
    },
    end: ender(module, request, () => module.mimeon_people_free(run)),
  };
}

// A run's people block by block: next() gives an array of them, null after the last; end()
// frees the run. The card's module hands out each block as one JSON array.
function peopleBlocks(module, request) {
  if (module.mimeon_people_new) return peopleRun(module, request);
  const run = startRun(module, request, true);
  return {
    next() {
      const bytes = run.next();
      return bytes && JSON.parse(decoder.decode(bytes));
    },
    end: run.end,
  };
}

// Ids are record numbers, plus one for the national data set's people (whose ids count from 1):
// past 2^53 - 1 a JSON number would lose digits, so a run that goes that far gives every id as a
// bigint, from the record's number itself.
function bigIds(module, request) {
  const first = requestNumber(module, request, 2) + (module.mimeon_request_national(request) ? 1n : 0n);
  const count = requestNumber(module, request, 0);
  return first + count - 1n > BigInt(Number.MAX_SAFE_INTEGER) ? first : null;
}
function withBigIds(list, first) {
  for (let i = 0; i < list.length; ++i) {
    if ('id' in list[i]) list[i].id = first + BigInt(i);
  }
}

// What one person takes in the JavaScript heap, in bytes, for a number of fields: an object and
// its place in the array, and each field's value. Above what V8 was measured to take for a
// million people (bench/README.md): 171 bytes for the 8 default fields, 347 for 13, 463 for 18.
const personBytes = (fields) => 64 + 28 * fields;
// The most people an array holds: V8's arrays grow past 112,813,858 elements only to a size it
// refuses with a fatal error, which no program can catch.
const mostInArray = 100000000;
// Why people() cannot hold `count` people of `fields` fields in `left` bytes of heap, or ''.
function tooMany(count, fields, left) {
  const gb = (bytes) => (bytes / 1e9).toPrecision(2);
  const stream = 'take them from records(), which holds one block of them at a time';
  if (count > BigInt(mostInArray)) return `--count: ${count} people are more than an array holds (${mostInArray}): ${stream}`;
  const need = Number(count) * personBytes(fields);
  if (need > left) {
    return `--count: ${count} people take about ${gb(need)} GB, more than the ${gb(left)} GB left to this JavaScript heap: ${stream}`;
  }
  return '';
}

// A module of the package, instantiated by `instantiate` (see bindTo) once, on its first use.
function loader(instantiate, file) {
  let loading = null;
  let memory = null;
  return () => {
    loading ??= instantiate(file, imports(() => memory)).then(({ instance }) => {
      memory = instance.exports.memory;
      return moduleOf(instance.exports);
    });
    return loading;
  };
}

// The national data set's table given to its module: copied into the module's memory, where it
// stays. `table` is its bytes as the package ships them, gzipped, or already unpacked by
// whatever brought them.
async function supplyTable(module, table, gunzip) {
  const bytes = table[0] === 0x1f && table[1] === 0x8b ? await gunzip(table) : table;
  const at = module.malloc(bytes.length);
  if (!at) throw new RangeError('mimeon: no memory left for the national data set');
  module.bytes(at, bytes.length).set(bytes);
  if (!module.mimeon_table_supply(at, bytes.length)) {
    module.free(at);
    throw new Error(`mimeon: the national data set's table: ${module.text(module.mimeon_failure())}`);
  }
}

// The interface over a host that gives the package's files: `instantiate(file, imports)`
// instantiates mimeon.wasm or mimeon-us.wasm (compiled as it downloads in pages and workers,
// from the file's bytes in Node), `table()` gives the bytes of mimeon-us.data, `gunzip(bytes)`
// unpacks them, and `heapLeft()` says how many bytes the JavaScript heap has left; `ascii(bytes)`,
// where the host has a quicker way than TextDecoder for bytes that are all ASCII, gives them as
// a string, or null for bytes that are not. Each file is loaded on the first call that needs it:
// mimeon.wasm on the first call, the other two on the first that draws from the national data
// set.
export function bindTo({ instantiate, table, gunzip, heapLeft, ascii }) {
  const load = loader(instantiate, 'mimeon.wasm');
  const loadModule = loader(instantiate, 'mimeon-us.wasm');
  let national = null;
  const loadNational = () => {
    national ??= Promise.all([loadModule(), table()]).then(async ([module, bytes]) => {
      await supplyTable(module, bytes, gunzip);
      return module;
    }).catch((error) => {
      // Tried again by the next call (a page's connection may come back).
      national = null;
      throw error;
    });
    return national;
  };
  // The module that runs the options and the request made in it: the card's module, or the
  // national data set's for a request that draws from it (decided by the request itself, so
  // that the default data set is the module's).
  async function requestFor(options, taken, format) {
    let module = await load();
    let request = makeRequest(module, options, taken, format);
    if (module.mimeon_request_national(request)) {
      module.mimeon_request_free(request);
      module = await loadNational();
      request = makeRequest(module, options, taken, format);
    }
    return { module, request };
  }

  async function people(options = {}) {
    const { module, request } = await requestFor(options, peopleOptions, 'json');
    if (!module.mimeon_request_check(request)) {
      module.mimeon_request_free(request);
      throw new RangeError(module.text(module.mimeon_failure()));
    }
    const problem = tooMany(requestNumber(module, request, 0), Number(requestNumber(module, request, 3)), heapLeft());
    if (problem) {
      module.mimeon_request_free(request);
      throw new RangeError(problem);
    }
    const firstBig = bigIds(module, request);
    const run = peopleBlocks(module, request);
    try {
      const all = [];
      for (let list; (list = run.next());) {
        if (firstBig !== null) withBigIds(list, firstBig + BigInt(all.length));
        for (let i = 0; i < list.length; ++i) all.push(list[i]);
      }
      return all;
    } finally {
      run.end();
    }
  }

  async function* streamed(options, started) {
    const { module, request } = await requestFor(options, peopleOptions, 'json');
    let nextBig = bigIds(module, request);
    const run = peopleBlocks(module, request);
    started(run);
    try {
      for (let list; (list = run.next());) {
        if (nextBig !== null) {
          withBigIds(list, nextBig);
          nextBig += BigInt(list.length);
        }
        yield* list;
      }
    } finally {
      run.end();
      unfinished.unregister(run);
    }
  }
  function records(options = {}) {
    const iterator = streamed(options, (run) => unfinished.register(iterator, run.end, run));
    return iterator;
  }

  // The blocks of a run of the format (csv unless options.format says otherwise).
  async function pull(options, each) {
    const { module, request } = await requestFor(options, textOptions, options?.format === undefined ? 'csv' : undefined);
    const run = startRun(module, request, false);
    try {
      for (let bytes; (bytes = run.next());) each(bytes);
    } finally {
      run.end();
    }
  }
  async function text(options = {}) {
    const parts = [];
    await pull(options, (bytes) => parts.push(ascii?.(bytes) ?? decoder.decode(bytes)));
    return parts.join('');
  }
  async function bytes(options = {}) {
    const parts = [];
    let size = 0;
    await pull(options, (block) => {
      parts.push(block.slice());
      size += block.length;
    });
    const all = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      all.set(part, at);
      at += part.length;
    }
    return all;
  }

  // What text() would make of the options, judged without making it: the count, the seed (drawn
  // here when not given) and the first record number.
  async function check(options = {}) {
    const { module, request } = await requestFor(options, textOptions, options?.format === undefined ? 'csv' : undefined);
    try {
      if (!module.mimeon_request_check(request)) throw new RangeError(module.text(module.mimeon_failure()));
      return { count: requestNumber(module, request, 0), seed: requestNumber(module, request, 1), start: requestNumber(module, request, 2) };
    } finally {
      module.mimeon_request_free(request);
    }
  }

  async function formats() {
    const module = await load();
    const entry = (i, what) => module.text(module.mimeon_format_text(i, what));
    const list = [];
    for (let i = 0; i < module.mimeon_format_count(); ++i) {
      if (entry(i, 9) === '1') continue;  // one that writes a database file of its own
      list.push({
        name: entry(i, 0), summary: entry(i, 1), extension: entry(i, 2), mediaType: entry(i, 3),
        takesFields: entry(i, 4) === '1', takesTable: entry(i, 5) === '1', hasHeader: entry(i, 6) === '1',
        takesCrlf: entry(i, 7) === '1', takesColor: entry(i, 8) === '1',
      });
    }
    return list;
  }
  async function fields() {
    const module = await load();
    const entry = (i, what) => module.text(module.mimeon_field_text(i, what));
    return Array.from({ length: module.mimeon_field_count() }, (_, i) => {
      const place = Number(entry(i, 4));
      return {
        name: entry(i, 0), header: entry(i, 1), sqlType: entry(i, 2), jsonType: entry(i, 3), defaultPlace: place < 0 ? null : place,
        nationalOnly: entry(i, 5) === '1',
      };
    });
  }

  return { people, records, text, bytes, check, formats, fields };
}
