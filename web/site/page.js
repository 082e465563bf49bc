// The page: shows the controls and the preview and asks the worker (worker.js, the core in
// WebAssembly) for everything else. Every value, text, limit and rule comes from the core.
'use strict';

const $ = (id) => document.getElementById(id);
const TARGET_KEY = 'pictavo.targetDisplay';

// The worker runs the core. pictavo.html, the page opened from the disk, carries the worker
// and the core inside itself and starts them (embedded.js); the served site has them as files.
function startWorker() {
  if (window.pictavoEmbedded) return window.pictavoEmbedded.startWorker();
  try {
    return new Worker('worker.js');
  } catch (error) {
    // This folder's index.html opened as a file: browsers start no worker for it.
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
function ask(type, args = {}, transfer = [], onStep = null) {
  const id = nextId++;
  if (onStep) stepListeners.set(id, onStep);
  return new Promise((resolve) => {
    pending.set(id, resolve);
    worker.postMessage({ id, type, ...args }, transfer);
  });
}

worker.onmessage = (event) => {
  const m = event.data;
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

const ui = {
  load: $('load'), file: $('file'), name: $('name'), scheme: $('scheme'),
  generate: $('generate'), progress: $('progress'), status: $('status'),
  gamma: $('gamma'), brightness: $('brightness'), contrast: $('contrast'),
  gammaValue: $('gamma-value'), brightnessValue: $('brightness-value'),
  contrastValue: $('contrast-value'), mask: $('mask'), guides: $('guides'),
  preview: $('preview'), overlay: $('overlay'),
  targets: Array.from(document.querySelectorAll('input[name=target]')),
};

let limits = null;   // from the core: slider range, pause, arrow steps, default target
let texts = null;    // value texts per slider position, from the core
let guideAreas = null;

// What the picture is, what is kept of it and what work is due are the worker's session's;
// the page keeps what it shows.
const state = {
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
  loading: false,       // a newly chosen picture is read
};

function sliderPositions() {
  return {
    gamma: Number(ui.gamma.value),
    brightness: Number(ui.brightness.value),
    contrast: Number(ui.contrast.value),
  };
}

function currentSettings() {
  const p = sliderPositions();
  return { ...p, mask: ui.mask.checked, target: state.target };
}

function updateValueTexts() {
  const p = sliderPositions();
  ui.gammaValue.value = texts.gamma[p.gamma];
  ui.brightnessValue.value = texts.brightness[p.brightness];
  ui.contrastValue.value = texts.contrast[p.contrast];
  // A screen reader says the value as the window shows it, not the slider's position.
  ui.gamma.setAttribute('aria-valuetext', `Gamma ${ui.gammaValue.value}`);
  ui.brightness.setAttribute('aria-valuetext', `Brightness ${ui.brightnessValue.value}`);
  ui.contrast.setAttribute('aria-valuetext', `Contrast ${ui.contrastValue.value}`);
}

// A Name the core refused is known bad; one not checked yet is checked when pressed.
function nameRefused() {
  const c = state.nameCheck;
  return c !== null && c.name === ui.name.value && c.t3AgendaBg === ui.scheme.checked && !c.ok;
}

// While a new picture is read, what is shown is being replaced: nothing to press for.
function canGenerate() {
  return state.fileName !== '' && !state.loading && ui.name.value !== '' && !nameRefused();
}

// Generate is taken while a refit or preparation runs (it then waits for it), not while a
// database is made or a press already waits.
function updateButtons() {
  ui.load.disabled = state.busy > 0 || state.generating || limits === null;
  ui.generate.disabled = state.generating || state.waitingGenerate !== null || !canGenerate();
}

function showStatus(text) {
  ui.status.textContent = text;
  state.nameProblemShown = false;  // whatever it said is replaced
}

// A modal message: the page behind takes no input until OK, Enter or Escape closes it, and
// the focus then goes back where it was.
let focusBeforeMessage = null;
function showMessage(title, text) {
  const dialog = $('message');
  $('message-title').textContent = title;
  $('message-text').textContent = text;
  if (!dialog.open) {
    focusBeforeMessage = document.activeElement;
    dialog.showModal();
  }
  $('message-ok').focus();
}
function closeMessage() {
  const dialog = $('message');
  if (!dialog.open) return;
  dialog.close();
  const back = focusBeforeMessage;
  focusBeforeMessage = null;
  if (back && back !== document.body && back.isConnected && !back.disabled) back.focus();
  else ui.load.focus();
}
$('message-ok').addEventListener('click', closeMessage);
// Escape closes it the same way as OK.
$('message').addEventListener('cancel', (event) => {
  event.preventDefault();
  closeMessage();
});
// Tab and Shift+Tab go round the dialog's own buttons, never out of it.
$('message').addEventListener('keydown', (event) => {
  if (event.key !== 'Tab') return;
  const inside = Array.from($('message').querySelectorAll('button, [href], input, [tabindex]'))
    .filter((element) => !element.disabled);
  event.preventDefault();
  const at = inside.indexOf(document.activeElement);
  const next = (at + (event.shiftKey ? -1 : 1) + inside.length) % inside.length;
  inside[at < 0 ? 0 : next].focus();
});


// ---- Drawing -------------------------------------------------------------------------

const previewContext = ui.preview.getContext('2d');

function drawPreview() {
  const size = limits ? limits.previewSize : 480;
  previewContext.clearRect(0, 0, size, size);
  if (state.prepared) {
    // While the kept part is moved the picture follows at once; the new fit replaces it.
    const v = state.view;
    if ((v.shiftX !== 0 || v.shiftY !== 0) && state.overview) {
      // The part being pulled in, from the reduced whole, with the fit's white beyond it.
      previewContext.fillStyle = '#ffffff';
      previewContext.fillRect(0, 0, size, size);
      previewContext.imageSmoothingEnabled = false;
      previewContext.drawImage(state.overview, -v.x, -v.y, v.coverWidth, v.coverHeight);
    }
    previewContext.putImageData(state.prepared, v.shiftX, v.shiftY);
  }
  drawOverlay();
}

// The guides are drawn on their own layer at the screen's pixel density, so lines and
// labels stay sharp and the preview keeps the prepared pixels exactly.
function drawOverlay() {
  // The layer has the device pixels of the preview as shown, which shrinks with the window.
  const ratio = (window.devicePixelRatio || 1) * (shownScale() || 1);
  const size = 480;
  const device = Math.round(size * ratio);
  if (ui.overlay.width !== device) {
    ui.overlay.width = device;
    ui.overlay.height = device;
  }
  const c = ui.overlay.getContext('2d');
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, device, device);
  if (!ui.guides.checked || guideAreas === null) return;
  c.setTransform(ratio, 0, 0, ratio, 0, 0);
  c.lineWidth = 1;
  c.font = '12px system-ui, sans-serif';
  c.textBaseline = 'top';
  for (const area of guideAreas[state.target]) {
    const w = area.right - area.left;
    const h = area.bottom - area.top;
    // A thin etched frame inside the area: dark above and left, light below and right.
    c.strokeStyle = '#808080';
    c.strokeRect(area.left + 0.5, area.top + 0.5, w - 1, h - 1);
    c.strokeStyle = '#ffffff';
    c.beginPath();
    c.moveTo(area.left + 0.5, area.bottom - 0.5);
    c.lineTo(area.right - 0.5, area.bottom - 0.5);
    c.lineTo(area.right - 0.5, area.top + 0.5);
    c.stroke();
    const label = area.label;
    const width = c.measureText(label).width;
    c.fillStyle = '#ffffff';
    c.fillRect(area.left + 5, area.top + 5, width + 2, 14);
    c.fillStyle = '#000000';
    c.fillText(label, area.left + 6, area.top + 6);
  }
}

// Screen pixels per preview pixel: 1 at full size, less where the window is narrow.
function shownScale() {
  const shown = ui.preview.getBoundingClientRect().width;
  return shown > 0 ? shown / ui.preview.width : 0;
}

matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', drawOverlay);
window.addEventListener('resize', drawOverlay);
if (window.ResizeObserver) new ResizeObserver(() => drawOverlay()).observe(ui.preview);

// ---- Jobs ----------------------------------------------------------------------------

// One request of work to the worker's session; the preview says it is busy until it is
// answered, and the session's view comes with the answer.
async function work(type, args = {}, transfer = [], onStep = null) {
  state.busy++;
  ui.preview.classList.add('busy');
  updateButtons();
  updateIdle();
  let answer;
  try {
    answer = await ask(type, args, transfer, onStep);
  } finally {
    state.busy--;
    ui.preview.classList.toggle('busy', state.busy > 0);
  }
  takeView(answer);
  if (answer.picture) {
    const p = answer.picture;
    state.prepared = new ImageData(p.rgba, p.width, p.height);
    drawPreview();
    // For the benchmark: when a new preview is on the screen.
    performance.mark('pictavo-preview');
  } else if (answer.failed === 'prepare') {
    state.prepared = null;
    drawPreview();
  }
  updateButtons();
  updateIdle();
  ui.preview.dispatchEvent(new Event('preview-ready'));
  runWaitingGenerate();
  return answer;
}

function takeView(answer) {
  if (!answer || !answer.view) return;
  state.view = answer.view;
  ui.preview.classList.toggle('movable', state.view.canMove);
}

// Answers of the core still awaited for moves of the kept part. The count changes only
// here, so the idle flag the tests wait on never lags behind it.
function beginAsking() {
  state.asking++;
  updateIdle();
}
function endAsking() {
  state.asking--;
  updateIdle();
  runWaitingGenerate();
}

// Nothing runs or waits: what the preview shows is what the settings give (every change
// either waits for its pause or has asked the session for its work).
function updateIdle() {
  const idle = state.busy === 0 && state.sliderTimer === 0 && state.drag === null &&
               state.asking === 0 && !state.generating && state.waitingGenerate === null &&
               state.checkingName === 0;
  document.body.dataset.idle = String(idle);
  ui.preview.dataset.offset = `${state.view.x},${state.view.y}`;
}

// The failure of a step of work, titled as the window titles it.
function showFailure(answer) {
  if (answer.failed === 'load') {
    showMessage('Failed to load image!', `${state.fileName}: ${answer.reason}`);
  } else if (answer.failed === 'prepare') {
    showMessage('Failed to prepare the picture!', answer.reason);
  } else {
    showMessage('Failed to generate the database!', answer.reason);
  }
}

// Tells the session what the page shows now; it fits again and prepares as that needs.
async function refresh() {
  if (state.fileName === '' || state.generating) {
    updateIdle();
    return;
  }
  const answer = await work('show', currentSettings());
  if (!answer.ok) showFailure(answer);
}

// The overview of the picture just loaded; a later picture's load is answered after it.
async function askOverview() {
  const answer = await ask('overview');
  if (!answer.ok) return;  // only for the look of a move: what is pulled in shows on release
  const o = answer.overview;
  const canvas = document.createElement('canvas');
  canvas.width = o.width;
  canvas.height = o.height;
  canvas.getContext('2d').putImageData(new ImageData(o.rgba, o.width, o.height), 0, 0);
  state.overview = canvas;
}

async function loadFile(file) {
  if (state.busy > 0 || limits === null) return;
  state.loading = true;
  // Busy from now: the file is read, then the worker loads it.
  state.busy++;
  ui.preview.classList.add('busy');
  updateButtons();
  updateIdle();
  performance.mark('pictavo-load');
  const statusBefore = ui.status.textContent;
  showStatus(`Loading ${file.name}...`);
  let result;
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    result = await work('open', {
      bytes, fileName: file.name, target: state.target, mask: ui.mask.checked,
    }, [bytes.buffer]);
  } catch (error) {
    result = { ok: false, reason: String(error && error.message ? error.message : error) };
  } finally {
    state.busy--;
    ui.preview.classList.toggle('busy', state.busy > 0);
  }
  state.loading = false;
  if (!result.ok && result.failed !== 'prepare') {
    updateButtons();
    updateIdle();
    // A failed load changes nothing: the loaded picture, its preview and Generate stay.
    showStatus(statusBefore);
    showMessage('Failed to load image!', `${file.name}: ${result.reason}`);
    return;
  }
  state.fileName = file.name;
  document.title = `Pictavo - ${file.name}`;
  document.body.classList.add('has-picture');
  // A damaged file still loads; the user is told the picture is not all there.
  showStatus(result.fit && result.fit.damage
    ? `${file.name}: only partly readable (${result.fit.damage})`
    : `Loaded: ${file.name}`);
  // A new picture starts from the middle positions.
  for (const slider of [ui.gamma, ui.brightness, ui.contrast]) slider.value = limits.sliderStart;
  updateValueTexts();
  clearTimeout(state.sliderTimer);
  state.sliderTimer = 0;
  updateButtons();
  if (!result.ok) showFailure(result);
  state.overview = null;
  if (state.view.canMove) askOverview();
  // What changed while it loaded (the mask, the target).
  await refresh();
}

// Generate as pressed: at once when nothing runs, else once the refit or preparation that
// runs has ended, with what the page showed at the press.
function generate() {
  if (state.generating || state.waitingGenerate !== null || !canGenerate()) return;
  const press = {
    ...currentSettings(), x: state.view.x, y: state.view.y,
    name: ui.name.value, t3AgendaBg: ui.scheme.checked,
  };
  if (state.busy > 0 || state.asking > 0) {
    state.waitingGenerate = press;
    ui.generate.textContent = 'Waiting...';
    showStatus('Generate waits for the preview, then saves the database');
    updateButtons();
    updateIdle();
    return;
  }
  // What the page shows is what is written: a pending slider pause ends now.
  clearTimeout(state.sliderTimer);
  state.sliderTimer = 0;
  generateAs(press);
}

// The waiting Generate, once no work runs.
function runWaitingGenerate() {
  const press = state.waitingGenerate;
  if (press === null || state.busy > 0 || state.asking > 0) return;
  state.waitingGenerate = null;
  ui.generate.textContent = 'Generate';
  generateAs(press);
}

async function generateAs(press) {
  // Nothing else prepares from now until the database is saved.
  state.generating = true;
  updateButtons();
  updateIdle();
  let result = null;
  try {
    const check = await ask('checkName', { name: press.name, t3AgendaBg: press.t3AgendaBg });
    if (!check.ok) {
      showMessage('Cannot generate the database', check.reason);
      return;
    }
    // The preparation, when the press needs one, counts as two steps.
    ui.progress.value = 2;
    result = await work('generate', press, [], () => {
      ui.progress.value = Math.min(ui.progress.max, ui.progress.value + 1);
    });
  } finally {
    state.generating = false;
    ui.progress.value = 0;
    updateButtons();
    updateIdle();
  }
  if (result !== null) {
    if (!result.ok) {
      showFailure(result);
    } else {
      const database = result.database;
      const url = URL.createObjectURL(new Blob([database.bytes], { type: 'application/vnd.palm' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = database.fileName;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      // Where it went and how it reaches the handheld (the window says the same).
      showStatus(`Database saved:\n${database.fileName}\nThe browser put it where it keeps ` +
        `downloads (often the Downloads folder).\n${database.afterGenerate}`);
    }
  }
  // What changed since the press.
  refresh();
}

// ---- Controls ------------------------------------------------------------------------

function startSliderPause() {
  clearTimeout(state.sliderTimer);
  state.sliderTimer = setTimeout(() => {
    state.sliderTimer = 0;
    performance.mark('pictavo-pause-end');
    refresh();
  }, limits.sliderPauseMs);
  updateIdle();
}

for (const slider of [ui.gamma, ui.brightness, ui.contrast]) {
  slider.addEventListener('input', () => {
    updateValueTexts();
    startSliderPause();
  });
}
ui.mask.addEventListener('change', () => refresh());
ui.guides.addEventListener('change', drawOverlay);

for (const radio of ui.targets) {
  radio.addEventListener('change', async () => {
    if (!radio.checked) return;
    const target = Number(radio.value);
    state.target = target;
    beginAsking();
    try {
      localStorage.setItem(TARGET_KEY, String(target));
    } catch (e) {
      // A browser without storage forgets the choice; the page works the same.
    }
    // The kept part stays where the user put it on the picture, wherever the fit allows.
    takeView(await ask('setTarget', { target }));
    drawPreview();
    endAsking();
    refresh();
  });
}

ui.load.addEventListener('click', () => ui.file.click());
ui.file.addEventListener('change', () => {
  const file = ui.file.files[0];
  ui.file.value = '';
  if (file) loadFile(file);
});
// The Name field's tip tells how much the database name holds; the text is never cut.
function updateNameLimit() {
  const most = limits.maxNameLength[ui.scheme.checked ? 1 : 0];
  if (most === null) {
    ui.name.title = 'Name of the background; it becomes part of the file name';
  } else {
    ui.name.title = `Name of the background; it becomes part of the file name and of the ` +
      `database name, which holds ${most} characters of it`;
  }
}

// The core's rule on the Name as typed; a refused one keeps Generate off and the status
// line says why, as in the window.
async function checkName() {
  const name = ui.name.value;
  const t3AgendaBg = ui.scheme.checked;
  state.checkingName++;
  updateIdle();
  const check = name === '' ? { ok: true } : await ask('checkName', { name, t3AgendaBg });
  state.checkingName--;
  updateIdle();
  if (name !== ui.name.value || t3AgendaBg !== ui.scheme.checked) return;  // a later one decides
  state.nameCheck = { name, t3AgendaBg, ok: check.ok };
  ui.name.setAttribute('aria-invalid', String(!check.ok));
  ui.name.setCustomValidity(check.ok ? '' : check.reason);
  if (!check.ok) {
    showStatus(check.reason.charAt(0).toUpperCase() + check.reason.slice(1));
    state.nameProblemShown = true;
  } else if (state.nameProblemShown) {
    showStatus('');
  }
  updateButtons();
}

ui.scheme.addEventListener('change', () => {
  updateNameLimit();
  updateButtons();
  checkName();
});
ui.name.addEventListener('input', () => {
  updateButtons();
  checkName();
});
ui.name.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !ui.generate.disabled) generate();
});
ui.generate.addEventListener('click', generate);

// Moving the kept part: the picture follows the pointer or the keys at once; the new fit
// comes after the release or the keys' pause. `how` is 'move' (on from where it is) or
// 'dragTo' (from where the drag began).
async function moveBy(how, dx, dy) {
  beginAsking();
  const moved = await ask(how, { dx, dy });
  takeView(moved);
  showStatus(`Offset: ${moved.view.x},${moved.view.y}`);
  drawPreview();
  endAsking();
}

ui.preview.addEventListener('pointerdown', (event) => {
  if (event.button !== 0 || !state.view.canMove || state.busy > 0) return;
  ui.preview.focus();
  ui.preview.setPointerCapture(event.pointerId);
  state.drag = { x: event.clientX, y: event.clientY, moves: 0 };
  ask('beginDrag');
  ui.preview.classList.add('dragging');
  updateIdle();
});
ui.preview.addEventListener('pointermove', (event) => {
  const drag = state.drag;
  if (!drag) return;
  const move = ++drag.moves;
  const [dx, dy] = dragDistance(drag, event);
  ask('dragTo', { dx, dy }).then((moved) => {
    if (state.drag !== drag || move !== drag.moves) return;  // a later move decides
    takeView(moved);
    showStatus(`Offset: ${moved.view.x},${moved.view.y}`);
    drawPreview();
  });
});
async function endDrag(event) {
  const drag = state.drag;
  if (!drag) return;
  state.drag = null;
  ui.preview.classList.remove('dragging');
  const [dx, dy] = dragDistance(drag, event);
  await moveBy('dragTo', dx, dy);
  refresh();
}
// The pointer's way in preview pixels: the picture follows it however large it is shown.
function dragDistance(drag, event) {
  const scale = shownScale() || 1;
  return [Math.round((event.clientX - drag.x) / scale), Math.round((event.clientY - drag.y) / scale)];
}
ui.preview.addEventListener('pointerup', endDrag);
ui.preview.addEventListener('pointercancel', endDrag);

ui.preview.addEventListener('keydown', (event) => {
  const step = event.shiftKey ? limits.arrowStepLarge : limits.arrowStep;
  const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
                  ArrowDown: [0, step] };
  const move = moves[event.key];
  if (!move || !state.view.canMove) return;
  event.preventDefault();
  // Each key moves on from where the one before left the kept part, however fast they come.
  // The key counts as awaited from now, not from when its turn comes.
  beginAsking();
  state.keyMoves = state.keyMoves.then(async () => {
    await moveBy('move', move[0], move[1]);
    // Like a slider: the picture is fitted again once the keys pause.
    if (state.view.fitDue) startSliderPause();
    endAsking();
  });
});

