// Close to tray in the real window, with the desktop's tray started by the
// test: a status-notifier host of the tests' own on a session bus of their
// own, or trayer as an XEmbed tray, or none. Hidden in the tray, the launcher
// keeps relaying webhooks; the tray's Show brings the same page back, and its
// Quit goes through the close guard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, test } from 'node:test';

import { closeGuardDialog, pressDialogButton } from './close_guard.mjs';
import { launcherWindowShown, startSessionBus, startStatusNotifierHost, startXembedTray } from './tray.mjs';
import { launcherBinary, removeTree, repoRoot, startLauncher, until, writeFile } from './webdriver.mjs';

const sendCloseRequest = join(repoRoot, 'build/tests/send-close-request');
const relay = 'http://127.0.0.1:9870';
const game = 'crowd-quiz';

const cleanups = [];
afterEach(async () => {
  while (cleanups.length > 0) await cleanups.pop()();
});

async function launcherOn(bus, more = {}) {
  const configHome = mkdtempSync(join(tmpdir(), 'zandori-config-'));
  const launcher = await startLauncher({
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_CONFIG_HOME: configHome },
    ...more,
  });
  cleanups.push(async () => {
    await launcher.stop();
    removeTree(launcher.dataHome);
    removeTree(configHome);
  });
  await until('the first view', () => launcher.run("return document.querySelector('main') !== null;"));
  return { launcher, configHome };
}

async function desktop({ host }) {
  const bus = await startSessionBus();
  cleanups.push(() => bus.stop());
  if (!host) return { bus };
  const tray = await startStatusNotifierHost(bus);
  cleanups.push(() => tray.stop());
  return { bus, tray };
}

const openSettings = (launcher) =>
  launcher.run(`document.querySelector('button[aria-label="Settings"]').click(); return true;`);
const openLibrary = (launcher) =>
  launcher.run(`document.querySelector('button[aria-label="All programs"]').click(); return true;`);

// A choice of the Behaviour panel as the user and a screen reader meet it, once the settings are read.
const choice = (launcher, label) =>
  launcher.run(
    `const label = [...document.querySelectorAll('label')].find((l) => l.textContent === arguments[0]);
     const reading = [...document.querySelectorAll('[role="status"]')].some((s) => s.textContent === 'Reading the current settings...');
     if (!label || reading) return null;
     const box = label.control;
     const note = box.getAttribute('aria-describedby');
     return { checked: box.checked, enabled: !box.disabled, note: note ? document.getElementById(note).textContent : null };`,
    [label],
  );
const toggle = (launcher, label) =>
  launcher.run(
    `[...document.querySelectorAll('label')].find((l) => l.textContent === arguments[0]).control.click(); return true;`,
    [label],
  );

