// A small W3C WebDriver client for WebKitWebDriver driving the real launcher
// window. Each session gets its own data folders, so tests never touch the
// user's installs.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const launcherBinary = process.env.ZANDORI_LAUNCHER ?? join(repoRoot, 'build/src/zandori');
export const artifactsDir = join(repoRoot, 'artifacts');

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

async function waitForDriver(base) {
  for (let i = 0; i < 100; i++) {
    try {
      const response = await fetch(`${base}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

// Processes other than this one with a file or their working folder open under `folder`.
function processesHolding(folder) {
  const holds = (link) => {
    try {
      return readlinkSync(link).startsWith(`${folder}/`);
    } catch {
      return false;
    }
  };
  const holders = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const fds = readdirSync(`/proc/${entry}/fd`).map((fd) => `/proc/${entry}/fd/${fd}`);
      if ([`/proc/${entry}/cwd`, ...fds].some(holds)) holders.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return holders;
}

const sleepSync = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);

// Removes a test's folders. The launcher's web processes outlive it for a
// moment and keep writing into its data folder (on a busy machine for
// seconds), so removing starts once nothing holds a file there; whatever
// still does after ten seconds is a leftover of this test and is ended.
export function removeTree(path) {
  const deadline = Date.now() + 10000;
  let holders;
  while ((holders = processesHolding(path)).length > 0 && Date.now() < deadline) sleepSync(100);
  for (const pid of holders) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  rmSync(path, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

/**
 * `dataHome`: start again on the data folders of an earlier session; by default new ones.
 * `env`: more environment for the launcher; `args`: more arguments.
 */
export async function startLauncher({
  prepare,
  dataHome = mkdtempSync(join(tmpdir(), 'zandori-window-')),
  env = {},
  args = [],
} = {}) {
  prepare?.(dataHome);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  await waitForDriver(base);

  const call = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };

  const session = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        browserName: 'Zandori',
        'webkitgtk:browserOptions': { binary: launcherBinary, args: ['--automation', ...args] },
      },
    },
  });
  const id = session.sessionId;
  return {
    dataHome,
    // The launcher the driver started, found among the driver's children by what it runs.
    launcherPid: () => childrenOf(driver.pid).find((pid) => exeOf(pid) === resolve(launcherBinary)),
    click: async (selector) => {
      const element = await call('POST', `/session/${id}/element`, { using: 'css selector', value: selector });
      await call('POST', `/session/${id}/element/${Object.values(element)[0]}/click`, {});
    },
    enterFrame: async (selector) => {
      const element = await call('POST', `/session/${id}/element`, { using: 'css selector', value: selector });
      await call('POST', `/session/${id}/frame`, { id: element });
    },
    leaveFrames: () => call('POST', `/session/${id}/frame`, { id: null }),
    // Runs `body` in the page as an async function and answers what it returns.
    run: (body, args = []) => call('POST', `/session/${id}/execute/sync`, { script: body, args }),
    navigate: (url) => call('POST', `/session/${id}/url`, { url }),
    // Real key presses, one after another, to whatever has focus: WebDriver
    // key values such as '\uE004' (Tab) and '\uE00C' (Escape).
    async pressKeys(...keys) {
      const actions = keys.flatMap((value) => [
        { type: 'keyDown', value },
        { type: 'keyUp', value },
      ]);
      await call('POST', `/session/${id}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
      await call('DELETE', `/session/${id}/actions`);
    },
    windowRect: () => call('GET', `/session/${id}/window/rect`),
    screenshot: () => call('GET', `/session/${id}/screenshot`),
    // Saves what the page has just rendered (two frames later) into artifacts/.
    async saveScreenshot(name) {
      await call('POST', `/session/${id}/execute/sync`, {
        script: 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));',
        args: [],
      });
      mkdirSync(artifactsDir, { recursive: true });
      writeFileSync(join(artifactsDir, name), Buffer.from(await call('GET', `/session/${id}/screenshot`), 'base64'));
    },
    async stop() {
      const launcher = childrenOf(driver.pid).find((pid) => exeOf(pid) === resolve(launcherBinary));
      await call('DELETE', `/session/${id}`).catch(() => {});
      driver.kill();
      // A launcher started next on the same data folder must find the lock
      // free, not hand its start over to this one on its way out.
      if (launcher) await until('the launcher to end', async () => exeOf(launcher) === null, 20000).catch(() => {});
    },
  };
}

// Polls `probe` until it answers something truthy; a probe that throws counts
// as not yet, and one that never settles cannot hold the test past the deadline.
export async function until(what, probe, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const late = new Promise((r) => setTimeout(() => r(null), Math.max(deadline - Date.now(), 0) + 100).unref());
    const value = await Promise.race([probe().catch(() => null), late]);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Processes whose executables lie under `folder` (started programs, installed
// launchers): found by what they run, never by name. A process forked by one
// of them is left out: until it execs it shows its parent's file (a game's
// toolkit forks to look for a session bus as it starts), and it is no second
// program.
export function processesUnder(folder) {
  const found = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readlinkSync(`/proc/${entry}/exe`).startsWith(folder)) continue;
      // The parent's pid follows the command name, which ends at the last ')'.
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      found.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone, or not ours to read
    }
  }
  return [...found].filter(([, parent]) => !found.has(parent)).map(([pid]) => pid);
}

export function exeOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

export function childrenOf(pid) {
  const children = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const listed = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (listed) children.push(...listed.split(/\s+/).map(Number));
    }
  } catch {
    // gone
  }
  return children;
}

export function writeFile(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}
