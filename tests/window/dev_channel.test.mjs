// The dev channel end to end in the real window against the local backend
// host: "Check for updates" signed out is not offered a dev-channel release;
// signed in as a dev tester (marked through the admin route) the check carries
// the backend's channel token and is offered it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { clickButton, fillField, loginDialog } from './login_dialog.mjs';
import { startLauncher, until } from './webdriver.mjs';

// The interface and the self-updater are built against the host's default addresses.
const site = 'http://127.0.0.1:3211';
const email = `tess.${Date.now()}@example.com`;
const password = 'preview every build';
const preview = '99.1.0-beta.1';

let host;
let launcher;

before(async () => {
  host = await startBackendHost();
  await host.confirmedAccount(email, password);
  await host.admin('POST', '/dev-testers', { email });
  // Offered only, never installed here, so the package need not exist.
  await host.admin('POST', '/launcher-releases', {
    channel: 'dev',
    manifest: {
      version: preview,
      notes: 'Preview build',
      platforms: { 'linux-x86_64-setup': { url: `${site}/packages/zandori-preview-setup`, signature: 'c2ln' } },
    },
  });
  launcher = await startLauncher();
});

after(async () => {
  await launcher?.stop();
  host?.stop();
});

const run = (body, args) => launcher.run(body, args);
const click = (text, scope) => clickButton(launcher, text, scope);
const views = () => run(`return document.querySelector('main')?.dataset.view ?? null;`);
const pill = () => run(`return document.querySelector('.update-pill') !== null;`);
const accountPill = () => run(`return document.querySelector('.account-pill')?.textContent ?? null;`);
const updateRow = () =>
  run(`
    const row = document.querySelector('.settings-update');
    if (!row) return null;
    const button = row.querySelector('button');
    return { text: row.querySelector('span').textContent, button: button.textContent, disabled: button.disabled };`);
const openSettings = () => run(`document.querySelector('button[aria-label="Settings"]').click();`);
const settingsValue = (label) =>
  run(
    `const row = [...document.querySelectorAll('.settings-row')].find((r) => r.firstChild?.textContent === arguments[0]);
     return row?.querySelector('.settings-value')?.textContent ?? null;`,
    [label],
  );
const rowSays = (text) =>
  until(`the update row to say "${text}"`, async () => {
    const row = await updateRow();
    return row?.text === text && !row.disabled ? row : null;
  });

test('a check signed out is not offered the dev-channel release; the same check by a dev tester is', async () => {
  await until('the views after the start-up check', views);
  assert.equal(await pill(), false, 'the signed-out start-up check found nothing');
  await until('the signed-out title bar', async () => (await accountPill()) === 'Sign in');

  // The settings view offers no second check once an update is offered, so
  // the signed-out check comes first. It is seen to have run by its time.
  await openSettings();
  const startUpCheck = await until('the settings view', () => settingsValue('Last checked'));
  await until('the clock to pass that second', async () =>
    run(`return new Date().toLocaleTimeString() !== arguments[0];`, [startUpCheck]),
  );
  await click('Check for updates');
  await until('the signed-out check to end', async () => (await settingsValue('Last checked')) !== startUpCheck);
  assert.deepEqual(await rowSays('Zandori is up to date.'), {
    text: 'Zandori is up to date.',
    button: 'Check for updates',
    disabled: false,
  });
  assert.equal(await pill(), false);

  await click('Sign in');
  await until('the log-in dialog', () => loginDialog(launcher));
  await fillField(launcher, 'Email', email);
  await fillField(launcher, 'Password', password);
  await click('Log in');
  await until('the dialog to close by itself', async () => (await loginDialog(launcher)) === null);
  await until('the signed-in title bar', async () => (await accountPill()) !== 'Sign in');

  await openSettings();
  await until('the dev channel in the settings view', async () => (await settingsValue('Update channel')) !== null);
  await click('Check for updates');
  const offered = await rowSays(`Version ${preview} is ready to install.`);
  assert.equal(offered.button, 'Download & install');
  assert.equal(await pill(), true);
  await launcher.saveScreenshot('dev-channel-offered.png');
});
