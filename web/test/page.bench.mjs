// The page's size and its first frame: the gzipped bytes of mimeon.wasm and mimeon.js (and of the
// page's own files), and the time from the start of a page load to the first grid: when the
// page has put it into its cells, and when the browser has painted it (the start of the frame after
// the one that drew it). Fresh loads in headless Chromium, each in a new browser
// context (nothing cached).
// Usage: node page.bench.mjs [LOADS]   (MIMEON_WEB_DIST names the built page; scripts/bench-web)

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { distDir, launchBrowser, serve } from './harness.mjs';

const loads = Number(process.argv[2] || 20);
const dist = distDir();
const gz = (name) => zlib.gzipSync(fs.readFileSync(path.join(dist, name)), { level: 9 }).length;
const sizes = Object.fromEntries(['mimeon.wasm', 'mimeon.js', 'page.js', 'index.html'].map((name) => [name, gz(name)]));
console.log('gzipped bytes (level 9):');
for (const [name, bytes] of Object.entries(sizes)) console.log(`  ${name.padEnd(12)} ${String(bytes).padStart(7)}`);
console.log(`  wasm + js    ${String(sizes['mimeon.wasm'] + sizes['mimeon.js']).padStart(7)}   (limit 250000)`);
console.log('loaded only when the generator\'s form is first used:');
for (const name of ['mimeon/mimeon.wasm', 'mimeon/api.js', 'mimeon/index.js', 'generator-worker.js']) console.log(`  ${name.padEnd(20)} ${String(gz(name)).padStart(7)}`);

const server = await serve(dist);
const browser = await launchBrowser();
const times = [];
const paints = [];
try {
  for (let i = 0; i < loads; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1024, height: 640 });
    await page.goto(server.url, { waitUntil: 'load' });
    const [frame, paint] = await page.evaluate(() => new Promise((resolve) => {
      const poll = () => {
        const frames = performance.getEntriesByName('mimeon-first-frame');
        const painted = performance.getEntriesByName('mimeon-first-frame-painted');
        if (frames.length > 0 && painted.length > 0) resolve([frames[0].startTime, painted[0].startTime]);
        else setTimeout(poll, 10);
      };
      poll();
    }));
    times.push(frame);
    paints.push(paint);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const summary = (values) => {
  values.sort((a, b) => a - b);
  const at = (q) => values[Math.min(values.length - 1, Math.floor(q * values.length))].toFixed(1);
  return `min ${values[0].toFixed(1)}, median ${at(0.5)}, 90th percentile ${at(0.9)}, max ${values.at(-1).toFixed(1)}`;
};
console.log(`ms from the start of the page load, ${loads} cold loads (limit 300):`);
console.log(`  first grid in the cells ${summary(times)}`);
console.log(`  first grid painted      ${summary(paints)}`);
