// The page: shows the controls and the preview and asks the worker (worker.js, the core in
// WebAssembly) for everything else. This module starts it; the others are by concern:
// protocol.js (asking the worker, the idle flag), preview.js (the preview canvas) and
// controls.js (every other control). web/build-page.mjs joins them into pictavo.html.
import { acceptLaunchedFiles, setUpControls, showStatus } from './controls.js';
import { drawPreview } from './preview.js';
import { ask, core, updateIdle } from './protocol.js';

// The modules run: not-started.js has nothing to say.
window.pictavoPageStarted = true;

// For the benchmark (scripts/bench-web): the worker's WebAssembly memory.
window.pictavoMemory = () => ask('memory');

(async () => {
  const start = await ask('start');
  core.limits = start.limits;
  core.texts = start.texts;
  core.guideAreas = start.guideAreas;
  setUpControls(start);
  drawPreview();
  updateIdle();
  performance.mark('pictavo-ready');
  document.body.dataset.ready = 'true';
  acceptLaunchedFiles();
})();

// The served site keeps its own files for use without network (sw.js); the page says when
// that is done, so a test can wait for it.
if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
  let keptVersion = null;
  navigator.serviceWorker.addEventListener('message', (event) => {
    const version = event.data && event.data.version;
    if (!version) return;
    // A new version took over while the page was open: the next load uses its files.
    if (keptVersion !== null && version !== keptVersion) {
      showStatus('A new version of Pictavo is ready: reload the page to use it.');
    }
    keptVersion = version;
    document.body.dataset.siteVersion = version;
    document.body.dataset.offline = 'ready';
  });
  navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
    .then((registration) => registration.active.postMessage('version'), () => {
      // Without the worker the page works as before, only not offline.
    });
}
