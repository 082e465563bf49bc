// The page where users meet it: pictavo.html opened from the disk (Chromium and Firefox,
// no server), the served site installed and used offline, narrow and laptop screens, dark
// mode, help, and keyboard use of the message dialog and the sliders.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { serveSite } from '../../web/serve.mjs';
import {
  cliGenerate, cliOptions, cliPrepared, differentPixels, generateOnPage, loadPicture,
  makePictures, openPage,
  previewPixels, site, startBrowser, waitIdle, withoutDates, work,
} from './support.mjs';

const onePage = pathToFileURL(join(dirname(site), 'pictavo.html')).href;
const DEFAULTS = { gamma: 21, brightness: 21, contrast: 21, mask: false, offset: { x: 0, y: 0 } };

let session;
let pictures;
before(async () => {
  pictures = makePictures();
  session = await startBrowser();
});
after(async () => {
  if (session) await session.close();
});

// A page at `url` in a new context; every request and error is recorded.
async function openAt(url, options = {}, initScript = null) {
  const context = await session.browser.newContext({ acceptDownloads: true, ...options });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  page.requests = [];
  page.errors = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]');
  return page;
}


async function checkedTarget(page) {
  return Number(await page.getByRole('radio', { checked: true }).getAttribute('value'));
}

// Loads the photo, moves Gamma and ticks the mask, generates; the preview and the database
// equal pictavo-cli's for the same settings.
async function generateLikeCli(page, name) {
  await loadPicture(page, pictures.jpeg);
  await page.getByRole('slider', { name: 'Gamma' }).focus();
  await page.keyboard.press('ArrowRight');
  await page.getByRole('checkbox', { name: 'Mask Invisible Areas' }).check();
  await page.getByRole('textbox', { name: 'Name' }).fill(name);
  await waitIdle(page);
  const options = cliOptions({ ...DEFAULTS, gamma: 22, mask: true, target: await checkedTarget(page) });
  assert.equal(differentPixels(await previewPixels(page), cliPrepared(pictures.jpeg, options)), 0,
    'the preview equals pictavo-cli prepare');
  const database = await generateOnPage(page);
  assert.equal(database.name, `F3T3Agenda${name}.pdb`);
  assert.ok(withoutDates(database.bytes).equals(
    withoutDates(cliGenerate(pictures.jpeg, name, 't3agendabg', options))),
  'the database equals pictavo-cli generate');
}

