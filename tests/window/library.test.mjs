// The library page, the rail's program icons and the status banner in the
// real window, against the local backend host.
import assert from 'node:assert/strict';
import { chmodSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { startLauncher, writeFile, until } from './webdriver.mjs';

let host;
let launcher;

before(async () => {
  host = await startBackendHost();
  launcher = await startLauncher({
    prepare(dataHome) {
      const app = join(dataHome, 'com.zandori.launcher');
      writeFile(
        join(app, 'installed-tools.json'),
        JSON.stringify({
          keyjam: { version: '1.0.0' },
          'goo-arena': { version: '0.4.1', entrypoint: 'bin/goo-arena', archive_type: 'zip' },
          // Recorded, but its executable is gone: not installed.
          'crowd-quiz': { version: '2.0.0' },
        }),
      );
      for (const file of ['tools/keyjam/keyjam.exe', 'tools/goo-arena/bin/goo-arena']) {
        writeFile(join(app, file), '#!/bin/sh\n');
        chmodSync(join(app, file), 0o755);
      }
    },
  });
});

after(async () => {
  await launcher?.stop();
  host?.stop();
});

const rail = () =>
  launcher.run(`return [...document.querySelectorAll('.rail-program')].map((b) => ({
    name: b.getAttribute('aria-label'), installed: b.dataset.installed, available: b.dataset.available }));`);

const tiles = () =>
  launcher.run(`return [...document.querySelectorAll('.library .tile')].map((t) => ({
    name: t.getAttribute('aria-label'),
    badge: t.querySelector('.tile-badge')?.textContent ?? null,
  }));`);

async function showLibrary() {
  await until('the rail', () => launcher.run(`return document.querySelectorAll('.rail-program').length > 0;`));
  await launcher.run(`document.querySelector('button[aria-label="All programs"]').click();`);
  await until('the library page', () => launcher.run(`return document.querySelector('.library') !== null;`));
}

test('the library lists every program with its art, and the rail puts installed programs first', async () => {
  await showLibrary();
  const order = await until('the installed set', async () => {
    const icons = await rail();
    return icons[0]?.installed === 'true' ? icons : null;
  });
  assert.deepEqual(
    order.map((icon) => [icon.name, icon.installed]),
    [
      ['Goo Arena', 'true'],
      ['Keyjam', 'true'],
      ['Crowd Quiz', 'false'],
      ['Gearshift', 'false'],
      ['Heartbar', 'false'],
      ['Sky Quarry', 'false'],
    ],
  );
  assert.deepEqual(await tiles(), [
    { name: 'Keyjam', badge: null },
    { name: 'Gearshift', badge: 'Coming soon' },
    { name: 'Heartbar', badge: 'Coming soon' },
    { name: 'Crowd Quiz', badge: null },
    { name: 'Sky Quarry', badge: 'Coming soon' },
    { name: 'Goo Arena', badge: null },
  ]);
  const art = await until('the art', () =>
    launcher.run(`const images = [...document.querySelectorAll('.rail-program img, .tile img')];
      return images.every((i) => i.complete) ? images.map((i) => [new URL(i.src).pathname, i.naturalWidth]) : null;`),
  );
  assert.equal(art.length, 12);
  for (const [path, width] of art) assert.ok(width > 0, `${path} did not load`);
  const page = await launcher.run(`const el = document.querySelector('.library');
    return { scrolls: el.scrollHeight > el.clientHeight, columns: getComputedStyle(document.querySelector('.library-grid')).gridTemplateColumns.split(' ').length };`);
  assert.deepEqual(page, { scrolls: false, columns: 4 });
  await launcher.saveScreenshot('library.png');
});

test('starring Goo Arena alone leaves only it in the rail', async () => {
  await showLibrary();
  const star = (name) => launcher.run(`document.querySelector('.tile[aria-label="${name}"] .tile-star').click();`);
  await star('Goo Arena');
  await until('a one-icon rail', async () => (await rail()).length === 1);
  assert.equal((await rail())[0].name, 'Goo Arena');
  assert.equal(await launcher.run(`return localStorage.getItem('zandori.favorites');`), '["goo-arena"]');
  await star('Goo Arena');
  await until('the full rail', async () => (await rail()).length === 6);
});

test('a published notice shows at once, stays dismissed until a new version, and a critical one cannot be dismissed', async () => {
  const banner = () =>
    launcher.run(`const el = document.querySelector('[role="status"].status-banner');
      return el && { text: el.textContent, dismissible: el.querySelector('button[aria-label="Dismiss"]') !== null };`);
  const message = 'Relay maintenance tonight at 22:00 UTC';

  await host.admin('PUT', '/status-banner', { severity: 'warning', message });
  await until('the warning', async () => (await banner())?.text.includes(message));
  assert.equal((await banner()).dismissible, true);
  await launcher.saveScreenshot('banner.png');

  await launcher.run(`document.querySelector('button[aria-label="Dismiss"]').click();`);
  await until('the warning to go', async () => (await banner()) === null);
  const dismissed = await launcher.run(`return localStorage.getItem('zandori.statusBanner.dismissedVersion');`);
  assert.match(dismissed, /^\d+$/);

  await host.admin('PUT', '/status-banner', { severity: 'warning', message: `${message} (moved)` });
  await until('the new version', async () => (await banner())?.text.includes('(moved)'));

  await host.admin('PUT', '/status-banner', { severity: 'critical', message: 'Sign-in is unavailable' });
  await until('the critical notice', async () => (await banner())?.text.includes('Sign-in is unavailable'));
  assert.equal((await banner()).dismissible, false);
  await launcher.saveScreenshot('banner-critical.png');

  await host.admin('DELETE', '/status-banner');
  await until('the notice to be withdrawn', async () => (await banner()) === null);
});

test('a dev tester sees the dev-unlocked programs as dev previews', async () => {
  const email = 'dev-tester@example.com';
  const cookie = await host.confirmedAccount(email, 'window-test-pass');
  await host.admin('POST', '/dev-testers', { email });
  await launcher.run(`localStorage.setItem('zandori.auth_cookie', arguments[0]);`, [JSON.stringify(cookie)]);
  await launcher.navigate('zandori://localhost/');
  await showLibrary();
  await until('dev preview badges', async () => (await tiles()).filter((t) => t.badge === 'Dev preview').length === 3);
  assert.deepEqual(
    (await tiles()).map((t) => [t.name, t.badge]),
    [
      ['Keyjam', null],
      ['Gearshift', 'Dev preview'],
      ['Heartbar', 'Dev preview'],
      ['Crowd Quiz', null],
      ['Sky Quarry', 'Dev preview'],
      ['Goo Arena', null],
    ],
  );
  const icons = await until('the rail to count them available', async () => {
    const list = await rail();
    return list.find((i) => i.name === 'Gearshift')?.available === 'true' ? list : null;
  });
  assert.deepEqual(
    icons.map((i) => i.name),
    ['Goo Arena', 'Keyjam', 'Crowd Quiz', 'Gearshift', 'Heartbar', 'Sky Quarry'],
  );
  await launcher.saveScreenshot('library-dev-tester.png');
});
