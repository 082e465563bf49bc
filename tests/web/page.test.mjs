// The page as a user drives it in Debian's headless Chromium: its databases and previews
// equal pictavo-cli's for the same choices, failures leave the page working, and it asks
// for nothing but its own files.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  cli, cliGenerate, cliOptions, cliPrepared, differentPixels, generateOnPage, loadPicture,
  makePictures, openPage,
  pngClaiming, previewPixels, siteFiles, startBrowser, waitIdle, withoutDates, work,
} from './support.mjs';

let session;
let pictures;
before(async () => {
  pictures = makePictures();
  session = await startBrowser();
});
after(async () => {
  if (session) await session.close();
});

const TARGETS = ['T3 / 480x480', 'TE / 320x320', 'Both'];

// Moves a slider by keys, as a keyboard user does.
async function moveSlider(page, name, key, times) {
  const slider = page.getByRole('slider', { name });
  await slider.focus();
  for (let i = 0; i < times; ++i) await slider.press(key);
}

async function sliderPosition(page, name) {
  return Number(await page.getByRole('slider', { name }).inputValue());
}

async function dragPreview(page, dx, dy) {
  const box = await page.getByRole('img', { name: 'Preview' }).boundingBox();
  const x = box.x + 240;
  const y = box.y + 240;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
  await waitIdle(page);
}

async function offsetOf(page) {
  const [x, y] = (await page.getByRole('img', { name: 'Preview' }).getAttribute('data-offset'))
    .split(',').map(Number);
  return { x, y };
}


async function messageText(page) {
  const alert = page.getByRole('alert');
  await alert.waitFor({ state: 'visible' });
  const text = await alert.innerText();
  await alert.getByRole('button', { name: 'OK' }).click();
  return text;
}

