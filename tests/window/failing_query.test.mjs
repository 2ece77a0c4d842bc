// A status notice that no longer fits the function's validator (a row written
// before a deploy changed it) makes the banner's subscription fail: the window
// still shows the program page and the rail, without the banner.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { startLauncher, until } from './webdriver.mjs';

let host;
let launcher;

before(async () => {
  host = await startBackendHost();
  await host.admin('PUT', '/status-banner', { severity: 'warning', message: 'Maintenance tonight' });
  launcher = await startLauncher();
});

after(async () => {
  await launcher?.stop();
  await host?.stop();
});

const page = () =>
  launcher.run(`
    const main = document.querySelector('main[data-view="detail"]');
    return {
      title: main?.querySelector('h1')?.textContent ?? null,
      rail: document.querySelectorAll('nav .rail-program').length,
      banner: document.querySelector('.status-banner .status-banner-message')?.textContent ?? null,
      failures: window.__failures ?? [],
    };`);

test('a failing status-notice subscription hides the banner and leaves the program page and the rail', async () => {
  await until('the banner', async () => (await page()).banner === 'Maintenance tonight');
  await launcher.run(`
    window.__failures = [];
    const write = console.error.bind(console);
    console.error = (...parts) => { window.__failures.push(parts.join(' ')); write(...parts); };
    window.addEventListener('error', (event) => window.__failures.push(event.message));`);

  // The backend goes away and comes back with the old row under the new validator.
  const data = host.data;
  await host.stop();
  const file = join(data, 'db.json');
  const saved = JSON.parse(readFileSync(file, 'utf8'));
  const rows = Object.values(saved).flatMap((component) => component.tables.statusBanner ?? []);
  assert.equal(rows.length, 1);
  rows[0].severity = 3;
  writeFileSync(file, JSON.stringify(saved));
  host = await startBackendHost({ data });

  const after = await until('the subscription to fail', async () => {
    const now = await page();
    return now.failures.some((line) => line.includes('statusBanner:getStatusBanner')) && now;
  });
  assert.deepEqual({ ...after, failures: undefined }, { title: 'Keyjam', rail: 6, banner: null, failures: undefined });
  await launcher.saveScreenshot('failing-banner-query.png');
});
