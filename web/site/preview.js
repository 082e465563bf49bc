// The preview: the prepared picture drawn as the core gave it, the overview under it while
// the kept part is moved, the guides on their own layer, and moving the kept part by
// pointer and arrow keys.
import { refresh, showStatus, startSliderPause } from './controls.js';
import {
  ask, beginAsking, core, endAsking, state, updateIdle,
} from './protocol.js';

const preview = document.getElementById('preview');
const overlay = document.getElementById('overlay');
const guides = document.getElementById('guides');
const previewContext = preview.getContext('2d');

export function drawPreview() {
  const size = core.limits ? core.limits.previewSize : 480;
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

// The session's view from an answer: where the kept part is and whether it can move.
export function takeView(answer) {
  if (!answer || !answer.view) return;
  state.view = answer.view;
  preview.classList.toggle('movable', state.view.canMove);
}

// The new prepared picture an answer brings, or none after a failed preparation.
export function showAnswerPicture(answer) {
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
}

export function setBusyLook(busy) {
  preview.classList.toggle('busy', busy);
}

// The overview of the picture just loaded; a later picture's load is answered after it.
export async function askOverview() {
  const answer = await ask('overview');
  if (!answer.ok) return;  // only for the look of a move: what is pulled in shows on release
  const o = answer.overview;
  const canvas = document.createElement('canvas');
  canvas.width = o.width;
  canvas.height = o.height;
  canvas.getContext('2d').putImageData(new ImageData(o.rgba, o.width, o.height), 0, 0);
  state.overview = canvas;
}

// The guides are drawn on their own layer at the screen's pixel density, so lines and
// labels stay sharp and the preview keeps the prepared pixels exactly.
export function drawOverlay() {
  // The layer has the device pixels of the preview as shown, which shrinks with the window.
  const ratio = (window.devicePixelRatio || 1) * (shownScale() || 1);
  const size = 480;
  const device = Math.round(size * ratio);
  if (overlay.width !== device) {
    overlay.width = device;
    overlay.height = device;
  }
  const c = overlay.getContext('2d');
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, device, device);
  if (!guides.checked || core.guideAreas === null) return;
  c.setTransform(ratio, 0, 0, ratio, 0, 0);
  c.lineWidth = 1;
  c.font = '12px system-ui, sans-serif';
  c.textBaseline = 'top';
  for (const area of core.guideAreas[state.target]) {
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
  const shown = preview.getBoundingClientRect().width;
  return shown > 0 ? shown / preview.width : 0;
}

matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', drawOverlay);
window.addEventListener('resize', drawOverlay);
if (window.ResizeObserver) new ResizeObserver(() => drawOverlay()).observe(preview);
guides.addEventListener('change', drawOverlay);

// ---- Moving the kept part -------------------------------------------------------------

// The picture follows the pointer or the keys at once; the new fit comes after the release
// or the keys' pause. `how` is 'move' (on from where it is) or 'dragTo' (from where the
// drag began).
async function moveBy(how, dx, dy) {
  beginAsking();
  const moved = await ask(how, { dx, dy });
  takeView(moved);
  showStatus(`Offset: ${moved.view.x},${moved.view.y}`);
  drawPreview();
  endAsking();
}

preview.addEventListener('pointerdown', (event) => {
  if (event.button !== 0 || !state.view.canMove || state.busy > 0) return;
  preview.focus();
  preview.setPointerCapture(event.pointerId);
  state.drag = { x: event.clientX, y: event.clientY, moves: 0 };
  ask('beginDrag');
  preview.classList.add('dragging');
  updateIdle();
});
preview.addEventListener('pointermove', (event) => {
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
  preview.classList.remove('dragging');
  const [dx, dy] = dragDistance(drag, event);
  await moveBy('dragTo', dx, dy);
  refresh();
}
// The pointer's way in preview pixels: the picture follows it however large it is shown.
function dragDistance(drag, event) {
  const scale = shownScale() || 1;
  return [Math.round((event.clientX - drag.x) / scale), Math.round((event.clientY - drag.y) / scale)];
}
preview.addEventListener('pointerup', endDrag);
preview.addEventListener('pointercancel', endDrag);

preview.addEventListener('keydown', (event) => {
  const limits = core.limits;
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
