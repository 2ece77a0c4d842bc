// The whole self-update in the real window: an installed launcher at 0.1.0
// starts, the local host offers a signed 0.2.0, the boot gate shows the
// download, the launcher hands off to the setup program and exits, and the
// new version starts with the same arguments.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';

const site = 'http://127.0.0.1:3211';
const home = mkdtempSync(join(tmpdir(), 'zandori-handoff-'));
const report = join(home, 'report.txt');
const built =
  process.env.ZANDORI_LAUNCHER ?? join(dirname(new URL(import.meta.url).pathname), '../../build/src/zandori');
// A development build signs with the key its build folder made for it.
const devKey = join(dirname(dirname(built)), 'update-dev-key/zandori-dev.key');

// The setup programs install here, and the launcher started below is the installed one.
process.env.ZANDORI_INSTALL_ROOT = join(home, 'root');
process.env.ZANDORI_BIN_DIR = join(home, 'bin');
process.env.ZANDORI_APPLICATIONS_DIR = join(home, 'applications');
process.env.ZANDORI_E2E_REPORT = report;
process.env.ZANDORI_LAUNCHER = join(home, 'bin/zandori');
const { artifactsDir, removeTree, repoRoot, startLauncher, until } = await import('./webdriver.mjs');
const { startBackendHost } = await import('./backend_host.mjs');

let host;
let launcher;

after(async () => {
  await launcher?.stop();
  host?.stop();
  removeTree(home);
});

function makeSetup(version, executable, output, ...extra) {
  execFileSync('/bin/sh', [
    join(repoRoot, 'packaging/linux/make-linux-setup.sh'),
    version,
    executable,
    output,
    ...extra,
  ]);
  return output;
}

test('the launcher at 0.1.0 installs a signed 0.2.0 from the boot gate, hands off, and 0.2.0 starts', async () => {
  execFileSync(makeSetup('0.1.0', built, join(home, 'setup-a')), ['/S']);

  // Version 0.2.0 only records that it ran and with which arguments; the
  // padding keeps the download on screen long enough to be seen.
  const b = join(home, 'b/zandori');
  mkdirSync(dirname(b));
  writeFileSync(
    b,
    '#!/bin/sh\n{ echo "version 0.2.0"; for a in "$@"; do echo "arg $a"; done; } > "$ZANDORI_E2E_REPORT"\n',
  );
  const padding = join(home, 'b/padding.bin');
  writeFileSync(padding, randomBytes(32 * 1024 * 1024));
  const packages = join(home, 'packages');
  mkdirSync(packages);
  makeSetup('0.2.0', b, join(packages, 'zandori-setup-0.2.0'), padding);

  host = await startBackendHost({ packages });
  execFileSync('/bin/sh', [
    join(repoRoot, 'scripts/release/sign-release.sh'),
    '--key',
    devKey,
    '--version',
    '0.2.0',
    '--out',
    join(home, 'manifest.json'),
    '--publish',
    site,
    '--package',
    join(packages, 'zandori-setup-0.2.0'),
    '--url',
    `${site}/packages/zandori-setup-0.2.0`,
    '--platform',
    'linux-x86_64-setup',
  ]);

  const started = Date.now();
  launcher = await startLauncher();
  const line = await until('the downloading screen', () =>
    launcher.run(`return document.querySelector('.boot-line')?.textContent === 'Downloading update...' || null;`),
  );
  assert.equal(line, true);
  // The launcher may already have handed off and gone; the screenshot is then skipped.
  await launcher
    .run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));')
    .then(async () => {
      mkdirSync(artifactsDir, { recursive: true });
      writeFileSync(
        join(artifactsDir, 'self-update-downloading.png'),
        Buffer.from(await launcher.screenshot(), 'base64'),
      );
    })
    .catch(() => {});

  const ran = await until('version 0.2.0 to start', async () => existsSync(report) && readFileSync(report, 'utf8'));
  const seconds = (Date.now() - started) / 1000;
  console.log(`start of 0.1.0 to 0.2.0 running: ${seconds.toFixed(1)} s`);
  assert.match(ran, /^version 0\.2\.0\n/);
  assert.match(ran, /^arg --automation$/m, 'the new version gets the same arguments');
  assert.equal(readFileSync(join(home, 'root/current/VERSION'), 'utf8'), '0.2.0\n');
});
