// Size of the embedded interface, and the time from launcher start to its
// first program page against a bare web view loading a one-line page,
// interleaved in one run.
//   node bench/ui/first_view.mjs BARE_WINDOW UI_DIR [ROUNDS]
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync, statSync } from 'node:fs';
import { extname, join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

import { launcherBinary, startLauncher } from '../../tests/window/webdriver.mjs';

const [bareWindow, uiDir, rounds = '5'] = process.argv.slice(2);

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

function sizes() {
  const brotli = (data) =>
    brotliCompressSync(data, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  const groups = { 'script+style': ['.js', '.css'], fonts: ['.woff2'], other: [] };
  const totals = Object.fromEntries(Object.keys(groups).map((g) => [g, { raw: 0, compressed: 0 }]));
  for (const path of files(uiDir)) {
    const data = readFileSync(path);
    const group = Object.keys(groups).find((g) => groups[g].includes(extname(path))) ?? 'other';
    totals[group].raw += data.length;
    totals[group].compressed += brotli(data);
  }
  return totals;
}

// Seconds since the epoch at which process `pid` started.
function processStart(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const boot = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  return boot + ticks / hz;
}

function launcherPid() {
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === launcherBinary) return Number(pid);
    } catch {
      // gone, or not ours to read
    }
  }
  throw new Error('launcher process not found');
}

async function launcherFirstView() {
  const launcher = await startLauncher();
  try {
    const pid = launcherPid();
    for (;;) {
      const at = await launcher.run(`
        const [mark] = performance.getEntriesByName('zandori:first-view');
        return mark ? (performance.timeOrigin + mark.startTime) / 1000 : null;`);
      if (at) return at - processStart(pid);
      await new Promise((r) => setTimeout(r, 50));
    }
  } finally {
    await launcher.stop();
  }
}

const bareLoad = () => Number(execFileSync(bareWindow, { encoding: 'utf8' }).trim());
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const bare = [];
const launcher = [];
for (let i = 0; i < Number(rounds); i++) {
  bare.push(bareLoad());
  launcher.push(await launcherFirstView());
}

for (const [group, total] of Object.entries(sizes())) {
  console.log(`${group.padEnd(13)} raw ${(total.raw / 1024).toFixed(1)} KB, brotli ${(total.compressed / 1024).toFixed(1)} KB`);
}
console.log(`bare web view, one-line page   median ${median(bare).toFixed(3)} s  (${bare.map((s) => s.toFixed(2)).join(' ')})`);
console.log(`launcher, first program page   median ${median(launcher).toFixed(3)} s  (${launcher.map((s) => s.toFixed(2)).join(' ')})`);
console.log(`ratio launcher / bare          ${(median(launcher) / median(bare)).toFixed(2)}`);
