// The page's goals side by side with the native program, in one run (see scripts/bench-web):
// a 20 MP JPEG, phone-like 4:2:0 and camera-like 4:2:2, landscape and turned portrait, loaded
// and prepared in the worker against `pictavo-cli prepare` on the same file, a slider's new preview after the pause, the WebAssembly memory after the load, the
// site's compressed size and how soon the page is usable.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { cli, openPage, startBrowser, waitIdle, work } from './support.mjs';

const runs = Number(process.env.RUNS || 5);
const photo = join(work, 'photo20mp.jpg');
execFileSync(join(cli, '..', '..', 'make-sample'), [photo, '6000', '3400']);
const portrait = join(work, 'portrait20mp.jpg');
execFileSync('jpegtran', ['-rotate', '90', '-trim', '-outfile', portrait, photo]);
const photo422 = join(work, 'photo20mp-422.jpg');
execFileSync('sh', ['-c', `djpeg "${photo}" | cjpeg -quality 90 -sample 2x1 > "${photo422}"`]);
const portrait422 = join(work, 'portrait20mp-422.jpg');
execFileSync('jpegtran', ['-rotate', '90', '-trim', '-outfile', portrait422, photo422]);
const pictures = [
  [photo, '20 MP JPEG 4:2:0 (6000x3400)'],
  [portrait, '20 MP JPEG 4:2:0 portrait (3400x6000)'],
  [photo422, '20 MP JPEG 4:2:2 (6000x3400)'],
  [portrait422, '20 MP JPEG 4:2:2 portrait, turned (3400x6000)'],
];

const session = await startBrowser();
const page = await openPage(session);
const native = Object.fromEntries(pictures.map(([picture]) => [picture, []]));
const web = Object.fromEntries(pictures.map(([picture]) => [picture, []]));
const sliders = [];
const since = (from, to) => page.evaluate(([a, b]) => {
  const last = (name) => performance.getEntriesByName(name).at(-1).startTime;
  return last(b) - last(a);
}, [from, to]);

for (let i = 0; i < runs; ++i) {
  for (const [picture] of pictures) {
    const start = process.hrtime.bigint();
    execFileSync(cli, ['prepare', picture, '-o', join(work, 'native.bmp')]);
    native[picture].push(Number(process.hrtime.bigint() - start) / 1e6);

    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.getByRole('button', { name: 'Load Image' }).click(),
    ]);
    await chooser.setFiles(picture);
    await waitIdle(page);
    web[picture].push(await since('pictavo-load', 'pictavo-preview'));
  }

  const gamma = page.getByRole('slider', { name: 'Gamma' });
  await gamma.focus();
  await gamma.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
  await waitIdle(page);
  sliders.push(await since('pictavo-pause-end', 'pictavo-preview'));
}
const memory = (await page.evaluate(() => window.pictavoMemory())).bytes;

const ready = [];
for (let i = 0; i < runs; ++i) {
  const fresh = await openPage(session);
  ready.push(await fresh.evaluate(() => performance.getEntriesByName('pictavo-ready')[0].startTime));
  await fresh.close();
}
let compressed = 0;
for (const file of ['pictavo.wasm', 'pictavo.js', 'page.js', 'protocol.js', 'preview.js', 'controls.js',
  'worker.js']) {
  compressed += gzipSync(readFileSync(join(process.env.PICTAVO_SITE, file)), { level: 9 }).length;
}

// The one-file page opened from the disk: its size as downloaded, and how soon it is usable.
const onePagePath = join(process.env.PICTAVO_SITE, '..', 'pictavo.html');
const onePage = readFileSync(onePagePath);
const onePageReady = [];
for (let i = 0; i < runs; ++i) {
  const context = await session.browser.newContext();
  const fresh = await context.newPage();
  await fresh.goto(`file://${onePagePath}`);
  await fresh.waitForSelector('body[data-ready=true]');
  onePageReady.push(await fresh.evaluate(() => performance.getEntriesByName('pictavo-ready')[0].startTime));
  await context.close();
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const worst = (v) => Math.max(...v);
const ms = (v) => `median ${median(v).toFixed(0)} ms, worst ${worst(v).toFixed(0)} ms`;
let worstRatio = null;
for (const [picture, name] of pictures) {
  const n = native[picture];
  const w = web[picture];
  const ratio = median(w) / median(n);
  if (!worstRatio || ratio > worstRatio.ratio) worstRatio = { ratio, name };
  console.log(`${name}, ${runs} runs, alternating:`);
  console.log(`  pictavo-cli prepare (whole process)   ${ms(n)}`);
  console.log(`  page: load + prepare in the worker    ${ms(w)}`);
  console.log(`  ratio page / native                   median ${ratio.toFixed(2)}x, worst ${(worst(w) / median(n)).toFixed(2)}x   (goal <= 2.2x)`);
}
console.log(`worst median ratio page / native        ${worstRatio.ratio.toFixed(2)}x (${worstRatio.name})   (goal <= 2.2x)`);
console.log(`slider: pause end to new preview        median ${median(sliders).toFixed(1)} ms, worst ${worst(sliders).toFixed(1)} ms   (goal <= 20 ms)`);
console.log(`WebAssembly memory after the loads      ${(memory / 1048576).toFixed(1)} MiB   (goal <= 64 MiB)`);
console.log(`site's wasm and scripts, gzip -9        ${(compressed / 1024).toFixed(0)} KiB   (goal <= 1 MB)`);
console.log(`page usable after opening               ${ms(ready)}   (goal <= 1 s)`);
console.log(`pictavo.html                            ${(onePage.length / 1024).toFixed(0)} KiB, gzip -9 ${(gzipSync(onePage, { level: 9 }).length / 1024).toFixed(0)} KiB`);
console.log(`pictavo.html usable after opening       ${ms(onePageReady)}   (from the disk)`);
await session.close();