// A game on loopback that keeps every webhook it is sent.
async function loopbackGame() {
  const received = [];
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (piece) => (body += piece));
    request.on('end', () => {
      received.push({ path: request.url, body });
      response.end('ok');
    });
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  cleanups.push(() => new Promise((closed) => server.close(closed)));
  const registered = await fetch(`${relay}/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ slug: game, port: server.address().port }),
  });
  assert.equal(await registered.text(), 'ok');
  return received;
}

test('with a status-notifier host: close hides to the tray, webhooks still arrive, Show brings the page back, Quit asks', async () => {
  const { bus, tray } = await desktop({ host: true });
  const { launcher, configHome } = await launcherOn(bus);
  await tray.waitFor('registered');
  await openSettings(launcher);
  assert.deepEqual(await until('the Behaviour panel', () => choice(launcher, 'Close to tray')), {
    checked: false,
    enabled: true,
    note: 'The close button hides the window; the launcher keeps relaying webhooks from the tray.',
  });
  await toggle(launcher, 'Close to tray');
  await until('close to tray on', async () => (await choice(launcher, 'Close to tray')).checked);

  // Start with the system writes the desktop's autostart entry for this very executable, and takes it away.
  const entry = join(configHome, 'autostart/zandori.desktop');
  await toggle(launcher, 'Start with the system');
  await until('the autostart entry', async () => existsSync(entry));
  assert.match(readFileSync(entry, 'utf8'), new RegExp(`^Exec="${resolve(launcherBinary)}" --started-by-system$`, 'm'));
  // The entry is written before the page hears back; a click while the box
  // still waits for the answer is not taken.
  await until('start with the system on', async () => {
    const now = await choice(launcher, 'Start with the system');
    return now?.checked && now.enabled;
  });
  await toggle(launcher, 'Start with the system');
  await until('the autostart entry to go', async () => !existsSync(entry));

  const received = await loopbackGame();
  assert.deepEqual(
    JSON.parse(
      await until('the game in the tray menu', async () => {
        const menu = await tray.ask('menu', 'menu');
        return menu.includes(game) && menu;
      }),
    ),
    [
      ['Show Zandori', true],
      [game, false],
      ['Quit', true],
    ],
  );
  assert.equal(await tray.ask('title', 'title'), `Zandori - running: ${game}`);

  const pid = launcher.launcherPid();
  execFileSync(sendCloseRequest, [String(pid)]);
  await until('the window to hide', async () => !launcherWindowShown());
  assert.equal(
    await tray.waitFor('notified'),
    'notified Zandori keeps running in the tray and keeps relaying webhooks. Open it again from the tray icon.',
  );

  const sent = await fetch(`${relay}/webhook/${game}/gift`, { method: 'POST', body: '{"coins":5}' });
  assert.equal(sent.status, 200);
  assert.deepEqual(received, [{ path: '/webhook/gift', body: '{"coins":5}' }]);

  await tray.ask('press Show Zandori', 'pressed');
  await until('the window back', async () => launcherWindowShown());
  assert.equal(await launcher.run(`return document.querySelector('main').dataset.view;`), 'settings');

  // Quit means to end the launcher, so it asks like the close button would without the tray.
  execFileSync(sendCloseRequest, [String(pid)]);
  await until('the window to hide again', async () => !launcherWindowShown());
  await tray.ask('press Quit', 'pressed');
  const asked = await until('the close guard', () => closeGuardDialog(launcher));
  assert.deepEqual(asked.games, [game]);
  assert.ok(launcherWindowShown(), 'the question is shown with its window');
  assert.ok(await pressDialogButton(launcher, 'Cancel'));
  await until('the dialog to go', async () => (await closeGuardDialog(launcher)) === null);
  assert.equal((await fetch(`${relay}/games`)).status, 200, 'the launcher keeps running');
});

test('without a tray close to tray is unavailable and says why; an XEmbed tray makes it available', async () => {
  const { bus } = await desktop({ host: false });
  const { launcher } = await launcherOn(bus);
  await openSettings(launcher);
  assert.deepEqual(await until('the Behaviour panel', () => choice(launcher, 'Close to tray')), {
    checked: false,
    enabled: false,
    note: 'Not available: this desktop has no tray to keep the launcher in.',
  });
  // And the window's close still goes through the close guard as before.
  await loopbackGame();
  execFileSync(sendCloseRequest, [String(launcher.launcherPid())]);
  await until('the close guard', () => closeGuardDialog(launcher));
  assert.ok(launcherWindowShown());
  assert.ok(await pressDialogButton(launcher, 'Cancel'));
  await until('the dialog to go', async () => (await closeGuardDialog(launcher)) === null);

  const tray = startXembedTray();
  cleanups.push(() => tray.stop());
  // The panel reads the settings each time it is opened.
  await until('the setting available with the XEmbed tray', async () => {
    await openLibrary(launcher);
    await openSettings(launcher);
    const shown = await choice(launcher, 'Close to tray');
    return shown?.enabled && shown;
  });
  await toggle(launcher, 'Close to tray');
  await until('close to tray on', async () => (await choice(launcher, 'Close to tray')).checked);
  execFileSync(sendCloseRequest, [String(launcher.launcherPid())]);
  await until('the window to hide in the XEmbed tray', async () => !launcherWindowShown());
});

test('started by the system with close to tray on, the launcher waits in the tray until Show', async () => {
  const { bus, tray } = await desktop({ host: true });
  const keepInTray = (dataHome) =>
    writeFile(join(dataHome, 'com.zandori.launcher/behaviour.json'), '{"close_to_tray": true}');
  const { launcher } = await launcherOn(bus, { prepare: keepInTray, args: ['--started-by-system'] });
  await tray.waitFor('registered');
  assert.equal(launcherWindowShown(), false);
  await tray.ask('press Show Zandori', 'pressed');
  await until('the window shown', async () => launcherWindowShown());
  assert.equal(await launcher.run(`return document.querySelector('main') !== null;`), true);
});
