// Closing the window while an install runs: the relay stops taking
// connections at once, the install gets a few seconds to end, and one that
// does not is abandoned: the process ends without destroying what it still
// uses. Run with ZANDORI_LAUNCHER pointing at a sanitizer build to check that
// no worker touches a destroyed object on the way out.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer, get } from 'node:http';
import { join } from 'node:path';
import { afterEach, test } from 'node:test';

import { exeOf, removeTree, repoRoot, startLauncher, until } from './webdriver.mjs';

const sendCloseRequest = join(repoRoot, 'build/tests/send-close-request');
const relay = 'http://127.0.0.1:9870';

let launcher;
let server;

afterEach(async () => {
  await launcher?.stop();
  server?.closeAllConnections();
  server?.close();
  if (launcher) removeTree(launcher.dataHome);
  launcher = undefined;
});

// A package server that sends half of the package and then waits to be told
// how the download ends.
async function halfPackageServer() {
  const held = [];
  server = createServer((_, response) => {
    response.writeHead(200, { 'content-type': 'application/zip', 'content-length': 2048 });
    response.write(Buffer.alloc(1024));
    held.push(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/keyjam.zip`, held };
}

const log = () => {
  try {
    return readFileSync(join(launcher.dataHome, 'com.zandori.launcher/logs/launcher.log'), 'utf8');
  } catch {
    return '';
  }
};
// A new connection each time: one kept open would still be served.
const relayAnswers = () =>
  new Promise((resolve) => {
    const asked = get(`${relay}/games`, { agent: false }, (response) => {
      response.resume();
      resolve(true);
    });
    asked.on('error', () => resolve(false));
  });

async function closeDuringInstall(url, held) {
  launcher = await startLauncher();
  await until('the first view', () => launcher.run("return document.querySelector('main') !== null;"));
  const pid = launcher.launcherPid();
  await launcher.run(
    `window.__zandori.invoke('install_tool', { slug: 'keyjam', version: '9.9.9', url: arguments[0], archiveType: 'zip', entrypoint: 'keyjam.exe' })
       .catch(() => {});
     return true;`,
    [url],
  );
  await until('the download to start', async () => held.length === 1);
  assert.ok(await relayAnswers());
  execFileSync(sendCloseRequest, [String(pid)]);
  await until('the relay to stop', async () => !(await relayAnswers()));
  return pid;
}

test('an install that ends soon after the window closes is waited for', async () => {
  const { url, held } = await halfPackageServer();
  const pid = await closeDuringInstall(url, held);
  assert.notEqual(exeOf(pid), null, `the relay stops while the install still runs: ${log()}`);
  held[0].destroy();
  await until('the launcher to end', async () => exeOf(pid) === null, 20000);
  assert.match(log(), /\[zandori::app\]\[INFO\] closed\n/);
  assert.doesNotMatch(log(), /abandoned/);
});

test('an install that does not end in time is abandoned and the launcher ends all the same', async () => {
  const { url, held } = await halfPackageServer();
  const pid = await closeDuringInstall(url, held);
  await until('the launcher to end', async () => exeOf(pid) === null, 30000);
  assert.match(log(), /closing with 1 command\(s\) still running; they are abandoned/);
});
