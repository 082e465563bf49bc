// The worker: the core (pictavo.js, pictavo.wasm) and the one picture session. Requests are
// answered in the order they came, one at a time, so the page never waits on a busy core.
'use strict';

// pictavo.html (the page opened from the disk) hands over the core's script and bytes itself.
if (typeof createPictavo === 'undefined') importScripts('pictavo.js');

let core = null;
let session = null;
const ready = createPictavo(self.pictavoWasm ? { wasmBinary: self.pictavoWasm } : {}).then((module) => {
  core = module;
  session = new core.PictureSession();
});

const handlers = {
  start() {
    const limits = core.start();
    limits.fitSizes = [0, 1, 2].map((target) => core.fitSize(target));
    const texts = { gamma: [], brightness: [], contrast: [] };
    for (let p = limits.sliderMin; p <= limits.sliderMax; ++p) {
      const t = core.valueTexts(p, p, p);
      texts.gamma[p] = t.gamma;
      texts.brightness[p] = t.brightness;
      texts.contrast[p] = t.contrast;
    }
    const guideAreas = [0, 1, 2].map((target) => core.guideAreas(target));
    limits.maxNameLength = [core.maxNameLength(false), core.maxNameLength(true)];
    return { result: { limits, texts, guideAreas, help: core.help() } };
  },
  open: (m) => ({ result: session.open(m.bytes, m.target, m.x, m.y) }),
  refit: (m) => ({ result: session.refit(m.target, m.x, m.y) }),
  prepare(m) {
    const result = session.prepare(m.gamma, m.brightness, m.contrast, m.mask, m.target);
    return { result, transfer: result.ok ? [result.rgba.buffer] : [] };
  },
  generate(m) {
    const result = session.generate(m.name, m.t3AgendaBg, () => postMessage({ id: m.id, step: true }));
    if (result.ok) result.afterGenerate = core.afterGenerateText(result.fileName, m.name, m.t3AgendaBg);
    return { result, transfer: result.ok ? [result.bytes.buffer] : [] };
  },
  // The kept part, which the session keeps: moved by keys, dragged, or under another target.
  move: (m) => ({ result: session.move(m.dx, m.dy) }),
  beginDrag: () => {
    session.beginDrag();
    return { result: { ok: true } };
  },
  dragTo: (m) => ({ result: session.dragTo(m.dx, m.dy) }),
  keptFor: (m) => ({ result: session.keptFor(m.target) }),
  // For the benchmark: the WebAssembly memory's size (it never shrinks: the peak).
  memory: () => ({ result: { bytes: core.HEAP8.buffer.byteLength } }),
  checkName: (m) => ({ result: core.checkName(m.name, m.t3AgendaBg) }),
  render: (m) => ({ result: core.render(m.bytes, m.fileName) }),
};

onmessage = async (event) => {
  await ready;
  const m = event.data;
  let answer;
  try {
    answer = handlers[m.type](m);
  } catch (error) {
    // The core never throws; this is a fault of the page's own code.
    answer = { result: { ok: false, kind: 'internal', reason: String(error) } };
  }
  postMessage({ id: m.id, result: answer.result }, answer.transfer || []);
};
