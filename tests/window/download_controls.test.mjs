// Pause, resume and cancel of a slow download in the real window: Goo Arena's
// package trickles from a local server; its first install is paused and
// resumed from the keyboard and ends whole; the update after it is cancelled,
// which leaves the installed version as it was and nothing else behind.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, relative } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { processesUnder, repoRoot, startLauncher, until } from './webdriver.mjs';

const samples = process.env.ZANDORI_PACKAGES_DIR ?? join(repoRoot, 'build/samples/packages');
const zip = readFileSync(join(samples, 'goo-arena-0.9.0.zip'));
const sha256 = createHash('sha256').update(zip).digest('hex');
const etag = `"${sha256.slice(0, 16)}"`;

// About 200 pieces, one every 50 ms: some ten seconds whatever the sample's size.
const piece = Math.max(1024, Math.ceil(zip.length / 200));

let host;
let launcher;
let server;
const requests = [];

// Trickles the zip, and answers a `Range` that carries the right `If-Range`
// with the rest, so a pause that drops the connection can resume.
function startTricklingServer() {
  const trickle = createServer((request, response) => {
    requests.push({ url: request.url, range: request.headers.range ?? null });
    const ranged = /^bytes=(\d+)-$/.exec(request.headers.range ?? '');
    const from = ranged && request.headers['if-range'] === etag ? Number(ranged[1]) : 0;
    const head = { 'content-type': 'application/zip', etag, 'content-length': zip.length - from };
    if (from > 0)
      response.writeHead(206, { ...head, 'content-range': `bytes ${from}-${zip.length - 1}/${zip.length}` });
    else response.writeHead(200, head);
    let at = from;
    const timer = setInterval(() => {
      response.write(zip.subarray(at, at + piece));
      at += piece;
      if (at >= zip.length) {
        clearInterval(timer);
        response.end();
      }
    }, 50);
    request.on('close', () => clearInterval(timer));
  });
  return new Promise((resolve) => trickle.listen(0, '127.0.0.1', () => resolve(trickle)));
}

const appData = () => join(launcher.dataHome, 'com.zandori.launcher');
const record = () => {
  const file = join(appData(), 'installed-tools.json');
  return existsSync(file) ? (JSON.parse(readFileSync(file, 'utf8'))['goo-arena'] ?? null) : null;
};
// Every file of the launcher's own data with its size: not its logs, and not
// the web view's storage, which changes on its own.
const notOurs = new Set(['logs', 'webview']);
function dataFiles(folder = appData()) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    const name = relative(appData(), path);
    if (entry.isDirectory()) return notOurs.has(name) ? [] : [`${name}/`, ...dataFiles(path)];
    return [`${name} ${statSync(path).size}`];
  });
}

const gamePids = () => processesUnder(join(appData(), 'tools/'));
const runningGames = () => launcher.run(`return await window.__zandori.invoke('running_games', {});`);

before(async () => {
  host = await startBackendHost();
  server = await startTricklingServer();
  launcher = await startLauncher();
});

after(async () => {
  if (launcher) for (const pid of gamePids()) process.kill(pid, 'SIGTERM');
  await launcher?.stop();
  await host?.stop();
  server?.close();
});

async function publish(version) {
  await host.admin('POST', '/tool-releases', {
    productSlug: 'goo-arena',
    version,
    releaseNotes: `Goo Arena ${version}.`,
    url: `http://127.0.0.1:${server.address().port}/goo-arena-${version}.zip`,
    sha256,
    entrypoint: 'bin/goo-arena',
    archiveType: 'zip',
  });
  await until(`${version} on the page`, async () => (await page()).version === `v${version}`);
}

const page = () =>
  launcher.run(`const strip = document.querySelector('.progress-strip');
    const controls = document.querySelector('[role="group"][aria-label="Download"]');
    return {
      label: document.querySelector('.action-button')?.textContent ?? null,
      enabled: document.querySelector('.action-button')?.disabled === false,
      status: document.querySelector('.status-line')?.textContent ?? null,
      error: document.querySelector('.status-line.is-error') !== null,
      phase: strip?.querySelector('.progress-label')?.textContent ?? null,
      percent: Number(/(\\d+)%$/.exec(strip?.querySelector('.progress-figures')?.textContent ?? '')?.[1] ?? -1),
      buttons: controls ? [...controls.querySelectorAll('button')].map((b) => b.textContent) : [],
      focused: document.activeElement?.textContent ?? null,
      focusedIsAction: document.activeElement?.classList.contains('action-button') ?? false,
      version: document.querySelector('.panel-version')?.textContent ?? null,
    };`);

