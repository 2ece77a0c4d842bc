// The launcher against a backend that accepts connections and never answers
// (a stuck proxy, a half-dead server): the boot gate opens once the update
// check's time limit has passed, the views work, the title bar says the
// launcher is offline, and Goo Arena, installed in an earlier session, starts
// from its page with one press.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { processesUnder, repoRoot, startLauncher, until } from './webdriver.mjs';

const samples = process.env.ZANDORI_PACKAGES_DIR ?? join(repoRoot, 'build/samples/packages');
const zip = readFileSync(join(samples, 'goo-arena-0.9.0.zip'));

// The update check gives up after 10 s (the whole check 12 s); the rest is the
// window's own start on a busy machine.
const gateLimitMs = 12_000;
const marginMs = 18_000;

let packageServer;
let silent = [];
let launcher;

function servePackage() {
  const server = createHttpServer((request, response) => {
    response.writeHead(200, { 'content-type': 'application/zip', 'content-length': zip.length });
    response.end(zip);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Accepts every connection on the backend's ports and never sends a byte.
function silentListener(port) {
  const held = [];
  const server = createTcpServer((socket) => held.push(socket));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () =>
      resolve({
        close() {
          held.forEach((socket) => socket.destroy());
          server.close();
        },
      }),
    );
  });
}

const gamePids = () => processesUnder(join(launcher.dataHome, 'com.zandori.launcher/tools/'));

let dataHome;

before(async () => {
  // An earlier session with the backend up: signed in, Goo Arena installed.
  const host = await startBackendHost();
  packageServer = await servePackage();
  const earlier = await startLauncher();
  try {
    const cookie = await host.confirmedAccount('offline@example.com', 'window-test-pass');
    await earlier.run(`localStorage.setItem('zandori.auth_cookie', arguments[0]);`, [JSON.stringify(cookie)]);
    await earlier.navigate('zandori://localhost/');
    await until('the signed-in account button', () =>
      earlier.run(`return document.querySelector('.titlebar')?.textContent.includes('Window Test');`),
    );
    await earlier.run(`return await window.__zandori.invoke('install_tool', arguments[0]);`, [
      {
        slug: 'goo-arena',
        version: '0.9.0',
        url: `http://127.0.0.1:${packageServer.address().port}/goo-arena-0.9.0.zip`,
        entrypoint: 'bin/goo-arena',
        archiveType: 'zip',
      },
    ]);
    dataHome = earlier.dataHome;
  } finally {
    await earlier.stop();
    host.stop();
  }
  // The host's process may still hold its ports for a moment after being told to stop.
  for (const port of [3210, 3211]) silent.push(await until(`port ${port} free`, () => silentListener(port), 10_000));
});

after(async () => {
  if (launcher) for (const pid of gamePids()) process.kill(pid, 'SIGTERM');
  await launcher?.stop();
  silent.forEach((listener) => listener.close());
  packageServer?.close();
});

const page = () =>
  launcher.run(`return {
    label: document.querySelector('.action-button')?.textContent ?? null,
    enabled: document.querySelector('.action-button')?.disabled === false,
    status: document.querySelector('.status-line')?.textContent ?? null,
    login: document.querySelector('.login-card') !== null,
    titlebar: document.querySelector('.titlebar')?.textContent ?? '',
  };`);

const click = (selector) => launcher.run(`document.querySelector(arguments[0]).click();`, [selector]);

test('a backend that never answers: the gate opens, the views work, and an installed program starts with one press', async () => {
  launcher = await startLauncher({ dataHome });
  await until(
    'the views behind the boot gate',
    () =>
      launcher.run(`return document.querySelector('.boot-gate') === null && document.querySelector('.rail') !== null;`),
    gateLimitMs + marginMs,
  );

  await click('.rail-button[aria-label="All programs"]');
  await until('the library', () => launcher.run(`return document.querySelector('.library-title') !== null;`));
  await click('.rail-button[aria-label="Settings"]');
  await until('the settings', () => launcher.run(`return document.querySelector('.settings-title') !== null;`));
  await click('.rail-program[aria-label="Goo Arena"]');
  await until('the Goo Arena page', async () => (await page()).label === 'Play');

  const shown = await until('the offline line', async () => {
    const now = await page();
    return now.titlebar.includes('Offline - installed programs still start') ? now : null;
  });
  // Still signed in: the session last read stands in while the service is unreachable.
  assert.ok(shown.titlebar.includes('Window Test'), shown.titlebar);
  assert.deepEqual(gamePids(), []);

  // One click; the release read gives up after its limit and the installed version starts.
  await click('.action-button');
  await until('the installed game started', async () => gamePids().length > 0, 30_000);
  await until('the page idle again', async () => (await page()).enabled);
  const idle = await page();
  assert.equal(idle.login, false);
  assert.equal(idle.status, 'Version 0.9.0');
  assert.equal(gamePids().length, 1);
  await launcher.saveScreenshot('program-offline-press.png');
});
