// web/build-page.mjs on a site of its own: the notices are read when the build runs (a line
// says so when they are missing), and the service worker's version follows the files' bytes,
// so a changed site replaces what browsers keep.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { site, work } from './support.mjs';

const root = dirname(dirname(dirname(fileURLToPath(import.meta.url))));

// The page's sources with the built core, under a tree of its own; `notices` null: none.
// `edit` may change the site's files first.
function build(notices, change = '', edit = null) {
  const tree = mkdtempSync(join(work, 'tree-'));
  mkdirSync(join(tree, 'packaging'));
  mkdirSync(join(tree, 'web'));
  copyFileSync(join(root, 'LICENSE'), join(tree, 'LICENSE'));
  if (notices !== null) writeFileSync(join(tree, 'packaging', 'third-party-notices.txt'), notices);
  cpSync(join(root, 'web', 'single'), join(tree, 'web', 'single'), { recursive: true });
  const out = join(tree, 'site');
  cpSync(join(root, 'web', 'site'), out, { recursive: true });
  for (const file of ['pictavo.js', 'pictavo.wasm', 'icon.svg']) copyFileSync(join(site, file), join(out, file));
  if (change) writeFileSync(join(out, 'page.css'), readFileSync(join(out, 'page.css'), 'utf8') + change);
  if (edit) edit(out);
  execFileSync('node', [join(root, 'web', 'build-page.mjs'), tree, out, join(tree, 'pictavo.html')],
    { stdio: 'pipe' });
  const version = /const VERSION = '([0-9a-f]+)'/.exec(readFileSync(join(out, 'sw.js'), 'utf8'))[1];
  return { html: readFileSync(join(tree, 'pictavo.html'), 'utf8'), out, version };
}

test('the notices go into both pages when they exist; a line says so when they do not', () => {
  const withNotices = build('libfoo: Copyright 1999 Foo & Bar <foo@example.org>\n');
  for (const html of [withNotices.html, readFileSync(join(withNotices.out, 'index.html'), 'utf8')]) {
    assert.ok(html.includes('libfoo: Copyright 1999 Foo &amp; Bar &lt;foo@example.org&gt;'));
    assert.ok(html.includes('Permission is hereby granted'));
  }
  assert.equal(readFileSync(join(withNotices.out, 'third-party-notices.txt'), 'utf8'),
    'libfoo: Copyright 1999 Foo & Bar <foo@example.org>\n');
  assert.match(build(null).html, /third-party-notices\.txt was missing/);
});

test('the service worker\'s version changes with any file of the site, and only then', () => {
  const first = build('n\n');
  assert.equal(build('n\n').version, first.version);
  assert.notEqual(build('n\n', '/* changed */\n').version, first.version);
  assert.notEqual(build('other notices\n').version, first.version);
  const kept = JSON.parse(/const FILES = (\[.*\]);/.exec(readFileSync(join(first.out, 'sw.js'), 'utf8'))[1]);
  for (const file of ['./', 'index.html', 'page.js', 'protocol.js', 'preview.js', 'controls.js',
    'not-started.js', 'worker.js', 'pictavo.wasm', 'manifest.webmanifest', 'icon.svg', 'LICENSE.txt',
    'third-party-notices.txt']) {
    assert.ok(kept.includes(file), file);
  }
});

// The reach tests run pictavo.html itself; here: what the join of the modules must refuse.
test('pictavo.html holds the page\'s modules as one script; what the join cannot take stops the build',
  () => {
    const { html } = build('n\n');
    for (const left of ['type="module"', 'src="not-started.js"']) assert.ok(!html.includes(left), left);
    const script = /<script>('use strict';\n\{\n[^]*?)<\/script>/.exec(html)[1];
    assert.ok(!/^\s*(import|export)\b/m.test(script), 'an import or export is left');
    for (const file of ['protocol.js', 'preview.js', 'controls.js', 'page.js']) {
      assert.ok(script.includes(`// ---- ${file}\n`), file);
    }
    // Every module after those it imports, as the browser runs them; the entry last.
    assert.ok(script.indexOf('// ---- page.js') > script.indexOf('// ---- controls.js'));
    const refused = (file, addition) => {
      try {
        build('n\n', '', (out) => writeFileSync(join(out, file),
          addition + readFileSync(join(out, file), 'utf8')));
      } catch (error) {
        return error.stderr.toString();
      }
      return 'built';
    };
    assert.match(refused('controls.js', "import { x } from './other.js';\n"),
      /other\.js: not one of the page's modules/);
    assert.match(refused('controls.js', "import { ask as question } from './protocol.js';\n"),
      /imports protocol\.js under another name/);
    assert.match(refused('preview.js', 'function showStatus() {}\n'),
      /showStatus is declared in/);
    assert.match(refused('page.js', "export default 1;\n"), /an import or export this bundling does not join/);
  });