const enter = '\uE007';
const tab = '\uE004';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits until the download has started and moves the keyboard focus to its Pause button. */
async function focusPause() {
  await until('the download under way', async () => {
    const shown = await page();
    return shown.percent > 0 && shown.buttons[0] === 'Pause';
  });
  await launcher.run(`document.querySelector('[role="group"][aria-label="Download"] button').focus();`);
}

test('a download paused and resumed from the keyboard continues and installs whole', async () => {
  const cookie = await host.confirmedAccount('pauser@example.com', 'window-test-pass');
  await launcher.run(`localStorage.setItem('zandori.auth_cookie', arguments[0]);`, [JSON.stringify(cookie)]);
  await launcher.navigate('zandori://localhost/');
  await until('the rail', () =>
    launcher.run(`return document.querySelector('.rail-program[aria-label="Goo Arena"]') !== null;`),
  );
  await launcher.run(`document.querySelector('.rail-program[aria-label="Goo Arena"]').click();`);
  await until('the signed-in account button', () =>
    launcher.run(`return document.querySelector('.titlebar')?.textContent.includes('Window Test');`),
  );
  await publish('0.9.0');
  await until('the action button enabled', async () => (await page()).enabled);
  await launcher.run(`document.querySelector('.action-button').click();`);

  await focusPause();
  await launcher.pressKeys(enter);
  const paused = await until('Paused', async () => {
    const shown = await page();
    return shown.phase === 'Paused' ? shown : null;
  });
  // One button turned into the other: the keyboard stays on it.
  assert.deepEqual(paused.buttons, ['Resume', 'Cancel']);
  assert.equal(paused.focused, 'Resume');
  assert.equal(paused.label, 'Installing...');
  // The page says Paused at the press; the transfer stops at its next piece,
  // whose figure may still arrive. From then on nothing moves, however long the wait.
  await sleep(1000);
  const stopped = await page();
  await sleep(1500);
  const still = await page();
  assert.equal(still.phase, 'Paused');
  assert.equal(still.percent, stopped.percent);

  await launcher.pressKeys(enter);
  await until('the download going on past the pause', async () => {
    const shown = await page();
    return shown.phase === 'Downloading' && shown.percent > stopped.percent;
  });
  assert.equal((await page()).focused, 'Pause');

  await until('Play after the install', async () => (await page()).label === 'Play', 60000);
  assert.equal(record()?.version, '0.9.0');
  assert.ok(existsSync(join(appData(), 'tools/goo-arena/bin/goo-arena')));
  // Continued from the byte reached, whether the pause kept the connection or ended it.
  const tries = requests.filter((request) => request.url === '/goo-arena-0.9.0.zip');
  assert.deepEqual(
    tries.slice(1).filter((request) => request.range === null),
    [],
  );
  await until('the game registered with the relay', async () => (await runningGames()).includes('goo-arena'), 30000);
  for (const pid of gamePids()) process.kill(pid, 'SIGTERM');
  await until('the game to leave the relay', async () => !(await runningGames()).includes('goo-arena'), 30000);
});

test('a cancelled update leaves the installed version whole, nothing else behind, and no error', async () => {
  const before = dataFiles();
  await publish('0.9.1');
  await until('the action button enabled', async () => (await page()).enabled);
  await launcher.run(`document.querySelector('.action-button').click();`);
  await until('Updating...', async () => (await page()).label === 'Updating...');

  await focusPause();
  await launcher.pressKeys(tab);
  assert.equal((await page()).focused, 'Cancel');
  await launcher.pressKeys(enter);

  const settled = await until('the page as before the press', async () => {
    const shown = await page();
    return shown.label === 'Play' && shown.enabled ? shown : null;
  });
  assert.equal(settled.phase, null);
  assert.equal(settled.status, 'Version 0.9.0');
  assert.equal(settled.error, false);
  // The Cancel button went with the strip: the keyboard goes on from the action button.
  assert.equal(settled.focusedIsAction, true);
  assert.equal(record()?.version, '0.9.0');
  // Removal may end just after the page has settled; a folder still differing names what stayed.
  await until(
    'everything of the cancelled install removed',
    async () => JSON.stringify(dataFiles()) === JSON.stringify(before),
    15000,
  ).catch(() => assert.deepEqual(dataFiles(), before));
  assert.deepEqual(gamePids(), []);
  assert.ok(requests.some((request) => request.url === '/goo-arena-0.9.1.zip'));
});
