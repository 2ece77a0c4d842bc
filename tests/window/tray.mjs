// The desktop around the launcher's tray icon, started by the tray tests: a
// session bus, a status-notifier host of the tests' own, an XEmbed tray
// (trayer), and what the X server says about the launcher's window.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { repoRoot, removeTree, until } from './webdriver.mjs';

const statusNotifierHost = join(repoRoot, 'build/tests/status-notifier-host');

// The lines a child writes, kept for `until` to look through.
function linesOf(child) {
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (line) => lines.push(line));
  return lines;
}

/** A session bus of its own; `stop` ends it. */
export async function startSessionBus() {
  const folder = mkdtempSync(join(tmpdir(), 'zandori-bus-'));
  const daemon = spawn(
    'dbus-daemon',
    ['--session', '--nofork', '--nopidfile', `--address=unix:path=${join(folder, 'bus')}`, '--print-address'],
    // Its complaint that it may not raise its file limit is no news.
    { stdio: ['ignore', 'pipe', 'ignore'] },
  );
  const lines = linesOf(daemon);
  const address = await until('the session bus', async () => lines[0], 10000);
  return {
    address,
    stop() {
      daemon.kill();
      removeTree(folder);
    },
  };
}

/** The status-notifier host on `bus`: `ask` sends a line and answers the first new one starting with `answer`. */
export async function startStatusNotifierHost(bus) {
  const host = spawn(statusNotifierHost, [], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = linesOf(host);
  await until('the status-notifier host', async () => lines.includes('ready'), 10000);
  const after = (start, prefix) =>
    lines.slice(start).find((line) => line.startsWith(prefix) || line.startsWith('error'));
  return {
    lines,
    waitFor: (prefix) => until(`"${prefix}" from the host`, async () => after(0, prefix)),
    async ask(line, answer) {
      const start = lines.length;
      host.stdin.write(`${line}\n`);
      const got = await until(`the host's answer to ${line}`, async () => after(start, answer), 10000);
      if (got.startsWith('error')) throw new Error(`${line}: ${got}`);
      return got.slice(answer.length + 1);
    },
    stop: () => host.kill(),
  };
}

/** An XEmbed tray on the test's display; whoever needs it waits for the launcher to see it. */
export function startXembedTray() {
  const tray = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '64'], {
    stdio: 'ignore',
  });
  return { stop: () => tray.kill() };
}

// Every top-level window with its name and whether it is shown.
export function windows() {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\))/gm)].map(([, id, name]) => ({
    id,
    name: name ?? '',
    viewable: /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' })),
  }));
}

/** Whether the launcher's window is shown. */
export const launcherWindowShown = () => windows().some((window) => window.name === 'Zandori' && window.viewable);
