// Accounts in the real window against the local backend host: create an
// account, be refused before confirming, confirm through the mailed link, log
// in (the backend acts for the user), and log out.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { clickButton, fillField, loginDialog } from './login_dialog.mjs';
import { startLauncher, until } from './webdriver.mjs';

// The interface is built against the host's default addresses.
const site = 'http://127.0.0.1:3211';
const email = `mira.${Date.now()}@example.com`;
const password = 'correct horse battery';

let host;
let launcher;

before(async () => {
  host = await startBackendHost();
  launcher = await startLauncher();
});

after(async () => {
  await launcher?.stop();
  host?.stop();
});

const run = (body, args) => launcher.run(body, args);

const click = (text, scope) => clickButton(launcher, text, scope);
const fill = (label, value) => fillField(launcher, label, value);
const dialog = () => loginDialog(launcher);

const accountPill = () => run(`return document.querySelector('.account-pill')?.textContent ?? null;`);

const outbox = () => {
  const path = join(host.data, 'outbox.jsonl');
  if (!existsSync(path)) return [];
  return readFileSync(path, 'utf8')
    .trim()
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
};

test('create an account, confirm it, log in and log out in the launcher window', async () => {
  await until('the signed-out title bar', async () => (await accountPill()) === 'Sign in');
  // Counts the auth requests the page makes, to show a refused form sends none.
  await run(`
    window.__authPosts = 0;
    const real = window.fetch;
    window.fetch = (input, init) => {
      if (String(input instanceof Request ? input.url : input).includes('/api/auth/sign-')) window.__authPosts++;
      return real(input, init);
    };`);

  await click('Sign in');
  assert.equal((await until('the dialog', dialog)).title, 'Log in to Zandori');
  await click('Create an account');
  assert.equal((await dialog()).title, 'Create your account');

  // A 7-character password never reaches the service, in either mode.
  await fill('Display name', 'Mira');
  await fill('Email', email);
  await fill('Password', 'seven77');
  for (const [submit, switchTo] of [
    ['Create account', 'Log in'],
    ['Log in', 'Create an account'],
  ]) {
    await click(submit);
    await new Promise((r) => setTimeout(r, 500));
    const shown = await dialog();
    assert.notEqual(shown.passwordProblem, '', `${submit}: the password field is reported`);
    assert.equal(shown.error, null);
    await click(switchTo);
  }
  assert.equal(await run('return window.__authPosts;'), 0);
  assert.deepEqual(outbox(), []);

  await fill('Password', password);
  await click('Create account');
  const confirm = await until('the confirm-e-mail screen', async () => {
    const shown = await dialog();
    return shown?.title === 'Confirm your email' ? shown : null;
  });
  assert.match(confirm.text, new RegExp(`We sent a confirmation link to ${email.replace(/\./g, '\\.')}\\.`));
  await launcher.saveScreenshot('accounts-confirm-email.png');

  // Before confirming, log-in is refused with the confirm-your-email text.
  await click('Back to log in');
  const back = await dialog();
  assert.equal(back.title, 'Log in to Zandori');
  assert.equal(await run(`return document.querySelector('.login-card input[name="email"]').value;`), email);
  await fill('Password', password);
  await click('Log in');
  const refused = await until('the not-confirmed error', async () => (await dialog())?.error);
  assert.equal(refused, 'Please confirm your email first - check your inbox for the link.');
  await launcher.saveScreenshot('accounts-login-not-confirmed.png');

  const mail = await until('the confirmation mail', async () => outbox().find((m) => m.to.includes(email)));
  const confirmed = await fetch(mail.url, { redirect: 'manual' });
  assert.ok(confirmed.status < 400, `confirmation link answered ${confirmed.status}`);

  // A dev tester sees the preview badges only while the backend knows who asks.
  const marked = await fetch(`${site}/admin/dev-testers`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email }),
  });
  assert.equal(marked.status, 200);

  await click('Log in');
  await until('the dialog to close by itself', async () => (await dialog()) === null);
  assert.equal(await accountPill(), 'MMira');
  assert.equal(await run(`return document.querySelector('.account-initial').textContent;`), 'M');

  await click('All');
  await until('dev preview badges', async () =>
    run(`return document.querySelectorAll('.tile-badge.is-dev').length > 0;`),
  );

  await run(`document.querySelector('.account-pill').click();`);
  const menu = await until('the account menu', async () =>
    run(`return document.querySelector('.account-menu')?.textContent ?? null;`),
  );
  assert.equal(menu, `Signed in as${email}SettingsLog out`);
  await launcher.saveScreenshot('accounts-signed-in-menu.png');

  await click('Log out', `document.querySelector('.account-menu')`);
  await until('the signed-out title bar', async () => (await accountPill()) === 'Sign in');
  await until('the preview badges to go', async () =>
    run(`return document.querySelectorAll('.tile-badge.is-dev').length === 0;`),
  );
  await launcher.saveScreenshot('accounts-signed-out.png');
});
