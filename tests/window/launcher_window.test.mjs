import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { artifactsDir, startLauncher, writeFile } from './webdriver.mjs';

let launcher;

before(async () => {
  launcher = await startLauncher({
    prepare(dataHome) {
      const app = join(dataHome, 'com.zandori.launcher');
      writeFile(join(app, 'installed-tools.json'), JSON.stringify({ keyjam: { version: '1.2.3' } }));
      writeFile(join(app, 'tools/keyjam/keyjam.exe'), '#!/bin/sh\n');
      chmodSync(join(app, 'tools/keyjam/keyjam.exe'), 0o755);
    },
  });
});

after(async () => {
  await launcher?.stop();
});

const invoke = (name, args) =>
  launcher.run(
    `const [name, args] = arguments;
     try { return { value: await window.__zandori.invoke(name, args) }; }
     catch (error) { return { error }; }`,
    [name, args],
  );

test('the page calls native commands and gets their answers', async () => {
  const rows = [
    { name: 'recorded version', call: ['tool_installed_version', { slug: 'keyjam' }], expected: { value: '1.2.3' } },
    { name: 'not installed', call: ['tool_installed_version', { slug: 'crowd-quiz' }], expected: { value: null } },
    {
      name: 'argument error',
      call: ['tool_installed_version', {}],
      expected: {
        error:
          'invalid args `slug` for command `tool_installed_version`: command tool_installed_version missing required key slug',
      },
    },
    { name: 'unknown command', call: ['format_disk', {}], expected: { error: 'command format_disk not found' } },
    { name: 'no game registered', call: ['running_games', { any: 1 }], expected: { value: [] } },
  ];
  for (const row of rows) {
    assert.deepEqual(await invoke(...row.call), row.expected, row.name);
  }
  assert.match((await invoke('app.version', {})).value, /^\d+\.\d+\.\d+$/);
});

test("running_games lists a game registered with the launcher's relay", async () => {
  const slug = `window-test-${process.pid}`;
  const relay = (path, body) => fetch(`http://127.0.0.1:9870${path}`, { method: 'POST', body: JSON.stringify(body) });
  assert.equal((await relay('/register', { slug, port: 1 })).status, 200);
  assert.ok((await invoke('running_games', {})).value.includes(slug));
  await relay('/unregister', { slug });
  assert.ok(!(await invoke('running_games', {})).value.includes(slug));
});

test('the page has a real, secure origin', async () => {
  const page = await launcher.run(
    'return { origin: location.origin, secure: window.isSecureContext, title: document.title };',
  );
  assert.deepEqual(page, { origin: 'zandori://localhost', secure: true, title: 'Zandori' });
});

test('the window is a centred 1180 x 760 frame', async () => {
  const rect = await launcher.windowRect();
  assert.equal(rect.width, 1180);
  assert.equal(rect.height, 760);
  const screen = await launcher.run('return { w: screen.width, h: screen.height };');
  assert.equal(rect.x, Math.round((screen.w - 1180) / 2));
  assert.equal(rect.y, Math.round((screen.h - 760) / 2));

  const png = Buffer.from(await launcher.screenshot(), 'base64');
  mkdirSync(artifactsDir, { recursive: true });
  writeFileSync(join(artifactsDir, 'launcher-window.png'), png);
  assert.equal(png.readUInt32BE(16), 1180);
  assert.equal(png.readUInt32BE(20), 760);
});
