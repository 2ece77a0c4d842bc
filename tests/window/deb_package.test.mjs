// The .deb the build made, unpacked into a temporary prefix: its launcher
// starts from there, shows the interface it carries, and knows its version.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';

const build = process.env.ZANDORI_BUILD_DIR ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '../..'), 'build');
const deb = readdirSync(join(build, 'packages')).find((name) => /^zandori_.+_amd64\.deb$/.test(name));
const prefix = mkdtempSync(join(tmpdir(), 'zandori-deb-'));
execFileSync('dpkg-deb', ['-x', join(build, 'packages', deb), prefix]);
process.env.ZANDORI_LAUNCHER = join(prefix, 'usr/bin/zandori');
const { removeTree, startLauncher, until } = await import('./webdriver.mjs');

let launcher;

after(async () => {
  await launcher?.stop();
  removeTree(prefix);
});

test('the launcher unpacked from the .deb starts and shows its interface', async () => {
  const version = execFileSync('dpkg-deb', ['-f', join(build, 'packages', deb), 'Version'])
    .toString()
    .trim();
  const desktop = readFileSync(join(prefix, 'usr/share/applications/zandori.desktop'), 'utf8');
  assert.match(desktop, /^Exec=zandori %u$/m);
  assert.match(desktop, /^MimeType=x-scheme-handler\/zandori;$/m);
  assert.match(desktop, /^Icon=zandori$/m);
  readFileSync(join(prefix, 'usr/share/icons/hicolor/scalable/apps/zandori.svg'));

  launcher = await startLauncher();
  await until('the first view', () => launcher.run(`return document.querySelector('main')?.dataset.view ?? null;`));
  assert.equal(await launcher.run(`return await window.__zandori.invoke('app.version', {});`), version);
});
