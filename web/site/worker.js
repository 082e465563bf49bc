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
// A browser that cannot compile the core (one without WebAssembly SIMD, say) is told so once,
// instead of leaving the page waiting for answers that never come.
ready.catch((error) => postMessage({ fatal: String((error && error.message) || error) }));

// The pixels and bytes of an answer go to the page without a copy.
function withTransfer(result) {
  const transfer = [];
  if (result.picture) transfer.push(result.picture.rgba.buffer);
  if (result.database) transfer.push(result.database.bytes.buffer);
  if (result.overview) transfer.push(result.overview.rgba.buffer);
  return { result, transfer };
}

// The protocol. The page posts {id, type, ...arguments}; the worker posts {id, result} when
// done, and {id, step: true} for each step of a generation; {fatal: reason}, once, when the
// core cannot start, after which nothing is answered. Every session request answers
// {ok, kind, reason} and, where it applies: failed ("load", "prepare" or "generate": the step
// that failed), fit (what a load did: fitted, cover and picture sizes, damage), picture (the
// new prepared picture: width, height, rgba), database (fileName, bytes, afterGenerate) and
// view (the kept part x, y under the current target, canMove, fitDue: a refit is due for
// it, shiftX, shiftY: how far the prepared picture is drawn moved until then, coverWidth,
// coverHeight: the covering size the overview is drawn at, at -x, -y, meanwhile).
//   start                      the core's limits, value texts, guide areas and help
//   open {bytes, fileName, target, mask}   a new picture, loaded and prepared at the start
//   show {gamma, brightness, contrast, mask, target}   fits again and prepares when due
//   setTarget {target}, move {dx, dy}, beginDrag, dragTo {dx, dy}   the kept part
//   overview                   {ok, overview: {width, height, rgba}}: the whole picture reduced
//   generate {gamma, brightness, contrast, mask, target, x, y, name, t3AgendaBg}
//   commandLine {gamma, brightness, contrast, mask, target, name, t3AgendaBg}
//                              {ok, commandLine}: the pictavo-cli line Generate's database
//                              is written by, the picture named by its file's name
//   checkName {name, t3AgendaBg}, render {bytes, fileName}, memory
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
  open: (m) => withTransfer(session.open(m.bytes, m.fileName, m.target, m.mask)),
  show: (m) => withTransfer(session.show(m.gamma, m.brightness, m.contrast, m.mask, m.target)),
  setTarget: (m) => ({ result: session.setTarget(m.target) }),
  move: (m) => ({ result: session.move(m.dx, m.dy) }),
  beginDrag: () => ({ result: session.beginDrag() }),
  dragTo: (m) => ({ result: session.dragTo(m.dx, m.dy) }),
  overview: () => withTransfer(session.overview()),
  generate(m) {
    const result = session.generate(m.gamma, m.brightness, m.contrast, m.mask, m.target, m.x, m.y,
      m.name, m.t3AgendaBg, () => postMessage({ id: m.id, step: true }));
    if (result.database) {
      result.database.afterGenerate =
        core.afterGenerateText(result.database.fileName, m.name, m.t3AgendaBg);
    }
    return withTransfer(result);
  },
  commandLine: (m) => ({
    result: session.commandLine(m.gamma, m.brightness, m.contrast, m.mask, m.target, m.name,
      m.t3AgendaBg),
  }),
  // For the benchmark: the WebAssembly memory's size (it never shrinks: the peak).
  memory: () => ({ result: { bytes: core.HEAP8.buffer.byteLength } }),
  checkName: (m) => ({ result: core.checkName(m.name, m.t3AgendaBg) }),
  render: (m) => ({ result: core.render(m.bytes, m.fileName) }),
};

onmessage = async (event) => {
  try {
    await ready;
  } catch {
    return;  // said once, above
  }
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
