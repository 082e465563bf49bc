// Finishes the built site and writes the one-file page (run by scripts/build-web):
// - the licence and the libraries' notices go into the page and beside it as text files;
// - the service worker gets the list of the site's files and their version;
// - pictavo.html: the page, its style and script, the worker and the core's bytes in one
//   file that works opened from the disk, with a content policy of its own.
//
//   node web/build-page.mjs ROOT SITE_DIR OUT_HTML
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [root, site, out] = process.argv.slice(2);
if (!root || !site || !out) {
  console.error('usage: node web/build-page.mjs ROOT SITE_DIR OUT_HTML');
  process.exit(2);
}
const read = (path) => readFileSync(path, 'utf8');
const fail = (text) => {
  console.error(`build-page: ${text}`);
  process.exit(1);
};

// The notices come from the packaging; a tree without them says so in one line.
const licence = read(join(root, 'LICENSE'));
const noticesPath = join(root, 'packaging', 'third-party-notices.txt');
const notices = existsSync(noticesPath)
  ? read(noticesPath)
  : 'The notices of the libraries built in (libjpeg-turbo, libpng, giflib, zlib) are not in ' +
    'this build: packaging/third-party-notices.txt was missing.\n';
writeFileSync(join(site, 'LICENSE.txt'), licence);
writeFileSync(join(site, 'third-party-notices.txt'), notices);

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
// Replaces one marker, which must be there exactly once.
function replaceOnce(text, marker, by, what) {
  const at = text.indexOf(marker);
  if (at < 0 || text.indexOf(marker, at + 1) >= 0) fail(`${what}: expected one ${marker}`);
  return text.slice(0, at) + by + text.slice(at + marker.length);
}

let index = read(join(site, 'index.html'));
index = replaceOnce(index, '<!-- LICENSE -->', escapeHtml(licence), 'index.html');
index = replaceOnce(index, '<!-- NOTICES -->', escapeHtml(notices), 'index.html');
writeFileSync(join(site, 'index.html'), index);

// The service worker keeps every file of the site; its version is their bytes' hash, so
// any change makes a new cache and replaces the old files.
const files = readdirSync(site).filter((f) => f !== 'sw.js').sort();
const hash = createHash('sha256');
for (const f of files) hash.update(f).update('\0').update(readFileSync(join(site, f)));
const version = hash.digest('hex').slice(0, 16);
let sw = read(join(site, 'sw.js'));
sw = replaceOnce(sw, '@VERSION@', version, 'sw.js');
sw = replaceOnce(sw, '@FILES@', JSON.stringify(['./', ...files]), 'sw.js');
writeFileSync(join(site, 'sw.js'), sw);

// ---- pictavo.html ----------------------------------------------------------------------

// The page's modules as one plain script: page.js and the modules it imports, each once,
// in the order the browser runs them (every module after those it imports). Only these
// files of our own may be imported, by a relative name and with the names they export, so
// every module's top-level names share one scope: a name declared twice stops the build.
// The served site loads the same files as modules.
const PAGE_MODULES = ['page.js', 'protocol.js', 'preview.js', 'controls.js'];
function bundlePage(entry) {
  const order = [];
  const visiting = new Set();
  const declared = new Map();
  const bodies = new Map();
  const visit = (file) => {
    if (order.includes(file) || visiting.has(file)) return;
    if (!PAGE_MODULES.includes(file)) fail(`${file}: not one of the page's modules`);
    visiting.add(file);
    let text = read(join(site, file));
    const imports = /^import\s*\{([^}]*)\}\s*from\s*'\.\/([\w-]+\.js)';\n/gm;
    text = text.replace(imports, (all, names, from) => {
      if (/\bas\b/.test(names)) fail(`${file}: imports ${from} under another name`);
      visit(from);
      return '';
    });
    if (/^\s*(import|export\s+(default|\{|\*))/m.test(text)) {
      fail(`${file}: an import or export this bundling does not join`);
    }
    text = text.replace(/^export (?=(async )?function|const|let|class)/gm, '');
    for (const [, name] of text.matchAll(/^(?:async\s+)?(?:function\*?|const|let|var|class)\s+([\w$]+)/gm)) {
      if (declared.has(name)) fail(`${file}: ${name} is declared in ${declared.get(name)} too`);
      declared.set(name, file);
    }
    visiting.delete(file);
    order.push(file);
    bodies.set(file, text);
  };
  visit(entry);
  // In a block of its own, as modules are: none of it becomes a global of the page.
  return `'use strict';\n{\n${order.map((f) => `// ---- ${f}\n${bodies.get(f)}`).join('\n')}}\n`;
}

// A string literal that may stand inside a <script> element.
const scriptString = (text) => JSON.stringify(text).replace(/<\//g, '<\\/').replace(/<!--/g, '<\\!--');
const wasm = readFileSync(join(site, 'pictavo.wasm')).toString('base64');
const workerSource =
  `self.pictavoWasm = Uint8Array.from(atob(${JSON.stringify(wasm)}), (c) => c.charCodeAt(0));\n` +
  `${read(join(site, 'pictavo.js'))}\n${read(join(site, 'worker.js'))}`;
const embedded = `const WORKER_SOURCE = ${scriptString(workerSource)};\n` +
  read(join(root, 'web', 'single', 'embedded.js'));
const page = bundlePage('page.js');
const style = read(join(site, 'page.css'));
const icon = `data:image/svg+xml;base64,${readFileSync(join(site, 'icon.svg')).toString('base64')}`;

const sha = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
if (/<\/script/i.test(page) || /<\/style/i.test(style)) fail('the page\'s script or page.css closes its element');
// Its own inline script and style only; the worker from the page's own blob; no request
// goes anywhere.
const policy = [
  "default-src 'none'",
  `script-src ${sha(embedded)} ${sha(page)} 'wasm-unsafe-eval' blob:`,
  'worker-src blob:',
  `style-src ${sha(style)}`,
  'img-src blob: data:',
].join('; ');

let html = index;
html = html.replace(/<meta http-equiv="Content-Security-Policy"\s+content="[^"]*">/,
  () => `<meta http-equiv="Content-Security-Policy" content="${policy}">`);
if (!html.includes(policy)) fail('index.html: no content policy to replace');
html = replaceOnce(html, '<link rel="icon" href="icon.svg" type="image/svg+xml">',
  `<link rel="icon" href="${icon}" type="image/svg+xml">`, 'index.html');
// The installable site's manifest has no meaning for a file opened from the disk.
html = replaceOnce(html, '<link rel="manifest" href="manifest.webmanifest">\n', '', 'index.html');
html = replaceOnce(html, '<link rel="stylesheet" href="page.css">', `<style>${style}</style>`,
  'index.html');
// The modules' note for a page that could not run them has no meaning here.
html = replaceOnce(html, '<script type="module" src="page.js"></script>\n<script defer src="not-started.js"></script>',
  `<script>${embedded}</script>\n<script>${page}</script>`, 'index.html');
writeFileSync(out, html);
console.log(`build-page: ${out} (${html.length} bytes), site version ${version}`);
