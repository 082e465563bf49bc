// What the page's tests share: the site served on 127.0.0.1, Debian's Chromium driven by
// playwright-core, test pictures made with netpbm and cjpeg, and pictavo-cli's results to
// compare the page's with.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';
import { serveSite } from '../../web/serve.mjs';

export const cli = process.env.PICTAVO_CLI;
export const site = process.env.PICTAVO_SITE;
if (!cli || !site) throw new Error('PICTAVO_CLI and PICTAVO_SITE must be set (see make test-web)');

export const work = mkdtempSync(join(tmpdir(), 'pictavo-web-'));

export async function startBrowser() {
  const server = await serveSite(site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// The files the site's service worker keeps ("./" for the folder itself), as the build
// listed them.
export function siteFiles() {
  return JSON.parse(/const FILES = (\[.*\]);/.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1]);
}

// A new page with the site open and ready; every request it makes is recorded.
export async function openPage(session, options = {}) {
  const context = await session.browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.requests = [];
  page.errors = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(session.url);
  await page.waitForSelector('body[data-ready=true]');
  return page;
}

function sh(command, args, input) {
  return execFileSync(command, args, { input, maxBuffer: 1 << 30, stdio: 'pipe' });
}

// Test pictures, made once: name -> path.
export function makePictures() {
  const pic = (name, bytes) => {
    const path = join(work, name);
    writeFileSync(path, bytes);
    return path;
  };
  // A photo-like scene from the benchmarks' sample maker, and patterns from netpbm.
  const photo = join(work, 'photo.jpg');
  sh(join(dirname(dirname(cli)), 'make-sample'), [photo, '900', '600']);
  const madras = sh('ppmpat', ['-madras', '-randomseed=3', '360', '640']);
  const tartan = sh('ppmpat', ['-tartan', '-randomseed=5', '700', '520']);
  const gingham = sh('ppmpat', ['-gingham3', '-randomseed=2', '-color=rgb:ff/00/00,rgb:00/80/ff,rgb:ff/ff/00', '300', '500']);
  return {
    jpeg: photo,
    png: pic('portrait.png', sh('pnmtopng', ['-transparent', 'rgb:ff/00/00'], gingham)),
    gif: pic('tall.gif', sh('ppmtogif', [], sh('pnmquant', ['64'], madras))),
    bmp: pic('wide.bmp', sh('ppmtobmp', [], tartan)),
    bmp24: pic('photo.bmp', sh('djpeg', ['-bmp', photo])),
  };
}

// pictavo-cli's settings for slider positions, as its options take them: the shortest text
// that reads back as the same float.
export function cliOptions({ target, gamma, brightness, contrast, mask, offset }) {
  const options = ['--target', ['t3', 'te', 'both'][target]];
  options.push('--gamma', String(Math.fround(gamma * 0.04878048780487805 - 0.02)));
  options.push('--brightness', String(-6 - Math.trunc(255.0 - brightness * 12.439024390243903)));
  options.push('--contrast', String(-2 - Math.trunc(100.0 - contrast * 4.878048780487805)));
  if (mask) options.push('--mask');
  options.push('--offset', `${offset.x},${offset.y}`);
  return options;
}

// pictavo-cli prepare's picture as RGBA, top row first.
export function cliPrepared(picture, options) {
  const out = join(work, 'prepared.bmp');
  sh(cli, ['prepare', picture, '-o', out, ...options]);
  return readPpm(sh('bmptopnm', [out]));
}

export function cliGenerate(picture, name, scheme, options) {
  const dir = mkdtempSync(join(work, 'out-'));
  const path = sh(cli, ['generate', picture, '--name', name, '--scheme', scheme,
    '--output-dir', dir, ...options]).toString().trim();
  return readFileSync(path);
}

function readPpm(bytes) {
  // P6 header: magic, width, height, maxval, each followed by white space.
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[at]))) at++;
    let text = '';
    while (!/\s/.test(String.fromCharCode(bytes[at]))) text += String.fromCharCode(bytes[at++]);
    fields.push(text);
  }
  at++;
  const width = Number(fields[1]);
  const height = Number(fields[2]);
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba[i * 4] = bytes[at + i * 3];
    rgba[i * 4 + 1] = bytes[at + i * 3 + 1];
    rgba[i * 4 + 2] = bytes[at + i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
  return { width, height, rgba };
}

// The three dates in a database header (seconds since 1904) differ from run to run.
export function withoutDates(database) {
  const copy = Buffer.from(database);
  copy.fill(0, 36, 48);
  return copy;
}

// The preview canvas's pixels.
export async function previewPixels(page) {
  const data = await page.evaluate(() => {
    const canvas = document.querySelector('canvas[aria-label=Preview]');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    return { width: pixels.width, height: pixels.height, rgba: Array.from(pixels.data) };
  });
  return { width: data.width, height: data.height, rgba: Buffer.from(data.rgba) };
}

// How many pixels of two pictures differ (all of them when the sizes differ).
export function differentPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Math.max(a.width * a.height, 1);
  let count = 0;
  for (let i = 0; i < a.width * a.height; ++i) {
    if (a.rgba.compare(b.rgba, i * 4, i * 4 + 4, i * 4, i * 4 + 4) !== 0) count++;
  }
  return count;
}

// Chooses `path` through Load Image's file chooser and waits until the page is idle again.
export async function loadPicture(page, path) {
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser'),
    page.getByRole('button', { name: 'Load Image' }).click(),
  ]);
  await chooser.setFiles(path);
  await waitIdle(page);
}

// Waits until no job runs and no slider pause is pending.
export async function waitIdle(page) {
  await page.waitForFunction(() => document.body.dataset.idle === 'true');
}

export function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A PNG whose header claims width x height pixels and whose data is one empty block.
export function pngClaiming(width, height) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;   // bits per sample
  ihdr[9] = 2;   // RGB
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', Buffer.from([0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01])),
    chunk('IEND', Buffer.alloc(0))]);
}

// Presses Generate and returns the database the page downloads: its name and bytes.
export async function generateOnPage(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Generate' }).click(),
  ]);
  const path = join(work, `page-${Date.now()}-${Math.random().toString(36).slice(2)}.pdb`);
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}
