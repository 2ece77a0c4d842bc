// Managing an installed program from the real window against the local
// backend host: Goo Arena is installed, refused removal while it runs,
// uninstalled from the More menu, installed again, broken by hand and
// repaired from the page.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { processesUnder, repoRoot, startLauncher, until } from './webdriver.mjs';

const samples = process.env.ZANDORI_PACKAGES_DIR ?? join(repoRoot, 'build/samples/packages');

const packages = mkdtempSync(join(tmpdir(), 'zandori-manage-packages-'));
copyFileSync(join(samples, 'goo-arena-0.9.0.zip'), join(packages, 'goo-arena-0.9.0.zip'));
writeFileSync(
  join(packages, 'packages.json'),
  JSON.stringify([
    {
      slug: 'goo-arena',
      version: '0.9.0',
      file: 'goo-arena-0.9.0.zip',
      archiveType: 'zip',
      entrypoint: 'bin/goo-arena',
      releaseNotes: 'Sample build shipped as a zip with its program in bin/.',
    },
  ]),
);

let host;
let launcher;

const appData = () => join(launcher.dataHome, 'com.zandori.launcher');
const installFolder = () => join(appData(), 'tools/goo-arena');
const record = () => {
  const file = join(appData(), 'installed-tools.json');
  return existsSync(file) ? (JSON.parse(readFileSync(file, 'utf8'))['goo-arena'] ?? null) : null;
};

const gamePids = () => processesUnder(join(appData(), 'tools/'));
const runningGames = () => launcher.run(`return await window.__zandori.invoke('running_games', {});`);

async function stopGames() {
  for (const pid of gamePids()) process.kill(pid, 'SIGTERM');
  await until('the game to leave the relay', async () => !(await runningGames()).includes('goo-arena'), 30000);
}

before(async () => {
  host = await startBackendHost({ packages });
  launcher = await startLauncher();
});

after(async () => {
  if (launcher) for (const pid of gamePids()) process.kill(pid, 'SIGTERM');
  await launcher?.stop();
  host?.stop();
});

const page = () =>
  launcher.run(`return {
    label: document.querySelector('.action-button')?.textContent ?? null,
    enabled: document.querySelector('.action-button')?.disabled === false,
    status: [...document.querySelectorAll('.status-line')].map((line) => line.textContent).join(' | ') || null,
    size: document.querySelector('.size-line')?.textContent ?? null,
    more: document.querySelector('button[aria-haspopup="menu"]') !== null,
  };`);

async function installAndStart() {
  await until('the action button enabled', async () => (await page()).enabled);
  await launcher.run(`document.querySelector('.action-button').click();`);
  await until('Play after the install', async () => (await page()).label === 'Play', 30000);
  await until('the game registered with the relay', async () => (await runningGames()).includes('goo-arena'), 30000);
}

// Opens the menu from the keyboard, as a screen-reader user would, and picks an item.
async function choose(item) {
  await until('the More button', async () => (await page()).more);
  await launcher.run(`const button = document.querySelector('button[aria-haspopup="menu"]');
    button.focus();
    button.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));`);
  await until('the menu', () => launcher.run(`return document.querySelector('[role="menu"]') !== null;`));
  await launcher.run(
    `[...document.querySelectorAll('[role="menuitem"]')].find((entry) => entry.textContent === arguments[0]).click();`,
    [item],
  );
}

async function confirmUninstall() {
  await choose('Uninstall…');
  const asked = await until('the uninstall question', () =>
    launcher.run(`return document.querySelector('[role="dialog"]')?.textContent ?? null;`),
  );
  assert.match(
    asked,
    /^Uninstall Goo Arena\?Goo Arena and everything in its install folder will be removed from this computer, freeing [\d.]+ KB\./,
  );
  await launcher.run(
    `[...document.querySelectorAll('[role="dialog"] button')].find((button) => button.textContent === 'Uninstall').click();`,
  );
}

async function openGooArena(away) {
  if (away) {
    await launcher.run(`document.querySelector('.rail-program[aria-label="Keyjam"]').click();`);
    await until('another page', () =>
      launcher.run(`return !document.querySelector('.hero-title')?.textContent.includes('Goo Arena');`),
    );
  }
  await launcher.run(`document.querySelector('.rail-program[aria-label="Goo Arena"]').click();`);
  await until('the Goo Arena page', () =>
    launcher.run(`return document.querySelector('.hero-title')?.textContent === 'Goo Arena';`),
  );
}

test('Goo Arena: installed, kept while running, uninstalled from the menu, installed again, repaired from the page', async () => {
  const cookie = await host.confirmedAccount('manager@example.com', 'window-test-pass');
  await launcher.run(`localStorage.setItem('zandori.auth_cookie', arguments[0]);`, [JSON.stringify(cookie)]);
  await launcher.navigate('zandori://localhost/');
  await until('the rail', () =>
    launcher.run(`return document.querySelector('.rail-program[aria-label="Goo Arena"]') !== null;`),
  );
  await openGooArena(false);
  await until('the signed-in account button', () =>
    launcher.run(`return document.querySelector('.titlebar')?.textContent.includes('Window Test');`),
  );
  await until('Install', async () => (await page()).label === 'Install');
  assert.equal((await page()).more, false);

  await installAndStart();
  const installed = await until('the size on disk', async () => (await page()).size);
  assert.match(installed, /^[\d.]+ KB on disk$/);

  // Still registered with the relay: the uninstall is refused and nothing goes.
  await confirmUninstall();
  await until(
    'the refusal',
    async () => (await page()).status === 'This program is running. Close it before uninstalling it.',
  );
  assert.ok(existsSync(join(installFolder(), 'bin/goo-arena')));
  assert.equal(record().version, '0.9.0');
  await launcher.saveScreenshot('manage-menu-refused.png');

  await stopGames();
  await confirmUninstall();
  await until('Install after the uninstall', async () => (await page()).label === 'Install', 30000);
  assert.equal(existsSync(installFolder()), false);
  assert.equal(record(), null);
  await until('the menu gone', async () => !(await page()).more);

  await installAndStart();
  await stopGames();
  rmSync(join(installFolder(), 'bin/goo-arena'));
  await openGooArena(true);
  await until('the repair offer', async () =>
    (await page()).status?.includes("This program's files are missing or damaged."),
  );
  assert.equal((await page()).label, 'Install');
  await launcher.saveScreenshot('manage-repair-offer.png');

  await launcher.run(`document.querySelector('.repair-offer button').click();`);
  await until('Play after the repair', async () => (await page()).label === 'Play', 30000);
  await until('the size on disk again', async () => (await page()).size === installed);
  assert.ok(existsSync(join(installFolder(), 'bin/goo-arena')));
  assert.equal(record().version, '0.9.0');
  assert.equal((await page()).status, 'Version 0.9.0');
  // A repair installs and does not start anything.
  assert.deepEqual(gamePids(), []);
});