describe('pictavo.html from the disk', () => {
  test('works with no server: previews and databases equal pictavo-cli\'s', async () => {
    const page = await openAt(onePage);
    await generateLikeCli(page, 'Disk');
    assert.deepEqual(page.errors, []);
    // It asks for nothing, not even its own folder: everything is inside it.
    for (const url of page.requests) {
      assert.ok(url === onePage || url.startsWith('blob:') || url.startsWith('data:'), url);
    }
    // It carries the licence and the libraries' notices.
    const about = await page.locator('#about').innerText();
    assert.match(about, /MIT licence/);
    assert.ok((await page.locator('#licence').textContent()).includes(
      readFileSync(join(site, 'LICENSE.txt'), 'utf8').split('\n')[0]));
    assert.ok((await page.locator('#notices').textContent()).trim().length > 0);
    await page.context().close();
  });

  test('where no worker can start, the page runs the core itself and says so', async () => {
    const page = await openAt(onePage, {}, () => {
      window.Worker = function Worker() {
        throw new DOMException('workers are off', 'SecurityError');
      };
    });
    assert.match(await page.locator('#status').innerText(), /started no worker here/);
    await generateLikeCli(page, 'OnPage');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('the site\'s index.html opened from the disk says to open pictavo.html', async () => {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(join(site, 'index.html')).href);
    const alert = page.getByRole('alert');
    await alert.waitFor({ state: 'visible' });
    assert.match(await alert.innerText(), /pictavo\.html/);
    await context.close();
  });

  // Debian's firefox-esr over WebDriver BiDi. The download is read where the page hands it
  // to the browser (the link's blob), as a BiDi session keeps no downloads folder to look in.
  test('works in Firefox: the same database as pictavo-cli\'s', async () => {
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
    });
    try {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.evaluateOnNewDocument(() => {
        const create = URL.createObjectURL;
        const blobs = new Map();
        URL.createObjectURL = (blob) => {
          const url = create(blob);
          blobs.set(url, blob);
          return url;
        };
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function saved() {
          if (this.download && blobs.has(this.href)) {
            window.savedDownload = blobs.get(this.href).arrayBuffer().then((buffer) => ({
              name: this.download, bytes: Array.from(new Uint8Array(buffer)),
            }));
          }
          return click.call(this);
        };
      });
      await page.goto(onePage);
      await page.waitForSelector('body[data-ready=true]');
      const input = await page.$('#file');
      await input.uploadFile(pictures.jpeg);
      await page.waitForFunction(() => document.body.dataset.idle === 'true' &&
        document.body.classList.contains('has-picture'));
      await page.type('#name', 'Fox');
      await page.click('#generate');
      await page.waitForFunction(() => window.savedDownload !== undefined);
      const saved = await page.evaluate(() => window.savedDownload);
      const target = await page.evaluate(() => Number(document.querySelector('input[name=target]:checked').value));
      assert.equal(saved.name, 'F3T3AgendaFox.pdb');
      assert.ok(withoutDates(Buffer.from(saved.bytes)).equals(
        withoutDates(cliGenerate(pictures.jpeg, 'Fox', 't3agendabg', cliOptions({ ...DEFAULTS, target })))));
      await page.screenshot({ path: join(work, 'firefox.png') });
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  });
});

