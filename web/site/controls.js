// The controls: Load Image and dropped pictures, the target, the sliders, the mask, the
// Name, Generate, "Copy as command line", the status line, the message dialog and the help.
// Every value, text, limit and rule comes from the core.
import {
  ask, beginAsking, beginWork, core, endAsking, endWork, state, updateIdle, work,
} from './protocol.js';
import { askOverview, drawPreview, takeView } from './preview.js';

const $ = (id) => document.getElementById(id);
const TARGET_KEY = 'pictavo.targetDisplay';

const ui = {
  load: $('load'), file: $('file'), name: $('name'), scheme: $('scheme'),
  generate: $('generate'), progress: $('progress'), status: $('status'),
  gamma: $('gamma'), brightness: $('brightness'), contrast: $('contrast'),
  gammaValue: $('gamma-value'), brightnessValue: $('brightness-value'),
  contrastValue: $('contrast-value'), mask: $('mask'),
  copyCommand: $('copy-command'), commandLine: $('command-line'),
  targets: Array.from(document.querySelectorAll('input[name=target]')),
};
const sliders = [ui.gamma, ui.brightness, ui.contrast];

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
  ui.gammaValue.value = core.texts.gamma[p.gamma];
  ui.brightnessValue.value = core.texts.brightness[p.brightness];
  ui.contrastValue.value = core.texts.contrast[p.contrast];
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
// database is made or a press already waits. The command line is there whenever Generate
// could write, as in the window.
export function updateButtons() {
  ui.load.disabled = state.busy > 0 || state.generating || core.limits === null;
  ui.generate.disabled = state.generating || state.waitingGenerate !== null || !canGenerate();
  ui.copyCommand.disabled = state.copying || !canGenerate();
}

export function showStatus(text) {
  ui.status.textContent = text;
  state.nameProblemShown = false;  // whatever it said is replaced
}

// ---- The message dialog ----------------------------------------------------------------

// A modal message: the page behind takes no input until OK, Enter or Escape closes it, and
// the focus then goes back where it was.
let focusBeforeMessage = null;
export function showMessage(title, text) {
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

// ---- The work --------------------------------------------------------------------------

// Tells the session what the page shows now; it fits again and prepares as that needs.
export async function refresh() {
  if (state.fileName === '' || state.generating) {
    updateIdle();
    return;
  }
  const answer = await work('show', currentSettings());
  if (!answer.ok) showFailure(answer);
}

async function loadFile(file) {
  if (state.busy > 0 || core.limits === null) return;
  state.loading = true;
  // Busy from now: the file is read, then the worker loads it.
  beginWork();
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
    endWork();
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
  for (const slider of sliders) slider.value = core.limits.sliderStart;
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
export function runWaitingGenerate() {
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
      showMessage('Failed to generate the database!', check.reason);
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

// "Copy as command line": the pictavo-cli line that writes what Generate would write now,
// from the core. The picture is named by its file's name, so the line runs in the folder
// that holds it. Where the browser refuses the clipboard the line is shown selected.
async function copyCommandLine() {
  if (state.copying || !canGenerate()) return;
  state.copying = true;
  updateButtons();
  updateIdle();
  try {
    const answer = await ask('commandLine', {
      ...currentSettings(), name: ui.name.value, t3AgendaBg: ui.scheme.checked,
    });
    if (!answer.ok) {
      showMessage('Cannot copy the command line', answer.reason);
      return;
    }
    ui.commandLine.value = answer.commandLine;
    ui.commandLine.title = answer.commandLine;
    ui.commandLine.hidden = false;
    try {
      if (!navigator.clipboard) throw new Error('this page has no clipboard');
      await navigator.clipboard.writeText(answer.commandLine);
      showStatus('Command line copied');
    } catch (error) {
      showStatus('The browser did not let the page copy: the command line is selected below ' +
        'the preview, copy it from there');
      ui.commandLine.focus();
      ui.commandLine.select();
    }
  } finally {
    state.copying = false;
    updateButtons();
    updateIdle();
  }
}

// ---- The controls' events --------------------------------------------------------------

export function startSliderPause() {
  clearTimeout(state.sliderTimer);
  state.sliderTimer = setTimeout(() => {
    state.sliderTimer = 0;
    performance.mark('pictavo-pause-end');
    refresh();
  }, core.limits.sliderPauseMs);
  updateIdle();
}

for (const slider of sliders) {
  slider.addEventListener('input', () => {
    updateValueTexts();
    startSliderPause();
  });
}
ui.mask.addEventListener('change', () => refresh());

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
  const most = core.limits.maxNameLength[ui.scheme.checked ? 1 : 0];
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
ui.copyCommand.addEventListener('click', copyCommandLine);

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

// ---- Start, help, opening from the file manager ----------------------------------------

// The controls as the core's start answer sets them, the target as last chosen.
export function setUpControls(start) {
  showHelp(start.help);
  for (const slider of sliders) {
    slider.min = core.limits.sliderMin;
    slider.max = core.limits.sliderMax;
    slider.value = core.limits.sliderStart;
  }
  let target = core.limits.defaultTarget;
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
}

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

// The installed app opened on a picture from the file manager.
export function acceptLaunchedFiles() {
  if (!('launchQueue' in window)) return;
  window.launchQueue.setConsumer(async (params) => {
    if (!params.files || params.files.length === 0) return;
    loadFile(await params.files[0].getFile());
  });
}