describe('the page gives what pictavo-cli gives', () => {
  // Each picture under each target, with moved sliders, the mask and a moved kept part.
  const cases = [
    { picture: 'jpeg', drag: [-150, 0], gamma: 3, brightness: -2, contrast: 4 },
    { picture: 'png', drag: [0, -200], gamma: -4, brightness: 3, contrast: 0 },
    { picture: 'gif', drag: [0, -120], gamma: 0, brightness: 0, contrast: -5 },
    { picture: 'bmp', drag: [-90, 0], gamma: 2, brightness: 5, contrast: 2 },
    { picture: 'bmp24', drag: [-60, 0], gamma: -1, brightness: -3, contrast: 1 },
  ];
  for (const c of cases) {
    test(c.picture, async () => {
      const page = await openPage(session);
      await loadPicture(page, pictures[c.picture]);
      const steps = [['Gamma', c.gamma], ['Brightness', c.brightness], ['Contrast', c.contrast]];
      for (const [name, by] of steps) {
        await moveSlider(page, name, by > 0 ? 'ArrowRight' : 'ArrowLeft', Math.abs(by));
      }
      await page.getByRole('checkbox', { name: 'Mask Invisible Areas' }).check();
      await page.getByRole('textbox', { name: 'Name' }).fill(`Web ${c.picture}`);
      await waitIdle(page);
      for (const [target, label] of TARGETS.entries()) {
        await page.getByRole('radio', { name: label }).check();
        await waitIdle(page);
        // Toward the start when the kept part is away from it, else away from the start.
        const before = await offsetOf(page);
        const away = before.x + before.y > 0 ? -1 : 1;
        const movable = await page.getByRole('img', { name: 'Preview' })
          .evaluate((canvas) => canvas.classList.contains('movable'));
        await dragPreview(page, c.drag[0] * away, c.drag[1] * away);
        const offset = await offsetOf(page);
        if (movable) assert.notDeepEqual(offset, before, `${label}: the drag moved the kept part`);
        const settings = {
          target,
          gamma: await sliderPosition(page, 'Gamma'),
          brightness: await sliderPosition(page, 'Brightness'),
          contrast: await sliderPosition(page, 'Contrast'),
          mask: true,
          offset,
        };
        const options = cliOptions(settings);
        const expected = cliPrepared(pictures[c.picture], options);
        assert.equal(differentPixels(await previewPixels(page), expected), 0,
          `${label}: the preview equals pictavo-cli prepare ${options.join(' ')}`);
        const database = await generateOnPage(page);
        assert.equal(database.name, `F3T3AgendaWeb ${c.picture}.pdb`);
        const cliDatabase = cliGenerate(pictures[c.picture], `Web ${c.picture}`, 't3agendabg',
          options);
        assert.ok(withoutDates(database.bytes).equals(withoutDates(cliDatabase)),
          `${label}: the database equals pictavo-cli generate ${options.join(' ')}`);
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('without T3AgendaBG the database is the handheld\'s own, under its file name', async () => {
    const page = await openPage(session);
    await loadPicture(page, pictures.jpeg);
    await page.getByRole('checkbox', { name: 'T3AgendaBG' }).uncheck();
    await page.getByRole('textbox', { name: 'Name' }).fill('Beach');
    const database = await generateOnPage(page);
    assert.equal(database.name, 'DatebookAgendaBG-Beach.pdb');
    const target = await page.getByRole('radio', { checked: true }).getAttribute('value');
    const cliDatabase = cliGenerate(pictures.jpeg, 'Beach', 'datebook', cliOptions({
      target: Number(target), gamma: 21, brightness: 21, contrast: 21, mask: false,
      offset: { x: 0, y: 0 },
    }));
    assert.ok(withoutDates(database.bytes).equals(withoutDates(cliDatabase)));
    await page.close();
  });
});

describe('the window\'s behaviour', () => {
  test('controls carry the window\'s names; value texts follow the sliders', async () => {
    const page = await openPage(session);
    for (const name of ['Load Image', 'Generate']) {
      await page.getByRole('button', { name, exact: true }).waitFor();
    }
    for (const name of TARGETS) await page.getByRole('radio', { name }).waitFor();
    for (const name of ['Mask Invisible Areas', 'Show Guides', 'T3AgendaBG']) {
      await page.getByRole('checkbox', { name }).waitFor();
    }
    await page.getByRole('textbox', { name: 'Name' }).waitFor();
    for (const name of ['Gamma', 'Brightness', 'Contrast']) {
      const slider = page.getByRole('slider', { name });
      assert.deepEqual([await slider.getAttribute('min'), await slider.getAttribute('max'),
        await slider.inputValue()], ['1', '41', '21']);
    }
    const value = (id) => page.locator(`#${id}-value`).innerText();
    assert.deepEqual([await value('gamma'), await value('brightness'), await value('contrast')],
      ['1.00', '0', '0']);
    // The ends and a step, as the window shows them (gamma cut, not rounded).
    await moveSlider(page, 'Gamma', 'Home', 1);
    await moveSlider(page, 'Brightness', 'End', 1);
    await moveSlider(page, 'Contrast', 'ArrowLeft', 1);
    assert.deepEqual([await value('gamma'), await value('brightness'), await value('contrast')],
      ['0.02', '249', '-4']);
    // Generate waits for a picture and a Name.
    assert.equal(await page.getByRole('button', { name: 'Generate' }).isDisabled(), true);
    await page.close();
  });

  test('the target display is remembered', async () => {
    const page = await openPage(session);
    await page.getByRole('radio', { name: 'TE / 320x320' }).check();
    await page.reload();
    await page.waitForSelector('body[data-ready=true]');
    assert.equal(await page.getByRole('radio', { name: 'TE / 320x320' }).isChecked(), true);
    await page.getByRole('radio', { name: 'Both' }).check();
    await page.close();
  });

  test('arrow keys move the kept part; the preview follows', async () => {
    const page = await openPage(session);
    await page.getByRole('radio', { name: 'T3 / 480x480' }).check();
    await loadPicture(page, pictures.jpeg);
    const preview = page.getByRole('img', { name: 'Preview' });
    await preview.focus();
    // The picture moves left: the kept part moves right.
    await preview.press('ArrowLeft');
    await preview.press('Shift+ArrowLeft');
    await waitIdle(page);
    const offset = await offsetOf(page);
    assert.deepEqual(offset, { x: 8 + 48, y: 0 });
    const expected = cliPrepared(pictures.jpeg, cliOptions({
      target: 0, gamma: 21, brightness: 21, contrast: 21, mask: false, offset,
    }));
    assert.equal(differentPixels(await previewPixels(page), expected), 0);
    // The guides are drawn over the preview, never into its pixels.
    await page.getByRole('checkbox', { name: 'Show Guides' }).check();
    assert.equal(differentPixels(await previewPixels(page), expected), 0);
    await page.getByRole('radio', { name: 'Both' }).check();
    await page.close();
  });

  test('with TE the drag chooses which 320x320 the TE shows', async () => {
    const page = await openPage(session);
    await page.getByRole('radio', { name: 'TE / 320x320' }).check();
    await loadPicture(page, pictures.jpeg);
    await dragPreview(page, -400, 0);  // the covering 480 columns' right end: their last 320
    const offset = await offsetOf(page);
    assert.deepEqual(offset, { x: 160, y: 0 });
    const expected = cliPrepared(pictures.jpeg, cliOptions({
      target: 1, gamma: 21, brightness: 21, contrast: 21, mask: false, offset,
    }));
    assert.equal(differentPixels(await previewPixels(page), expected), 0);
    await page.getByRole('radio', { name: 'Both' }).check();
    await page.close();
  });

  test('the kept part survives target changes in any order', async () => {
    const page = await openPage(session);
    await page.getByRole('radio', { name: 'T3 / 480x480' }).check();
    await loadPicture(page, pictures.jpeg);
    await dragPreview(page, -400, 0);  // to the right end: the covering 720 columns' last 480
    const chosen = await offsetOf(page);
    assert.deepEqual(chosen, { x: 240, y: 0 });
    const shown = await previewPixels(page);
    for (const order of [['TE / 320x320', 'Both', 'T3 / 480x480'], ['Both', 'TE / 320x320', 'T3 / 480x480']]) {
      for (const label of order) {
        await page.getByRole('radio', { name: label }).check();
        await waitIdle(page);
      }
      assert.deepEqual(await offsetOf(page), chosen, order.join(' -> '));
      assert.equal(differentPixels(await previewPixels(page), shown), 0, order.join(' -> '));
    }
    await page.getByRole('radio', { name: 'Both' }).check();
    await page.close();
  });

  test('a dropped picture loads; a failed drop over a loaded picture changes nothing', async () => {
    const page = await openPage(session);
    const drop = async (name, bytes) => {
      const transfer = await page.evaluateHandle(([fileName, data]) => {
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(data)], fileName));
        return dt;
      }, [name, Array.from(bytes)]);
      await page.dispatchEvent('canvas[aria-label=Preview]', 'drop', { dataTransfer: transfer });
      await waitIdle(page);
    };
    await drop('tall.gif', readFileSync(pictures.gif));
    assert.match(await page.locator('#status').innerText(), /tall\.gif/);
    const shown = await previewPixels(page);
    await drop('notes.png', Buffer.from('not a picture'));
    assert.match(await messageText(page), /notes\.png: /);
    assert.equal(differentPixels(await previewPixels(page), shown), 0);
    assert.match(await page.locator('#status').innerText(), /tall\.gif/);
    await page.close();
  });
});

describe('Copy as command line', () => {
  // The copied line, run by a shell in a folder that holds the picture under its file's
  // name, writes the database the page downloads for the same choices.
  test('the clipboard gets the pictavo-cli line of what Generate writes', async () => {
    const page = await openPage(session, { permissions: ['clipboard-read', 'clipboard-write'] });
    const copy = page.getByRole('button', { name: 'Copy as command line' });
    assert.equal(await copy.isDisabled(), true, 'nothing to copy before a picture and a Name');
    await page.getByRole('radio', { name: 'TE / 320x320' }).check();
    await loadPicture(page, pictures.jpeg);
    await dragPreview(page, -150, 0);
    await moveSlider(page, 'Gamma', 'ArrowLeft', 3);
    await moveSlider(page, 'Contrast', 'ArrowRight', 2);
    await page.getByRole('checkbox', { name: 'Mask Invisible Areas' }).check();
    const name = "it's -x";
    await page.getByRole('textbox', { name: 'Name' }).fill(name);
    await page.getByRole('checkbox', { name: 'T3AgendaBG' }).uncheck();
    await waitIdle(page);
    await copy.click();
    await waitIdle(page);
    assert.equal(await page.locator('#status').innerText(), 'Command line copied');
    const line = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(await page.getByRole('textbox', { name: 'Command line' }).inputValue(), line);
    assert.match(line, /^pictavo-cli generate .* -- 'photo\.jpg'$/);
    assert.match(line, / --target te .*--mask --offset [1-9]\d*,0 /);

    const folder = mkdtempSync(join(work, 'line-'));
    copyFileSync(pictures.jpeg, join(folder, 'photo.jpg'));
    const printed = execFileSync('sh', ['-c', `'${cli}'${line.slice('pictavo-cli'.length)}`],
      { cwd: folder }).toString().trim();
    const downloaded = await generateOnPage(page);
    assert.equal(printed, downloaded.name);  // beside the picture
    assert.ok(withoutDates(readFileSync(join(folder, printed))).equals(withoutDates(downloaded.bytes)),
      line);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('where the browser refuses the clipboard the line is shown selected', async () => {
    const page = await openPage(session);
    await page.evaluate(() => {
      navigator.clipboard.writeText = () =>
        Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    });
    await loadPicture(page, pictures.gif);
    await page.getByRole('textbox', { name: 'Name' }).fill('Tall');
    await waitIdle(page);
    await page.getByRole('button', { name: 'Copy as command line' }).click();
    await waitIdle(page);
    assert.match(await page.locator('#status').innerText(), /did not let the page copy/);
    const field = page.getByRole('textbox', { name: 'Command line' });
    const shown = await field.evaluate((input) => ({
      focused: document.activeElement === input,
      selected: input.value.slice(input.selectionStart, input.selectionEnd),
      value: input.value,
    }));
    assert.equal(shown.focused, true);
    assert.equal(shown.selected, shown.value);
    assert.match(shown.value, /^pictavo-cli generate --name='Tall' --scheme t3agendabg .* -- 'tall\.gif'$/);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe('failures', () => {
  test('bad files give a clear message and change nothing; the next good one works', async () => {
    const bad = {
      'damaged.jpg': readFileSync(pictures.jpeg).subarray(0, 600),
      'empty.png': Buffer.alloc(0),
      'huge.png': pngClaiming(200000, 200000),
      'letter.jpg': Buffer.from('Dear reader, this is a letter, not a picture.\n'),
    };
    const page = await openPage(session);
    await loadPicture(page, pictures.gif);
    await page.getByRole('textbox', { name: 'Name' }).fill('Kept');
    const shown = await previewPixels(page);
    for (const [name, bytes] of Object.entries(bad)) {
      const path = join(work, name);
      writeFileSync(path, bytes);
      await loadPicture(page, path);
      const text = await messageText(page);
      assert.match(text, /Failed to load image!/, name);
      assert.match(text, new RegExp(`${name.replace('.', '\\.')}: \\S`), name);
      assert.equal(differentPixels(await previewPixels(page), shown), 0, `${name}: preview kept`);
      assert.equal(await page.getByRole('button', { name: 'Generate' }).isEnabled(), true, name);
    }
    await loadPicture(page, pictures.bmp);
    assert.notEqual(differentPixels(await previewPixels(page), shown), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a Name the core refuses is kept as typed, Generate stays off and the status says why',
    async () => {
      const page = await openPage(session);
      await loadPicture(page, pictures.jpeg);
      const name = page.getByRole('textbox', { name: 'Name' });
      const scheme = page.getByRole('checkbox', { name: 'T3AgendaBG' });
      const generate = page.getByRole('button', { name: 'Generate' });
      let downloads = 0;
      page.on('download', () => { downloads++; });
      const rows = [
        // [Name, T3AgendaBG ticked, a part of the reason, or null when it is taken]
        ['abcdefghijklmnopqrstuvwxyz', true, /at most 21 characters fit the database name/],
        ['abcdefghijklmnopqrstuvwxyz', false, null],
        ['\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9abcdefghijklmn', true, null],  // 21, the most
        ['\u65e5\u672c\u306e\u590f', true, /"\u65e5", which the handheld cannot show/],
        ['\u65e5\u672c\u306e\u590f', false, null],
        ['Sun \u{1F31E}', true, /"\u{1F31E}", which the handheld cannot show/u],
        ['bell\u0007', false, /must not hold control characters/],
        ['   ', true, /must not be only spaces/],
        ['..', false, /must not be "\." or "\.\."/],
        ['a/b', true, /'\/'/],
        ['Caf\u00e9 \u20ac', true, null],
      ];
      for (const [text, ticked, reason] of rows) {
        await scheme.setChecked(ticked);
        await name.fill(text);
        await waitIdle(page);
        const label = `${JSON.stringify(text)} ${ticked ? 'T3AgendaBG' : 'datebook'}`;
        assert.equal(await name.inputValue(), text, `${label}: never cut`);
        assert.equal(await generate.isEnabled(), reason === null, label);
        assert.equal(await name.getAttribute('aria-invalid'), String(reason !== null), label);
        if (reason !== null) {
          const status = await page.locator('#status').innerText();
          assert.match(status, reason, label);
          assert.match(status, /^The Name /, label);
        }
      }
      // Enter in the field with a refused Name saves nothing either.
      await name.fill('..');
      await waitIdle(page);
      await name.press('Enter');
      await waitIdle(page);
      assert.equal(downloads, 0);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

  test('Generate pressed while the picture is fitted again after a drag waits, then saves ' +
    'what was shown at the press', async () => {
    for (const by of ['click', 'enter']) {
      const page = await openPage(session);
      await loadPicture(page, pictures.jpeg);
      await page.getByRole('textbox', { name: 'Name' }).fill('Drag');
      await waitIdle(page);
      const box = await page.getByRole('img', { name: 'Preview' }).boundingBox();
      const x = box.x + 300;
      const y = box.y + 240;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x - 120, y, { steps: 4 });
      await page.waitForFunction(() => /^Offset: [1-9]/.test(document.querySelector('#status').textContent));
      const [, offsetX, offsetY] = /^Offset: (\d+),(\d+)/.exec(await page.locator('#status').innerText());
      const downloaded = page.waitForEvent('download');
      // The release, then the press as soon as the refit it starts is under way (the preview
      // says so), then a slider moved after the press.
      const seen = await page.evaluate(([releaseX, releaseY, how]) => new Promise((resolve) => {
        const preview = document.querySelector('canvas[aria-label=Preview]');
        const observer = new MutationObserver(() => {
          if (!preview.classList.contains('busy')) return;
          observer.disconnect();
          if (how === 'click') {
            document.getElementById('generate').click();
          } else {
            document.getElementById('name').dispatchEvent(
              new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
          }
          const gamma = document.getElementById('gamma');
          gamma.value = String(Number(gamma.value) + 4);
          gamma.dispatchEvent(new Event('input'));
          resolve({
            button: document.getElementById('generate').textContent,
            disabled: document.getElementById('generate').disabled,
            status: document.getElementById('status').textContent,
          });
        });
        observer.observe(preview, { attributes: true, attributeFilter: ['class'] });
        preview.dispatchEvent(new PointerEvent('pointerup', {
          clientX: releaseX, clientY: releaseY, button: 0, bubbles: true,
        }));
      }), [x - 120, y, by]);
      await page.mouse.up();
      assert.deepEqual(seen, {
        button: 'Waiting...', disabled: true,
        status: 'Generate waits for the preview, then saves the database',
      }, by);
      const download = await downloaded;
      const path = join(work, `waited-${by}.pdb`);
      await download.saveAs(path);
      const offset = { x: Number(offsetX), y: Number(offsetY) };
      const shown = { target: 2, gamma: 21, brightness: 21, contrast: 21, mask: false, offset };
      const expected = cliGenerate(pictures.jpeg, 'Drag', 't3agendabg', cliOptions(shown));
      assert.ok(withoutDates(readFileSync(path)).equals(withoutDates(expected)),
        `${by}: the database of what was shown at the press (offset ${offset.x},${offset.y})`);
      // Then the slider's move is prepared, and Generate is back.
      await waitIdle(page);
      assert.equal(await page.getByRole('button', { name: 'Generate' }).isEnabled(), true);
      assert.equal(differentPixels(await previewPixels(page),
        cliPrepared(pictures.jpeg, cliOptions({ ...shown, gamma: 25 }))), 0, by);
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  });

  test('a cut-off JPEG loads as only partly readable and still gives a database', async () => {
    const whole = readFileSync(pictures.jpeg);
    const path = join(work, 'cut.jpg');
    writeFileSync(path, whole.subarray(0, Math.floor(whole.length / 2)));
    const page = await openPage(session);
    await loadPicture(page, path);
    assert.match(await page.locator('#status').innerText(), /cut\.jpg: only partly readable/);
    await page.getByRole('textbox', { name: 'Name' }).fill('Cut');
    assert.equal((await generateOnPage(page)).name, 'F3T3AgendaCut.pdb');
    await page.close();
  });
});

describe('a large photo', () => {
  test('a 20 MP JPEG loads while the page answers; only the site\'s own files are asked for',
    async () => {
      const big = join(work, 'big.jpg');
      writeFileSync(big, execBig());
      const page = await openPage(session);
      const [chooser] = await Promise.all([
        page.waitForEvent('filechooser'),
        page.getByRole('button', { name: 'Load Image' }).click(),
      ]);
      const guides = await page.getByRole('checkbox', { name: 'Show Guides' }).boundingBox();
      await chooser.setFiles(big);
      // The page answers a click while the worker reads the photo (the mouse, straight away,
      // so that even a fast machine is still reading it).
      await page.mouse.click(guides.x + guides.width / 2, guides.y + guides.height / 2);
      assert.equal(await page.getByRole('checkbox', { name: 'Show Guides' }).isChecked(), true);
      assert.match(await page.locator('#status').innerText(), /Loading big\.jpg/);
      await waitIdle(page);
      assert.match(await page.locator('#status').innerText(), /big\.jpg/);
      await page.getByRole('textbox', { name: 'Name' }).fill('Big');
      await generateOnPage(page);
      // The site's own files: those its service worker keeps, and itself.
      const own = new Set(['', 'sw.js', ...siteFiles().map((f) => f.replace(/^\.\//, ''))]);
      for (const url of page.requests) {
        if (url.startsWith('blob:') || url.startsWith('data:')) continue;
        assert.ok(url.startsWith(session.url) && own.has(url.slice(session.url.length)), url);
      }
      await page.close();
    });
});

function execBig() {
  // 6000x3400 baseline, as a 20 MP camera writes it, from the benchmarks' sample maker.
  const path = join(work, 'big-made.jpg');
  execFileSync(join(dirname(dirname(cli)), 'make-sample'), [path, '6000', '3400']);
  return readFileSync(path);
}
