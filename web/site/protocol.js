// The worker protocol on the page's side (the protocol itself is written at the top of
// worker.js): asking the worker, what the page has asked and not yet heard back, and the
// idle flag (body[data-idle]) that says nothing runs or waits.
import { showMessage, updateButtons, runWaitingGenerate } from './controls.js';
import { setBusyLook, showAnswerPicture, takeView } from './preview.js';

// The core's limits, value texts, guide areas, as the worker's start answered them.
export const core = { limits: null, texts: null, guideAreas: null };

// What the page asked and shows. What the picture is, what is kept of it and what work is
// due are the worker's session's; the page keeps what it shows.
export const state = {
  busy: 0,              // requests of work (load, fit, prepare, generate) not answered yet
  fileName: '',         // the loaded picture's file name
  target: 2,
  // The session's view: the kept part under the current target (in its fit's pixels),
  // whether the picture can move, whether a refit is due, and the preview's shift until then.
  view: { x: 0, y: 0, canMove: false, fitDue: false, shiftX: 0, shiftY: 0 },
  prepared: null,       // ImageData of the prepared picture
  overview: null,       // the whole picture reduced (a canvas), drawn under it while it moves
  sliderTimer: 0,
  drag: null,
  asking: 0,            // moves of the kept part waiting for the core's answer
  keyMoves: Promise.resolve(),  // the arrow keys' moves, one after the other
  nameCheck: null,      // the core's answer for {name, t3AgendaBg}: ok, or its reason
  generating: false,    // a Generate is carried out (fitting, preparing, writing)
  waitingGenerate: null,  // a Generate pressed while work ran: what was shown then
  nameProblemShown: false,  // the status line holds the reason the Name is refused
  checkingName: 0,      // Name checks waiting for the core's answer
  copying: false,       // a command line is asked for and copied
  loading: false,       // a newly chosen picture is read
};

// The worker runs the core. pictavo.html, the page opened from the disk, carries the worker
// and the core inside itself and starts them (embedded.js); the served site has them as files.
function startWorker() {
  if (window.pictavoEmbedded) return window.pictavoEmbedded.startWorker();
  try {
    return new Worker('worker.js');
  } catch (error) {
    // Served in a way that starts no worker: the page says so and does nothing else.
    setTimeout(() => showMessage('The page cannot start here',
      `${error.message}\nOpened from the disk, use pictavo.html (one file that works from ` +
      'the disk), or serve this folder.'));
    return { postMessage() {} };
  }
}
const worker = startWorker();
let nextId = 1;
const pending = new Map();
const stepListeners = new Map();

// One request to the worker; the worker answers them in order, one at a time.
export function ask(type, args = {}, transfer = [], onStep = null) {
  const id = nextId++;
  if (onStep) stepListeners.set(id, onStep);
  return new Promise((resolve) => {
    pending.set(id, resolve);
    worker.postMessage({ id, type, ...args }, transfer);
  });
}

worker.onmessage = (event) => {
  const m = event.data;
  if (m.fatal) {
    showMessage('The picture engine cannot start', `${m.fatal}\nPictavo needs a browser that ` +
      'runs WebAssembly with SIMD: Chrome or Edge 91, Firefox 89, Safari 16.4 or later.');
    return;
  }
  if (m.step) {
    const listener = stepListeners.get(m.id);
    if (listener) listener();
    return;
  }
  const resolve = pending.get(m.id);
  pending.delete(m.id);
  stepListeners.delete(m.id);
  if (resolve) resolve(m.result);
};
worker.onerror = (event) => {
  event.preventDefault();
  showMessage('The picture engine stopped', String(event.message || 'unknown failure'));
};

// Work begins and ends: the preview looks busy while any runs.
export function beginWork() {
  state.busy++;
  setBusyLook(true);
}
export function endWork() {
  state.busy--;
  setBusyLook(state.busy > 0);
}

// One request of work to the worker's session; the preview says it is busy until it is
// answered, and the session's view comes with the answer.
export async function work(type, args = {}, transfer = [], onStep = null) {
  beginWork();
  updateButtons();
  updateIdle();
  let answer;
  try {
    answer = await ask(type, args, transfer, onStep);
  } finally {
    endWork();
  }
  takeView(answer);
  showAnswerPicture(answer);
  updateButtons();
  updateIdle();
  document.getElementById('preview').dispatchEvent(new Event('preview-ready'));
  runWaitingGenerate();
  return answer;
}

// Answers of the core still awaited for moves of the kept part. The count changes only
// here, so the idle flag the tests wait on never lags behind it.
export function beginAsking() {
  state.asking++;
  updateIdle();
}
export function endAsking() {
  state.asking--;
  updateIdle();
  runWaitingGenerate();
}

// Nothing runs or waits: what the preview shows is what the settings give (every change
// either waits for its pause or has asked the session for its work).
export function updateIdle() {
  const idle = state.busy === 0 && state.sliderTimer === 0 && state.drag === null &&
               state.asking === 0 && !state.generating && state.waitingGenerate === null &&
               state.checkingName === 0 && !state.copying;
  document.body.dataset.idle = String(idle);
  document.getElementById('preview').dataset.offset = `${state.view.x},${state.view.y}`;
}
