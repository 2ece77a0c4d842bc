// A web process that dies neither strands the page nor keeps the window from
// closing. The launcher runs here without WebDriver, which ends its session
// when the page's process dies.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, test } from 'node:test';

import { childrenOf, exeOf, launcherBinary, removeTree, repoRoot, until } from './webdriver.mjs';

const sendCloseRequest = join(repoRoot, 'build/tests/send-close-request');
const dataHome = mkdtempSync(join(tmpdir(), 'zandori-web-process-'));
let launcher;

after(() => {
  if (launcher && launcher.exitCode === null) launcher.kill();
  removeTree(dataHome);
});

const logLines = () => {
  try {
    return readFileSync(join(dataHome, 'com.zandori.launcher/logs/launcher.log'), 'utf8').split('\n');
  } catch {
    return [];
  }
};
const count = (text) => logLines().filter((line) => line.includes(text)).length;
const killWebProcesses = () => {
  for (const child of childrenOf(launcher.pid)) {
    if (exeOf(child)?.endsWith('/WebKitWebProcess')) process.kill(child, 'SIGKILL');
  }
};

test('a dead web process: the page is loaded again, and the window still closes', async () => {
  launcher = spawn(resolve(launcherBinary), [], { env: { ...process.env, XDG_DATA_HOME: dataHome }, stdio: 'ignore' });
  const ended = new Promise((resolveEnd) => launcher.on('exit', resolveEnd));
  await until('the page to guard closing', async () => count('the page guards closing') === 1);

  killWebProcesses();
  await until(
    'the page to be loaded again',
    async () => count('; loading the page again') === 1 && count('page loaded: zandori://localhost/index.html') === 2,
  );
  await until('the page to guard closing again', async () => count('the page guards closing') === 2);

  // Killed once more, the page cannot answer a close request; the window
  // must close all the same.
  killWebProcesses();
  await until('the launcher to notice', async () => count('; loading the page again') === 2);
  execFileSync(sendCloseRequest, [String(launcher.pid)]);
  await until('the launcher to end', async () => launcher.exitCode !== null, 20000);
  assert.equal(await ended, 0);
});
