// The page's side of Mimeon's browser host: shows the program's 80x25 grid as rows of cells,
// turns key presses (and what a phone's on-screen keyboard types into the hidden text input)
// into the program's keys, and starts the program again after it has ended.
'use strict';

(() => {
  const rows = 25;
  const columns = 80;
  const cellCount = rows * columns;
  // Keys without a character, as the program's side of the host takes them (web/web_host.h).
  const leftArrow = -1;
  const noCharacter = -2;

  // The program's module loads and compiles while the page builds the grid.
  const page = {};
  // Words only when the start takes long: until the menu comes, the page stays black.
  const slowStart = setTimeout(() => say('Loading…', null), 1000);
  const loading = createMimeon({
    mimeonPage: page,
    print: () => {},
    printErr: () => {},
    onAbort: (what) => broken(String(what)),
  });

  const screen = document.getElementById('screen');
  const cursor = document.getElementById('cursor');
  const message = document.getElementById('message');
  const again = document.getElementById('again');
  const typing = document.getElementById('typing');

  // The grid: one element a cell, so that every glyph keeps its own cell whatever font draws it,
  // and one element a row, so that copied text keeps its lines. Only changed cells are touched.
  const row = `<div class="row">${'<span class="f7 b0"> </span>'.repeat(columns)}</div>`;
  cursor.insertAdjacentHTML('beforebegin', row.repeat(rows));
  const cells = [...screen.querySelectorAll('.row > span')];
  // What the cells show now: as built, blanks in light grey on black.
  const shownCodes = new Int16Array(cellCount).fill(32);
  const shownAttributes = new Int16Array(cellCount).fill(7);
  // Attribute bits 0-3 foreground, 4-6 background, 7 blink.
  const classes = Array.from({ length: 256 }, (_, a) => `f${a & 15} b${(a >> 4) & 7}${a & 128 ? ' k' : ''}`);
  let glyphs = null;
  let firstFrame = true;

  // Whole device pixels for every cell, as large as the window allows: cells 9 wide for 16 high,
  // the shape of the PC's own text cells. The grid is laid out in device pixels and scaled by
  // 1/devicePixelRatio: a scale is not rounded to the layout unit (1/64 of a CSS pixel) as sizes
  // are, so every whole number of device pixels is a cell size, at any ratio (14 at 3, not 12).
  // In an upright window the grid stands at the top, the rest free for an on-screen keyboard;
  // else it is centred. The status row, with the form's button, runs along the grid's foot.
  const status = document.getElementById('status');
  const statusHeight = 40;  // CSS pixels, as the page's style sets it
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = statusHeight * ratio;
    const width = Math.floor(window.innerWidth * ratio);
    const height = Math.floor(window.innerHeight * ratio - room);
    const cellWidthOf = (h) => Math.round(h * 9 / 16);
    let cellHeight = Math.max(8, Math.floor(height / rows));
    while (cellHeight > 8 && cellWidthOf(cellHeight) * columns > width) --cellHeight;
    const cellWidth = cellWidthOf(cellHeight);
    const upright = window.innerHeight > window.innerWidth;
    const left = Math.max(0, Math.floor((width - cellWidth * columns) / 2));
    const top = upright ? 0 : Math.max(0, Math.floor((height - cellHeight * rows) / 2));
    const css = (devicePixels) => `${devicePixels / ratio}px`;
    const style = screen.style;
    style.setProperty('--cw', `${cellWidth}px`);
    style.setProperty('--ch', `${cellHeight}px`);
    style.setProperty('--px', `${ratio}px`);  // one CSS pixel, in the grid's device pixels
    style.setProperty('--fs', `${Math.min(cellHeight * 0.8, cellWidth / 0.6)}px`);
    style.transform = `translate(${css(left)}, ${css(top)}) scale(${1 / ratio})`;
    status.style.left = css(left);
    status.style.width = css(cellWidth * columns);
    status.style.top = css(top + cellHeight * rows);
    screen.dataset.cell = `${cellWidth}x${cellHeight}`;
  }
  window.addEventListener('resize', fit);
  fit();

  // The program presents its grid before every wait for a key; the page keeps the latest and
  // draws it once a frame, touching only the cells that changed, so that keys typed ahead (or a
  // long paste) cost no drawing of their own.
  const latest = new Uint8Array(2 * cellCount);
  let latestCursor = [1, 1, false];
  let drawPending = false;
  function present(bytes, cursorRow, cursorColumn, cursorVisible) {
    latest.set(bytes);
    latestCursor = [cursorRow, cursorColumn, cursorVisible];
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(draw);
    }
  }
  function draw() {
    if (!drawPending) return;
    drawPending = false;
    for (let i = 0; i < cellCount; ++i) {
      const code = latest[2 * i];
      const attribute = latest[2 * i + 1];
      if (code !== shownCodes[i]) {
        cells[i].textContent = glyphs[code];
        shownCodes[i] = code;
      }
      if (attribute !== shownAttributes[i]) {
        cells[i].className = classes[attribute];
        shownAttributes[i] = attribute;
      }
    }
    const [cursorRow, cursorColumn, cursorVisible] = latestCursor;
    if (cursorVisible) {
      // The PC cursor: a bar under the cell, in that cell's foreground colour.
      cursor.style.left = `calc(var(--cw) * ${cursorColumn - 1})`;
      cursor.style.top = `calc(var(--ch) * ${cursorRow} - max(var(--px) * 2, var(--ch) / 8))`;
      cursor.className = `f${shownAttributes[(cursorRow - 1) * columns + cursorColumn - 1] & 15}`;
    }
    cursor.hidden = !(cursorVisible && running);
    screen.dataset.cursor = `${cursorRow},${cursorColumn}`;
    if (firstFrame) {
      firstFrame = false;
      clearTimeout(slowStart);
      say('', null);
      performance.mark('mimeon-first-frame');
      // The frame after this one starts once this one has been painted.
      requestAnimationFrame(() => performance.mark('mimeon-first-frame-painted'));
    }
  }

  // Keys in the order typed; the program takes them one at a time and waits when there are none.
  const queue = [];
  let waiting = null;
  function push(key) {
    if (waiting) {
      const resolve = waiting;
      waiting = null;
      resolve(key);
    } else {
      queue.push(key);
    }
  }
  page.present = present;
  page.nextKey = nextKey;
  // Keys waiting in the queue are handed over at once, but now and then only after the page has
  // had its turn, so that a long run of them never holds up drawing and input.
  const turn = new MessageChannel();
  const afterTurn = [];
  turn.port1.onmessage = () => afterTurn.shift()();
  let keysWithoutTurn = 0;
  function nextKey() {
    if (queue.length === 0) {
      keysWithoutTurn = 0;
      return new Promise((resolve) => { waiting = resolve; });
    }
    if (++keysWithoutTurn < 64) return Promise.resolve(queue.shift());
    keysWithoutTurn = 0;
    return new Promise((resolve) => {
      afterTurn.push(() => resolve(queue.length > 0 ? queue.shift() : nextKey()));
      turn.port2.postMessage(0);
    });
  }
  function pushText(text) {
    // A line break, whichever form it comes in, is Enter.
    for (const character of text.replace(/\r\n?/g, '\n')) push(character === '\n' ? 13 : character.codePointAt(0));
  }

  const ignored = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock',
    'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock', 'Dead', 'Compose', 'Process', 'Unidentified']);
  const named = { Enter: 13, Backspace: 8, Escape: 27, Tab: 9 };
  // Copy, cut and paste stay the browser's.
  const browserKeys = new Set(['c', 'v', 'x']);

  // The program's key for a key press, or null for a press that is no key of the program's
  // (a modifier alone, a dead key, a browser shortcut, typing the input method composes).
  function keyOf(event) {
    const key = event.key;
    if (event.isComposing || event.keyCode === 229 || ignored.has(key) || event.metaKey) return null;
    const single = [...key].length === 1;
    const ctrl = event.ctrlKey && !event.altKey;
    const alt = event.altKey && !event.ctrlKey;  // both together is AltGr on some systems
    if (ctrl) {
      if (single) {
        if (browserKeys.has(key.toLowerCase())) return null;
        const code = key.toUpperCase().codePointAt(0);
        // Ctrl with @, A to Z, [, \, ], ^ and _ gives the control codes 0 to 31, as a terminal does.
        if (code >= 0x40 && code <= 0x5F) return code === 0x40 ? noCharacter : code - 0x40;
        return noCharacter;
      }
      if (key === 'Enter') return 10;
      if (key === 'Backspace' || key === 'Escape' || key === 'Tab') return named[key];
      return noCharacter;  // Ctrl-Left and the like are keys of their own
    }
    if (alt) return noCharacter;
    if (key === 'ArrowLeft') return leftArrow;
    if (key in named) return named[key];
    if (single) return key.codePointAt(0);
    return noCharacter;  // arrows, Home, End, Page Up/Down, Insert, Delete, function keys
  }

  window.addEventListener('keydown', (event) => {
    if (!takingKeys || maker.open) return;
    const key = keyOf(event);
    if (key === null) return;
    event.preventDefault();
    push(key);
  });
  document.addEventListener('paste', (event) => {
    if (!takingKeys || maker.open) return;
    event.preventDefault();
    pushText(event.clipboardData ? event.clipboardData.getData('text') : '');
  });

  // Phones: a tap on the grid brings up the on-screen keyboard of the hidden text input, whose
  // typing comes as input events rather than key presses. One blank always stands in it, so that
  // Backspace has something to delete even on an empty reply.
  const sentinel = ' ';
  function resetTyping() {
    typing.value = sentinel;
    typing.setSelectionRange(sentinel.length, sentinel.length);
  }
  let composing = false;
  typing.addEventListener('compositionstart', () => { composing = true; });
  typing.addEventListener('compositionend', () => { composing = false; takeTyping(); });
  typing.addEventListener('input', (event) => {
    if (composing) return;
    if (event.inputType === 'deleteContentBackward' && typing.value.length < sentinel.length) {
      if (takingKeys) push(8);
      resetTyping();
      return;
    }
    takeTyping();
  });
  function takeTyping() {
    const value = typing.value;
    const typed = value.startsWith(sentinel) ? value.slice(sentinel.length) : value;
    if (takingKeys) pushText(typed);
    resetTyping();
  }
  // A tap (or a click that selects nothing) readies the input; a selection is left for copying.
  screen.addEventListener('click', () => {
    if (!takingKeys || !window.getSelection().isCollapsed) return;
    resetTyping();
    typing.focus({ preventScroll: true });
  });

  // Running the program: once at load, and again from its start after each end.
  let running = false;
  // Keys are kept from the page's start, while the program loads, as a terminal keeps them
  // before a program reads; once it has ended they belong to no program.
  let takingKeys = true;
  let module = null;
  function say(text, button) {
    message.textContent = text;
    again.hidden = !button;
    if (button) again.textContent = button;
  }
  async function run() {
    running = true;
    takingKeys = true;
    document.body.dataset.state = 'running';
    if (!firstFrame) say('', null);
    const exitStatus = await module.ccall('mimeon_run', 'number', [], [], { async: true });
    running = false;
    takingKeys = false;
    queue.length = 0;
    draw();  // the last grid, before the page says the program has ended
    cursor.hidden = true;
    typing.blur();
    if (exitStatus === 0) {
      document.body.dataset.state = 'ended';
      say('The program has ended.', 'Start again');
    } else {
      document.body.dataset.state = 'failed';
      say('The program stopped: it could not go on in this page.', 'Start again');
    }
    again.focus({ preventScroll: true });
  }
  again.addEventListener('click', () => {
    if (document.body.dataset.state === 'broken') location.reload();
    else if (!running) run();
  });

  function broken(why) {
    clearTimeout(slowStart);
    running = false;
    takingKeys = false;
    document.body.dataset.state = 'broken';
    say(`Mimeon could not run: ${why}`, 'Reload');
  }

  // The generator's form: a file of records made in a worker, offered for download. The worker
  // judges every value as typed (the form itself checks nothing), so the page and the command
  // line refuse the same things with the same words.
  const maker = document.getElementById('maker');
  const makerForm = document.getElementById('maker-form');
  const makerCount = document.getElementById('maker-count');
  const makerSeed = document.getElementById('maker-seed');
  const makerStart = document.getElementById('maker-start');
  const makerData = document.getElementById('maker-data');
  const makerFormat = document.getElementById('maker-format');
  const makerFields = document.getElementById('maker-fields');
  const makerUnique = document.getElementById('maker-unique');
  const makerResult = document.getElementById('maker-result');
  const makerButton = document.getElementById('maker-make');
  let formats = [];
  let worker = null;
  let madeUrl = null;
  function startWorker() {
    if (worker) return;
    worker = new Worker('generator-worker.js', { type: 'module' });
    worker.onmessage = ({ data }) => onMade(data);
    worker.onerror = (event) => {
      event.preventDefault();
      worker = null;
      makerButton.disabled = false;
      makerResult.textContent = 'The generator could not start.';
    };
    worker.postMessage({ kind: 'formats' });
  }
  const chosenData = () => makerData.value;
  const chosenFormat = () => formats.find((f) => f.name === makerFormat.querySelector('input:checked')?.value);
  function showFormats(list, fields) {
    formats = list;
    makerFormat.replaceChildren(makerFormat.querySelector('legend'), ...list.map(({ name, summary }, i) => {
      const label = document.createElement('label');
      const radio = Object.assign(document.createElement('input'), { type: 'radio', name: 'format', value: name, checked: i === 0 });
      const title = document.createElement('b');
      title.textContent = name;
      label.append(radio, title, summary);
      return label;
    }));
    // One row a column: ticked to write it, moved up and down to order the columns.
    // The default columns come first, ticked, in their order; any other field follows, unticked.
    const defaults = fields.filter((f) => f.defaultPlace >= 0).sort((a, b) => a.defaultPlace - b.defaultPlace);
    const ordered = [...defaults, ...fields.filter((f) => f.defaultPlace < 0)];
    makerFields.querySelector('ol').replaceChildren(...ordered.map(({ name, defaultPlace, nationalOnly }) => {
      const isDefault = defaultPlace >= 0;
      const item = document.createElement('li');
      item.dataset.field = name;
      if (nationalOnly) item.dataset.national = '';
      const label = document.createElement('label');
      label.append(Object.assign(document.createElement('input'), { type: 'checkbox', checked: isDefault }), ` ${name}`);
      const button = (text, move, what) => Object.assign(document.createElement('button'),
        { type: 'button', textContent: text, className: move, ariaLabel: `Move ${name} ${what}` });
      item.append(label, button('↑', 'up', 'up'), button('↓', 'down', 'down'));
      return item;
    }));
    fitFields();
  }
  makerFields.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    const item = button.closest('li');
    if (button.className === 'up' && item.previousElementSibling) item.previousElementSibling.before(item);
    if (button.className === 'down' && item.nextElementSibling) item.nextElementSibling.after(item);
    button.focus();
  });
  // The columns apply only to the formats that have them; those that only the national data set
  // records are shown with it alone.
  function fitFields() {
    makerFields.disabled = !(chosenFormat()?.takesFields ?? true);
    const national = chosenData() === 'us';
    for (const item of makerFields.querySelectorAll('li[data-national]')) item.hidden = !national;
  }
  makerFormat.addEventListener('change', fitFields);
  makerData.addEventListener('change', fitFields);
  let request = null;
  function onMade(data) {
    if (data.kind === 'formats') {
      showFormats(data.formats, data.fields);
      return;
    }
    makerButton.disabled = false;
    if (data.kind === 'failed') {
      makerResult.textContent = `No file: ${data.why}`;
      return;
    }
    if (madeUrl) URL.revokeObjectURL(madeUrl);
    const format = formats.find((f) => f.name === request.format);
    const { seed, count, start } = data;
    madeUrl = URL.createObjectURL(new Blob([data.bytes], { type: format.mediaType }));
    const link = document.createElement('a');
    link.id = 'maker-file';
    link.href = madeUrl;
    link.download = `mimeon-${seed}-${count}${start === '0' ? '' : `-from-${start}`}.${format.extension}`;
    link.textContent = link.download;
    makerResult.replaceChildren(`${count} records of seed ${seed}${start === '0' ? '' : ` from record ${start}`}, ${data.bytes.length} bytes: `, link);
    link.click();
  }
  document.getElementById('make-open').addEventListener('click', () => {
    startWorker();
    maker.showModal();
  });
  document.getElementById('maker-close').addEventListener('click', () => maker.close());
  // Back to the program: no button keeps the focus, so Enter and Space are the program's again.
  maker.addEventListener('close', () => setTimeout(() => { if (running) document.activeElement?.blur(); }));
  makerForm.addEventListener('submit', (event) => {
    event.preventDefault();
    const format = chosenFormat();
    if (!format) return;  // the worker has not yet said which formats there are
    startWorker();
    // An empty seed is a random one, which the file's name then gives.
    const seed = makerSeed.value.trim() || crypto.getRandomValues(new BigUint64Array(1))[0].toString();
    request = { format: format.name, count: makerCount.value.trim(), seed, start: makerStart.value.trim(), data: chosenData() };
    if (format.takesFields) {
      request.fields = [...makerFields.querySelectorAll('li')].filter((item) => !item.hidden && item.querySelector('input').checked)
        .map((item) => item.dataset.field).join(',');
    }
    if (makerUnique.checked) request.unique = '';
    makerButton.disabled = true;
    makerResult.textContent = 'Making the records…';
    worker.postMessage({ kind: 'make', options: request });
  });

  loading.then((instance) => {
    module = instance;
    glyphs = Array.from({ length: 256 }, (_, code) => String.fromCodePoint(module._mimeon_glyph(code)));
    run().catch((error) => broken(error && error.message ? error.message : String(error)));
  }, (error) => {
    const why = location.protocol === 'file:' ? 'open it from a web server (scripts/web), not as a file'
      : (error && error.message ? error.message : String(error));
    broken(why);
  });
})();