// A picture dropped anywhere on the page loads like Load Image.
document.addEventListener('dragover', (event) => {
  if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = ui.load.disabled ? 'none' : 'copy';
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  document.body.classList.remove('dropping');
  if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
  event.preventDefault();
  if (event.dataTransfer.files.length !== 1 || ui.load.disabled) return;
  loadFile(event.dataTransfer.files[0]);
});

// For the benchmark (scripts/bench-web): the worker's WebAssembly memory.
window.pictavoMemory = () => ask('memory');

// ---- Start ---------------------------------------------------------------------------

(async () => {
  const start = await ask('start');
  limits = start.limits;
  texts = start.texts;
  guideAreas = start.guideAreas;
  showHelp(start.help);
  for (const slider of [ui.gamma, ui.brightness, ui.contrast]) {
    slider.min = limits.sliderMin;
    slider.max = limits.sliderMax;
    slider.value = limits.sliderStart;
  }
  let target = limits.defaultTarget;
  try {
    const stored = localStorage.getItem(TARGET_KEY);
    if (stored !== null && ['0', '1', '2'].includes(stored)) target = Number(stored);
  } catch (e) {
    // No storage: the default.
  }
  state.target = target;
  for (const radio of ui.targets) radio.checked = Number(radio.value) === target;
  updateValueTexts();
  updateNameLimit();
  updateButtons();
  drawPreview();
  updateIdle();
  performance.mark('pictavo-ready');
  document.body.dataset.ready = 'true';
  acceptLaunchedFiles();
})();

// ---- Help, installing, opening from the file manager ---------------------------------

// The help the window shows too, from the core: the first section on the empty preview,
// every other one in the help beside the controls.
function showHelp(sections) {
  const help = $('help');
  help.textContent = '';
  for (const section of sections) {
    if (section.id === 'start') {
      $('first-screen-title').textContent = section.title;
      $('first-screen-text').textContent = section.text;
      continue;
    }
    const title = document.createElement('h3');
    title.textContent = section.title;
    const text = document.createElement('p');
    text.id = `help-${section.id}`;
    text.textContent = section.text;
    help.append(title, text);
  }
}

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

// The installed app opened on a picture from the file manager.
function acceptLaunchedFiles() {
  if (!('launchQueue' in window)) return;
  window.launchQueue.setConsumer(async (params) => {
    if (!params.files || params.files.length === 0) return;
    loadFile(await params.files[0].getFile());
  });
}