describe('the installable site', () => {
  test('a browser that cannot run the core is told so instead of left waiting', async () => {
    const copy = mkdtempSync(join(work, 'site-'));
    cpSync(site, copy, { recursive: true });
    // What a browser without WebAssembly SIMD meets: a core it cannot compile.
    writeFileSync(join(copy, 'pictavo.wasm'), Buffer.from('\0asm\x01\0\0\0\x7f'));
    const server = await serveSite(copy);
    try {
      const context = await session.browser.newContext();
      const page = await context.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/`);
      const alert = page.getByRole('alert');
      await alert.waitFor({ state: 'visible' });
      assert.match(await alert.innerText(), /cannot start[\s\S]*WebAssembly with SIMD/);
      await context.close();
    } finally {
      server.close();
    }
  });

  test('the manifest names the app, its icons and the pictures it opens', () => {
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'Pictavo');
    assert.equal(manifest.display, 'standalone');
    assert.ok(manifest.start_url);
    for (const icon of manifest.icons) {
      const bytes = readFileSync(join(site, icon.src));
      if (icon.type === 'image/png') {
        const [w, h] = icon.sizes.split('x').map(Number);
        assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [w, h], icon.src);
      }
    }
    assert.ok(manifest.icons.some((icon) => icon.sizes === '512x512'));
    const accepted = Object.keys(manifest.file_handlers[0].accept);
    assert.deepEqual(accepted.sort(), ['image/bmp', 'image/gif', 'image/jpeg', 'image/png']);
  });

  test('after one visit it reloads and generates without network', async () => {
    const page = await openPage(session);
    await page.waitForSelector('body[data-offline=ready]');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.context().setOffline(true);
    await page.reload();
    await page.waitForSelector('body[data-ready=true]');
    await generateLikeCli(page, 'Offline');
    await page.context().close();
  });

  test('a new version replaces the kept files', async () => {
    const copy = mkdtempSync(join(work, 'site-'));
    cpSync(site, copy, { recursive: true });
    const server = await serveSite(copy);
    const url = `http://127.0.0.1:${server.address().port}/`;
    try {
      const page = await openAt(url);
      await page.waitForSelector('body[data-site-version]');
      const before = await page.evaluate(() => document.body.dataset.siteVersion);
      // What a rebuild with a changed page does: a new version and new files.
      const sw = readFileSync(join(copy, 'sw.js'), 'utf8');
      const version = /const VERSION = '([0-9a-f]+)'/.exec(sw)[1];
      writeFileSync(join(copy, 'sw.js'), sw.replace(version, 'f'.repeat(16)));
      writeFileSync(join(copy, 'index.html'), readFileSync(join(copy, 'index.html'), 'utf8')
        .replace('<title>Pictavo</title>', '<title>Pictavo, new</title>'));
      await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
      await page.waitForSelector(`body[data-site-version=${'f'.repeat(16)}]`);
      assert.match(await page.locator('#status').innerText(), /new version .* reload/);
      assert.deepEqual(await page.evaluate(() => caches.keys()), [`pictavo-${'f'.repeat(16)}`]);
      await page.context().setOffline(true);
      await page.reload();
      assert.equal(await page.title(), 'Pictavo, new');
      assert.notEqual(before, 'f'.repeat(16));
      await page.context().close();
    } finally {
      server.close();
    }
  });
});

describe('screens, dark mode and help', () => {
  // Every control on the screen, none sideways off it; at the laptop's height (its browser
  // toolbars take some 120 pixels) the sliders are in sight without scrolling.
  const screens = [
    { name: 'small-phone', width: 360, height: 640 },
    { name: 'phone', width: 390, height: 844 },
    { name: 'laptop', width: 1366, height: 768 - 120 },
  ];
  for (const screen of screens) {
    test(`${screen.name} ${screen.width}x${screen.height}: no sideways scrolling`, async () => {
      const page = await openPage(session, { viewport: { width: screen.width, height: screen.height } });
      await loadPicture(page, pictures.bmp);
      const sizes = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
      assert.ok(sizes[0] <= sizes[1], `page ${sizes[0]} wide in ${sizes[1]}`);
      const controls = page.locator('button:visible, input:visible, canvas[aria-label=Preview]');
      for (let i = 0; i < await controls.count(); ++i) {
        const box = await controls.nth(i).boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= screen.width, `control ${i} at ${box.x}+${box.width}`);
      }
      if (screen.name === 'laptop') {
        for (const name of ['Gamma', 'Brightness', 'Contrast']) {
          const box = await page.getByRole('slider', { name }).boundingBox();
          assert.ok(box.y + box.height <= screen.height, `${name} at ${box.y}`);
        }
      }
      // However large it is shown, the preview holds the prepared pixels themselves, and a
      // drag moves the picture as far as the pointer went on the screen.
      const preview = await page.getByRole('img', { name: 'Preview' }).boundingBox();
      const scale = preview.width / 480;
      await page.mouse.move(preview.x + preview.width / 2, preview.y + preview.height / 2);
      await page.mouse.down();
      await page.mouse.move(preview.x + preview.width / 2 - 60, preview.y + preview.height / 2, { steps: 4 });
      await page.mouse.up();
      await waitIdle(page);
      const [x, y] = (await page.getByRole('img', { name: 'Preview' }).getAttribute('data-offset'))
        .split(',').map(Number);
      assert.deepEqual({ x, y }, { x: Math.round(60 / scale), y: 0 });
      const options = cliOptions({ ...DEFAULTS, target: await checkedTarget(page), offset: { x, y } });
      assert.equal(differentPixels(await previewPixels(page), cliPrepared(pictures.bmp, options)), 0);
      await page.screenshot({ path: join(work, `${screen.name}.png`), fullPage: true });
      await page.close();
    });
  }

  test('dark mode darkens the page, not the preview', async () => {
    const page = await openPage(session, { colorScheme: 'dark' });
    const colours = await page.evaluate(() => {
      const channels = (c) => c.match(/\d+/g).slice(0, 3).map(Number);
      return { page: channels(getComputedStyle(document.body).backgroundColor),
               text: channels(getComputedStyle(document.body).color) };
    });
    assert.ok(Math.max(...colours.page) < 80, `background ${colours.page}`);
    assert.ok(Math.min(...colours.text) > 180, `text ${colours.text}`);
    await loadPicture(page, pictures.gif);
    const options = cliOptions({ ...DEFAULTS, target: await checkedTarget(page) });
    assert.equal(differentPixels(await previewPixels(page), cliPrepared(pictures.gif, options)), 0);
    await page.screenshot({ path: join(work, 'dark.png') });
    await page.close();
  });

  test('the first screen says what to do; after Generate the page says how it reaches the handheld',
    async () => {
      const page = await openPage(session);
      const first = page.getByText('Load a picture or drop one here');
      assert.equal(await first.isVisible(), true);
      for (const id of ['target', 'mask', 'guides', 'name']) {
        assert.equal(await page.locator(`#help-${id}`).isVisible(), true, id);
      }
      await loadPicture(page, pictures.png);
      assert.equal(await first.isVisible(), false);
      await page.getByRole('textbox', { name: 'Name' }).fill('Tiles');
      await generateOnPage(page);
      const status = await page.locator('#status').innerText();
      assert.match(status, /F3T3AgendaTiles\.pdb/);
      assert.match(status, /downloads/);
      assert.match(status, /HotSync/);
      assert.match(status, /T3AgendaBG background manager.*"Tiles"/);
      await page.getByRole('checkbox', { name: 'T3AgendaBG' }).uncheck();
      await generateOnPage(page);
      assert.match(await page.locator('#status').innerText(), /replaces the handheld's own agenda background/);
      await page.close();
    });
});

describe('keyboard only', () => {
  test('the message dialog keeps the focus, closes with Escape or Enter and gives the focus back',
    async () => {
      const page = await openPage(session);
      const bad = join(work, 'notes.gif');
      writeFileSync(bad, 'not a picture');
      const load = page.getByRole('button', { name: 'Load Image' });
      const inDialog = () => page.evaluate(() => document.activeElement.closest('dialog') !== null);
      // One chooser handler for both rounds: the browser then keeps handing choosers over.
      page.on('filechooser', (chooser) => chooser.setFiles(bad));
      for (const closeKey of ['Escape', 'Enter']) {
        await load.focus();
        await page.keyboard.press('Enter');
        await page.getByRole('alert').waitFor({ state: 'visible' });
        assert.equal(await inDialog(), true);
        for (let i = 0; i < 4; ++i) {
          await page.keyboard.press('Tab');
          assert.equal(await inDialog(), true, `Tab ${i + 1} stays in the dialog`);
        }
        // The page behind takes no clicks: what lies under Generate is the dialog's backdrop.
        const box = await page.getByRole('button', { name: 'Generate' }).boundingBox();
        assert.equal(await page.evaluate(([x, y]) => document.elementFromPoint(x, y).closest('dialog') !== null,
          [box.x + box.width / 2, box.y + box.height / 2]), true);
        await page.keyboard.press(closeKey);
        await page.getByRole('alert').waitFor({ state: 'hidden' });
        assert.equal(await page.evaluate(() => document.activeElement.id), 'load', closeKey);
      }
      await page.close();
    });

  test('sliders announce the values the page shows', async () => {
    const page = await openPage(session);
    const gamma = page.getByRole('slider', { name: 'Gamma' });
    assert.equal(await gamma.getAttribute('aria-valuetext'), 'Gamma 1.00');
    await gamma.focus();
    await page.keyboard.press('End');
    assert.equal(await gamma.getAttribute('aria-valuetext'),
      `Gamma ${await page.locator('#gamma-value').innerText()}`);
    await page.getByRole('slider', { name: 'Brightness' }).focus();
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.getByRole('slider', { name: 'Brightness' }).getAttribute('aria-valuetext'),
      'Brightness -12');
    await page.close();
  });
});
