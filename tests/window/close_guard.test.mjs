// The interface in the real window: it starts on the first program page after
// the boot gate, and its close guard asks before ending the launcher while a
// game is registered with the relay.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { closeGuardDialog, pressDialogButton, pressSoon, requestWindowClose } from './close_guard.mjs';
import { clickButton, loginDialog } from './login_dialog.mjs';
import { startLauncher, until } from './webdriver.mjs';

const relay = 'http://127.0.0.1:9870';
const game = 'crowd-quiz';

let launcher;

before(async () => {
  launcher = await startLauncher();
});

after(async () => {
  await launcher?.stop();
});

// Registrations expire after 30 s; renewing before each close keeps the game listed.
async function registerGame() {
  const response = await fetch(`${relay}/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ slug: game, port: 9 }),
  });
  assert.equal(await response.text(), 'ok');
}

const dialog = () => closeGuardDialog(launcher);
const press = (selector) => pressSoon(launcher, selector);
const pressButton = (label) => pressDialogButton(launcher, label);

test('the first view after the boot gate is the program page of keyjam', async () => {
  const view = await until('the first view', () =>
    launcher.run(`
      const main = document.querySelector('main');
      return main && { view: main.dataset.view, slug: main.dataset.slug };`),
  );
  assert.deepEqual(view, { view: 'detail', slug: 'keyjam' });
  const frame = await launcher.run(`
    const style = getComputedStyle(document.body);
    return {
      title: document.title,
      lang: document.documentElement.lang,
      titlebar: document.querySelector('header').getBoundingClientRect().height,
      rail: document.querySelector('nav').getBoundingClientRect().height,
      fonts: ['Unbounded Variable', 'Manrope Variable', 'JetBrains Mono Variable']
        .filter((face) => document.fonts.check('14px "' + face + '"')),
      selectable: style.webkitUserSelect ?? style.userSelect,
    };`);
  assert.deepEqual(frame, {
    title: 'Zandori',
    lang: 'en',
    titlebar: 40,
    rail: 66,
    fonts: ['Unbounded Variable', 'Manrope Variable', 'JetBrains Mono Variable'],
    selectable: 'none',
  });
  await launcher.saveScreenshot('shell-first-view.png');
});

test('Close asks while a game runs; Minimize instead and Cancel keep the launcher', async () => {
  for (const choice of ['Minimize instead', 'Cancel']) {
    await registerGame();
    assert.ok(await press('button[aria-label="Close"]'));
    const shown = await until('the close guard', dialog);
    assert.deepEqual(shown, {
      title: 'Close the launcher?',
      body:
        '1 game is still running. The launcher routes their webhooks - ' +
        'closing it means viewer interactions stop reaching the game.',
      games: [game],
      buttons: ['Cancel', 'Minimize instead', 'Close anyway'],
    });
    if (choice === 'Minimize instead') await launcher.saveScreenshot('shell-close-guard.png');
    assert.ok(await pressButton(choice));
    await until(`the dialog to go after ${choice}`, async () => (await dialog()) === null);
    assert.equal(await launcher.run('return document.title;'), 'Zandori', `${choice} keeps the window`);
  }
});

test('over the login dialog the guard is on top, keeps focus, and Escape cancels it alone', async () => {
  await registerGame();
  await clickButton(launcher, 'Sign in');
  await until('the login dialog', () => loginDialog(launcher));
  await requestWindowClose(launcher);
  await until('the close guard', dialog);

  const guardState = () =>
    launcher.run(`
      const guard = document.querySelector('[role="dialog"].close-guard');
      const box = guard.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { onTop: guard.contains(hit), focused: guard.contains(document.activeElement) ? document.activeElement.textContent : null };`);
  // The dialogs' layers hand pointer events to the newest one on the render
  // after it mounts: until then a hit test may still land on the login dialog.
  await until('the guard on top', async () => (await guardState()).onTop);
  assert.deepEqual(await guardState(), { onTop: true, focused: 'Cancel' });
  await launcher.saveScreenshot('close-guard-over-login.png');

  // Tab goes round the guard's three buttons and never into the login dialog.
  const tab = '\uE004';
  await launcher.pressKeys(tab, tab, tab, tab);
  assert.deepEqual(await guardState(), { onTop: true, focused: 'Minimize instead' });

  await launcher.pressKeys('\uE00C');
  await until('the guard to go', async () => (await dialog()) === null);
  assert.ok(await loginDialog(launcher), 'the login dialog stays');
  // The login dialog is the top layer again once the page has drawn without the guard.
  await launcher.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
  await launcher.pressKeys('\uE00C');
  await until('the login dialog to go', async () => (await loginDialog(launcher)) === null);
});

test('Close anyway ends the launcher', async () => {
  await registerGame();
  assert.ok(await press('button[aria-label="Close"]'));
  await until('the close guard', dialog);
  assert.ok(await pressButton('Close anyway'));
  // The relay lives in the launcher's process: once it stops answering, the process is gone.
  await until('the launcher to end', () =>
    fetch(`${relay}/games`).then(
      () => false,
      () => true,
    ),
  );
});
