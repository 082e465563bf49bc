// The worker's core in node (see scripts/profile-web): opens a picture as the page does, a
// number of times, and prints the median time.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

// With --summary DIR: the functions by their own share of the samples of the profile in DIR.
if (process.argv[2] === '--summary') {
  const dir = process.argv[3];
  const file = readdirSync(dir).find((f) => f.endsWith('.cpuprofile'));
  const profile = JSON.parse(readFileSync(join(dir, file)));
  const names = new Map(profile.nodes.map((n) => [n.id, n.callFrame.functionName || '(anonymous)']));
  const own = new Map();
  for (const id of profile.samples) own.set(names.get(id), (own.get(names.get(id)) || 0) + 1);
  for (const [name, count] of [...own].sort((a, b) => b[1] - a[1]).slice(0, 15)) {
    console.log(`${((100 * count) / profile.samples.length).toFixed(1).padStart(6)} %  ${name.slice(0, 90)}`);
  }
  process.exit(0);
}

const [core, picture, runsArg] = process.argv.slice(2);
// pictavo.js is built for a worker: what it looks for there.
globalThis.self = globalThis;
globalThis.importScripts = () => {};
globalThis.location = { href: `file://${core}/worker.js` };
const createPictavo = new Function(`${readFileSync(join(core, 'pictavo.js'), 'utf8')}
return createPictavo;`)();
const module = await createPictavo({ wasmBinary: readFileSync(join(core, 'pictavo.wasm')) });
const limits = module.start();
const session = new module.PictureSession();
const bytes = new Uint8Array(readFileSync(picture));
const times = [];
for (let i = 0; i < Number(runsArg || 10); ++i) {
  const start = performance.now();
  const answer = session.open(bytes, 'picture.jpg', limits.defaultTarget, false);
  times.push(performance.now() - start);
  if (!answer.ok) throw new Error(`${picture}: ${answer.reason}`);
}
times.sort((a, b) => a - b);
console.log(`${picture}: open (load and prepare) median ${times[times.length >> 1].toFixed(1)} ms`);

