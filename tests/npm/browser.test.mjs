// The installed package in headless Chromium, served by `mimeon serve` from the project's folder:
// imported by a page's plain <script type="module">, by a module worker, and bundled by esbuild;
// each makes 100,000 records of each data set whose SHA-256 is that of the program's bytes, the
// national data set's from its table fetched from beside the module.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { people } from 'mimeon';
import { commandLine } from './commandline.mjs';

const { launchBrowser, serve } = await import(pathToFileURL(process.env.MIMEON_WEB_HARNESS));

const options = { count: 100000, seed: '18446744073709551615', format: 'ndjson', fields: 'id,first_name,city,zip,birth_date,age' };
const usOptions = { count: 100000, seed: '7', format: 'csv', data: 'us', fields: 'first_name,last_name,sex,city,county,state,zip,phone,latitude,longitude,time_zone', minAge: 30 };
const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
const want = digest(commandLine(options));
const wantUs = digest(commandLine(usOptions));

// What each page runs: the SHA-256 of bytes() in hex, and a few people, as `window.made`.
const work = `
  const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
  const made = async ({ bytes, people }) => ({
    sha256: hex(await crypto.subtle.digest('SHA-256', await bytes(${JSON.stringify(options)}))),
    people: await people({ count: 5, seed: 1n, fields: ['id', 'age', 'email'] }),
    us: hex(await crypto.subtle.digest('SHA-256', await bytes(${JSON.stringify(usOptions)}))),
  });`;
// The server's Content-Security-Policy allows scripts from files only, as a careful site's would.
const pages = {
  'blank.html': '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><title>blank</title>',
  'page.html': '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><title>page</title><script type="module" src="page.mjs"></script>',
  'page.mjs': `import * as mimeon from './node_modules/mimeon/index.js';
    ${work}
    window.made = made(mimeon);`,
  'worker.html': '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><title>worker</title><script type="module" src="worker-page.mjs"></script>',
  'worker-page.mjs': `const worker = new Worker('./worker.mjs', { type: 'module' });
    window.made = new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => (data.failed ? reject(new Error(data.failed)) : resolve(data));
    });`,
  'worker.mjs': `import * as mimeon from './node_modules/mimeon/index.js';
    ${work}
    made(mimeon).then((result) => postMessage(result), (error) => postMessage({ failed: String(error) }));`,
  'bundle.html': '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><title>bundle</title><script type="module" src="bundle/app.js"></script>',
  'app.mjs': `import * as mimeon from 'mimeon';
    ${work}
    window.made = made(mimeon);`,
};

const esbuild = (() => {
  try {
    execFileSync('esbuild', ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

let server;
let browser;
before(async () => {
  for (const [name, text] of Object.entries(pages)) fs.writeFileSync(name, text);
  // The server reads the folder as it starts: the bundle is made first.
  fs.rmSync('bundle', { recursive: true, force: true });
  if (esbuild) {
    execFileSync('esbuild', ['app.mjs', '--bundle', '--format=esm', '--platform=browser', '--outfile=bundle/app.js', '--log-level=warning']);
    for (const file of ['mimeon.wasm', 'mimeon-us.wasm', 'mimeon-us.data']) fs.copyFileSync(`node_modules/mimeon/${file}`, `bundle/${file}`);
  }
  server = await serve(process.cwd());
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// `wasmType`: the media type to give the modules as, in place of the server's application/wasm.
async function madeOn(name, { wasmType } = {}) {
  const page = await browser.newPage();
  if (wasmType) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const file = new URL(request.url()).pathname.split('/').pop();
      if (file.endsWith('.wasm')) request.respond({ status: 200, contentType: wasmType, body: fs.readFileSync(`node_modules/mimeon/${file}`) });
      else request.continue();
    });
  }
  const problems = [];
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(error.message));
  try {
    await page.goto(`${server.url}${name}`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.made !== undefined, { timeout: 20000 }).catch((error) => {
      throw new Error(`${name}: ${problems.join('; ') || error.message}`);
    });
    const made = await page.evaluate(async () => {
      const { sha256, people, us } = await window.made;
      return { sha256, people: people.map((p) => ({ ...p, id: String(p.id) })), us };
    });
    assert.deepEqual(problems, [], `${name}: no errors`);
    return made;
  } finally {
    await page.close();
  }
}

const fewPeople = async () => (await people({ count: 5, seed: 1n, fields: ['id', 'age', 'email'] })).map((p) => ({ ...p, id: String(p.id) }));

test('a page imports the module with a plain script of type module', async () => {
  const made = await madeOn('page.html');
  assert.equal(made.sha256, want);
  assert.equal(made.us, wantUs);
  assert.deepEqual(made.people, await fewPeople());
});

test('a server that gives mimeon.wasm another media type: the module is compiled from its bytes', async () => {
  const made = await madeOn('page.html', { wasmType: 'application/octet-stream' });
  assert.equal(made.sha256, want);
  assert.equal(made.us, wantUs);
  assert.deepEqual(made.people, await fewPeople());
});

test('a module worker imports it', async () => {
  const made = await madeOn('worker.html');
  assert.equal(made.sha256, want);
  assert.equal(made.us, wantUs);
  assert.deepEqual(made.people, await fewPeople());
});

test('esbuild bundles it for the browser, with the package\'s files copied beside the bundle', { skip: !esbuild && 'no esbuild' }, async () => {
  assert.ok(!fs.readFileSync('bundle/app.js', 'utf8').includes('node:fs'), 'the browser\'s module, not Node\'s');
  const made = await madeOn('bundle.html');
  assert.equal(made.sha256, want);
  assert.equal(made.us, wantUs);
  assert.deepEqual(made.people, await fewPeople());
});

test('a table that could not be fetched fails that call with the reason, and the next call fetches it again', async () => {
  const page = await browser.newPage();
  try {
    await page.setRequestInterception(true);
    let refused = 0;
    page.on('request', (request) => {
      if (request.url().endsWith('/mimeon-us.data') && refused++ === 0) request.respond({ status: 503, body: 'busy' });
      else request.continue();
    });
    await page.goto(`${server.url}blank.html`, { waitUntil: 'load' });
    const tries = await page.evaluate(async () => {
      const mimeon = await import('./node_modules/mimeon/index.js');
      const options = { count: 2, seed: 1, data: 'us', fields: ['first_name', 'county'] };
      const first = await mimeon.people(options).then(() => 'made', (error) => error.message);
      return [first, await mimeon.people(options)];
    });
    assert.match(tries[0], /^mimeon: .*\/mimeon-us\.data could not be loaded \(HTTP status 503\)$/);
    assert.deepEqual(tries[1], commandLine({ count: 2, seed: 1, data: 'us', fields: 'first_name,county', format: 'ndjson' })
      .toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line)));
    assert.equal(refused, 2);
  } finally {
    await page.close();
  }
});
