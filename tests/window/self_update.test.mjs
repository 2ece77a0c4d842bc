// The self-update flow in the real window against the local backend host:
// an update found by "Check for updates" is offered in the settings view, and
// a release whose signature does not match the launcher's key is refused, at
// start and from the settings view, leaving the launcher usable. Started by
// the user while a game is registered, the install asks first.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { removeTree, repoRoot, startLauncher, until } from './webdriver.mjs';

// The interface and the self-updater are built against the host's default addresses.
const site = 'http://127.0.0.1:3211';
const relay = 'http://127.0.0.1:9870';
const newer = '99.0.0';

let host;
let dataDir;
let launcher;

function preparePackages() {
  dataDir = mkdtempSync(join(tmpdir(), 'zandori-self-update-'));
  const folder = join(dataDir, 'packages');
  mkdirSync(folder);
  writeFileSync(join(folder, 'zandori-setup'), randomBytes(256 * 1024));
  return folder;
}

// Signed with a key of its own, not the one the launcher was built with.
function publishWronglySignedRelease(packages) {
  const keys = join(dataDir, 'keys');
  mkdirSync(keys);
  execFileSync('minisign', ['-G', '-W', '-p', join(keys, 'other.pub'), '-s', join(keys, 'other.key')], {
    stdio: 'ignore',
  });
  execFileSync('/bin/sh', [
    join(repoRoot, 'scripts/release/sign-release.sh'),
    '--key',
    join(keys, 'other.key'),
    '--version',
    newer,
    '--out',
    join(dataDir, 'manifest.json'),
    '--publish',
    site,
    '--package',
    join(packages, 'zandori-setup'),
    '--url',
    `${site}/packages/zandori-setup`,
    '--platform',
    'linux-x86_64-setup',
  ]);
}

let packages;
before(async () => {
  packages = preparePackages();
  host = await startBackendHost({ packages });
});

after(async () => {
  await launcher?.stop();
  host?.stop();
  if (dataDir) removeTree(dataDir);
});

const run = (body, args) => launcher.run(body, args);

const click = (text) =>
  run(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
     if (!button) throw new Error('no button ' + arguments[0]);
     button.click();`,
    [text],
  );

const openSettings = () => run(`document.querySelector('button[aria-label="Settings"]').click();`);
const views = () => run(`return document.querySelector('main')?.dataset.view ?? null;`);
const pill = () => run(`return document.querySelector('.update-pill') !== null;`);
const updateRow = () =>
  run(`
    const row = document.querySelector('.settings-update');
    if (!row) return null;
    const button = row.querySelector('button');
    return { text: row.querySelector('span').textContent, button: button.textContent, disabled: button.disabled };`);
const updateGuard = () =>
  run(`
    const box = document.querySelector('[role="dialog"].update-guard');
    if (!box) return null;
    return {
      title: box.querySelector('h2').textContent,
      games: [...box.querySelectorAll('li')].map((li) => li.textContent),
      buttons: [...box.querySelectorAll('button')].map((b) => b.textContent),
    };`);
const settingsValue = (label) =>
  run(
    `const row = [...document.querySelectorAll('.settings-row')].find((r) => r.firstChild?.textContent === arguments[0]);
     return row?.querySelector('.settings-value')?.textContent ?? null;`,
    [label],
  );

test('an update found by Check for updates is offered; a wrongly signed one is refused and the view comes back', async () => {
  launcher = await startLauncher();
  await until('the views after the start-up check', views);
  await openSettings();
  await until('the settings view', async () => (await views()) === 'settings');
  assert.equal((await settingsValue('Last checked')) !== 'never', true, 'the start-up check counts as a check');
  assert.match(
    await until('the launcher version', async () => {
      const shown = await settingsValue('Launcher version');
      return shown !== '...' && shown;
    }),
    /^\d+\.\d+\.\d+/,
  );
  assert.deepEqual(await updateRow(), { text: 'Zandori is up to date.', button: 'Check for updates', disabled: false });

  publishWronglySignedRelease(packages);
  await click('Check for updates');
  const offered = await until('the offered update', async () => {
    const row = await updateRow();
    return row?.button === 'Download & install' ? row : null;
  });
  assert.equal(offered.text, `Version ${newer} is ready to install.`);
  assert.equal(await pill(), true);
  await launcher.saveScreenshot('self-update-settings-offered.png');

  // Installing restarts the launcher, and with it the relay: a registered game is named first.
  const registered = await fetch(`${relay}/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ slug: 'crowd-quiz', port: 9 }),
  });
  assert.equal(await registered.text(), 'ok');
  await click('Download & install');
  assert.deepEqual(await until('the question before installing', updateGuard), {
    title: 'Install the update now?',
    games: ['crowd-quiz'],
    buttons: ['Cancel', 'Install anyway'],
  });
  await click('Cancel');
  await until('the question to go', async () => (await updateGuard()) === null);
  assert.deepEqual(await updateRow(), {
    text: `Version ${newer} is ready to install.`,
    button: 'Download & install',
    disabled: false,
  });
  assert.equal((await fetch(`${relay}/games`)).status, 200, 'Cancel leaves the launcher running');

  await click('Download & install');
  await until('the question again', updateGuard);
  await click('Install anyway');
  // The signature check fails after the download: the settings view returns with its button.
  const back = await until('the settings view after the refused install', async () =>
    (await views()) === 'settings' ? updateRow() : null,
  );
  assert.deepEqual(back, {
    text: `Version ${newer} is ready to install.`,
    button: 'Download & install',
    disabled: false,
  });
  await launcher.stop();
  launcher = null;
});

test('a wrongly signed update at start is refused and the launcher stays usable without the pill', async () => {
  launcher = await startLauncher();
  await until('the views after the refused start-up update', views);
  assert.equal(await pill(), false);
  await openSettings();
  assert.deepEqual(await until('the settings view', updateRow), {
    text: 'Zandori is up to date.',
    button: 'Check for updates',
    disabled: false,
  });
  await launcher.saveScreenshot('self-update-refused-at-start.png');
});
