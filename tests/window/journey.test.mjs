// A new streamer's first day, in the real window of a launcher installed from
// the tarball the build made, against the local backend host and the relay:
// first start, a new account, Goo Arena installed and played, a webhook
// reaching the game, the close guard, a second start that remembers it all,
// and finally a launcher update installed at start.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.ZANDORI_BUILD_DIR ?? join(root, 'build');
const site = 'http://127.0.0.1:3211';
const relay = 'http://127.0.0.1:9870';
const email = 'sam@example.com';

// The launcher under test is the one the tarball's setup program installs here.
const home = mkdtempSync(join(tmpdir(), 'zandori-journey-'));
process.env.ZANDORI_INSTALL_ROOT = join(home, 'root');
process.env.ZANDORI_BIN_DIR = join(home, 'bin');
process.env.ZANDORI_APPLICATIONS_DIR = join(home, 'applications');
process.env.ZANDORI_LAUNCHER = join(home, 'bin/zandori');
const { processesUnder, removeTree, startLauncher, until } = await import('./webdriver.mjs');
const { startBackendHost } = await import('./backend_host.mjs');
const { clickButton, fillField, loginDialog } = await import('./login_dialog.mjs');
const { closeGuardDialog, pressDialogButton, pressSoon } = await import('./close_guard.mjs');

const dataHome = join(home, 'data');
const appData = join(dataHome, 'com.zandori.launcher');
const zip = readFileSync(join(build, 'samples/packages/goo-arena-0.9.0.zip'));

let host;
let launcher;
let packageServer;
let installedRecord;

// Serves the packages by path: the game's zip in small timed pieces, so the
// download lasts long enough for its progress to be seen; the rest at once.
const served = new Map([['/goo-arena-0.9.0.zip', { bytes: zip, slow: true }]]);
function startPackageServer() {
  const server = createServer((request, response) => {
    const file = served.get(request.url);
    if (!file) return response.writeHead(404).end();
    response.writeHead(200, { 'content-length': file.bytes.length });
    if (!file.slow) return response.end(file.bytes);
    let at = 0;
    const timer = setInterval(() => {
      response.write(file.bytes.subarray(at, at + 16 * 1024));
      at += 16 * 1024;
      if (at >= file.bytes.length) {
        clearInterval(timer);
        response.end();
      }
    }, 60);
    request.on('close', () => clearInterval(timer));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}
const packageUrl = (path) => `http://127.0.0.1:${packageServer.address().port}${path}`;

function installFromTarball() {
  const tarball = readdirSync(join(build, 'packages')).find((name) => /^zandori-.+-linux-x86_64\.tar\.gz$/.test(name));
  assert.ok(tarball, 'the build made the tarball');
  execFileSync('tar', ['-xzf', join(build, 'packages', tarball), '-C', home]);
  const folder = tarball.replace(/-linux-x86_64\.tar\.gz$/, '');
  execFileSync(join(home, folder, 'zandori-setup'), ['/S']);
}

const killAll = (folder) => processesUnder(folder).forEach((pid) => process.kill(pid, 'SIGKILL'));
const gamePids = () => processesUnder(join(appData, 'tools/'));

before(async () => {
  installFromTarball();
  mkdirSync(dataHome);
  host = await startBackendHost();
  packageServer = await startPackageServer();
  await host.admin('POST', '/tool-releases', {
    productSlug: 'goo-arena',
    version: '0.9.0',
    releaseNotes: 'Sample build shipped as a zip with its program in bin/.',
    url: packageUrl('/goo-arena-0.9.0.zip'),
    sha256: createHash('sha256').update(zip).digest('hex'),
    entrypoint: 'bin/goo-arena',
    archiveType: 'zip',
  });
});

after(async () => {
  await launcher?.stop();
  killAll(join(appData, 'tools/'));
  killAll(join(home, 'root/'));
  host?.stop();
  packageServer?.close();
  removeTree(home);
});

const run = (body, args) => launcher.run(body, args);
const accountPill = () => run(`return document.querySelector('.account-pill')?.textContent ?? null;`);
const runningGames = () => run(`return await window.__zandori.invoke('running_games', {});`);
const launcherLog = () => readFileSync(join(appData, 'logs/launcher.log'), 'utf8');
const relayAnswers = () =>
  fetch(`${relay}/games`).then(
    () => true,
    () => false,
  );

const programPage = () =>
  run(`return {
    label: document.querySelector('.action-button')?.textContent ?? null,
    enabled: document.querySelector('.action-button')?.disabled === false,
    status: document.querySelector('.status-line')?.textContent ?? null,
    strip: document.querySelector('.progress-strip')?.textContent ?? null,
    version: document.querySelector('.panel-version')?.textContent ?? null,
  };`);

async function openGooArena() {
  await until('Goo Arena in the rail', () =>
    run(`return document.querySelector('.rail-program[aria-label="Goo Arena"]') !== null;`),
  );
  await run(`document.querySelector('.rail-program[aria-label="Goo Arena"]').click();`);
  await until('the Goo Arena page', async () => (await programPage()).version === 'v0.9.0');
}

test('first start: the boot gate finds no update and lets the launcher in', async () => {
  launcher = await startLauncher({ dataHome });
  await until('the first view', () => run(`return document.querySelector('main')?.dataset.view ?? null;`));
  assert.match(launcherLog(), /update endpoint returned 204 No Content/);
  assert.equal(await run(`return document.querySelector('.boot-gate');`), null);
});

test('a new account is created, confirmed through the mailed link, and logged in', async () => {
  await until('the signed-out title bar', async () => (await accountPill()) === 'Sign in');
  await clickButton(launcher, 'Sign in');
  await until('the log-in dialog', () => loginDialog(launcher));
  await clickButton(launcher, 'Create an account');
  await fillField(launcher, 'Display name', 'Sam');
  await fillField(launcher, 'Email', email);
  await fillField(launcher, 'Password', 'first day on stream');
  await clickButton(launcher, 'Create account');
  await until('the confirm-e-mail screen', async () => (await loginDialog(launcher))?.title === 'Confirm your email');

  const outbox = join(host.data, 'outbox.jsonl');
  const mail = await until(
    'the confirmation mail',
    async () =>
      existsSync(outbox) &&
      readFileSync(outbox, 'utf8')
        .trim()
        .split('\n')
        .map((line) => JSON.parse(line))
        .find((m) => m.to.includes(email)),
  );
  const confirmed = await fetch(mail.url, { redirect: 'manual' });
  assert.ok(confirmed.status < 400, `the confirmation link answered ${confirmed.status}`);

  await clickButton(launcher, 'Back to log in');
  await fillField(launcher, 'Password', 'first day on stream');
  await clickButton(launcher, 'Log in');
  await until('the dialog to close by itself', async () => (await loginDialog(launcher)) === null);
  assert.equal(await accountPill(), 'SSam');
});

test('Goo Arena installs with visible progress, starts, registers, and a webhook reaches it', async () => {
  await openGooArena();
  assert.deepEqual(await programPage(), {
    label: 'Install',
    enabled: true,
    status: 'Version 0.9.0',
    strip: null,
    version: 'v0.9.0',
  });
  // One click: a lost press would leave the label at Install.
  await run(`document.querySelector('.action-button').click();`);
  await until('the install to start', async () => (await programPage()).label === 'Installing...');
  const progress = await until('the download mid-way', async () => {
    const { strip } = await programPage();
    return strip?.startsWith('Downloading') && /\d+%$/.test(strip) && !strip.endsWith(' 0%') ? strip : null;
  });
  assert.match(progress, /^Downloading[\d.]+ KB \/ [\d.]+ KB( · [\d.]+ KB\/s)? · \d+%$/);
  await launcher.saveScreenshot('journey-install-progress.png');

  await until('Play after the install', async () => (await programPage()).label === 'Play', 30000);
  await until('the game registered with the relay', async () => (await runningGames()).includes('goo-arena'), 30000);
  installedRecord = JSON.parse(readFileSync(join(appData, 'installed-tools.json'), 'utf8'))['goo-arena'];
  assert.deepEqual(installedRecord, { version: '0.9.0', entrypoint: 'bin/goo-arena', archive_type: 'zip' });

  // The relay answers 200 only when the game itself took the webhook.
  const delivered = await fetch(`${relay}/webhook/goo-arena/gift`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ viewer: 'mira', gift: 'rose' }),
  });
  assert.equal(delivered.status, 200);
});

test('the close guard asks while the game runs, and "Minimize instead" keeps the launcher', async () => {
  assert.ok(await pressSoon(launcher, 'button[aria-label="Close"]'));
  const asked = await until('the close guard', () => closeGuardDialog(launcher));
  assert.deepEqual(asked.games, ['goo-arena']);
  await launcher.saveScreenshot('journey-close-guard.png');
  assert.ok(await pressDialogButton(launcher, 'Minimize instead'));
  await until('the dialog to go', async () => (await closeGuardDialog(launcher)) === null);
  assert.equal(await run('return document.title;'), 'Zandori');
});

test('the game exits and unregisters, then the launcher closes without asking', async () => {
  // The streamer quits the game: the sample game unregisters on SIGTERM as it
  // does when its window is closed.
  for (const pid of gamePids()) process.kill(pid, 'SIGTERM');
  await until('the game to leave the relay', async () => !(await runningGames()).includes('goo-arena'));
  await until('the game process to end', async () => gamePids().length === 0);

  assert.ok(await pressSoon(launcher, 'button[aria-label="Close"]'));
  // With no game running the close is not held for a dialog: the launcher,
  // and the relay inside it, end.
  await until('the launcher to end', async () => !(await relayAnswers()));
  await until('the launcher process to end', async () => processesUnder(join(home, 'root/')).length === 0);
  await launcher.stop();
  launcher = null;
});

test('a second start remembers the account and the install: Goo Arena shows Play', async () => {
  launcher = await startLauncher({ dataHome });
  await openGooArena();
  await until('the signed-in title bar', async () => (await accountPill()) === 'SSam');
  await until('Play', async () => (await programPage()).label === 'Play');
  assert.deepEqual(
    JSON.parse(readFileSync(join(appData, 'installed-tools.json'), 'utf8'))['goo-arena'],
    installedRecord,
  );
  await launcher.saveScreenshot('journey-second-start.png');
  await launcher.stop();
  launcher = null;
  await until('the launcher process to end', async () => processesUnder(join(home, 'root/')).length === 0);
});

test('a launcher update offered by the host is installed at start and the new version runs', async () => {
  const next = readFileSync(join(build, 'tests/zandori-next.version'), 'utf8').trim();
  const stripped = join(home, 'zandori-next');
  execFileSync('strip', ['-o', stripped, join(build, 'tests/zandori-next')]);
  const setup = join(home, `zandori-setup-${next}`);
  execFileSync('sh', [join(root, 'packaging/linux/make-linux-setup.sh'), next, stripped, setup]);
  // A development build signs with the key its build folder made for it.
  execFileSync('sh', [
    join(root, 'scripts/release/sign-release.sh'),
    '--key',
    join(build, 'update-dev-key/zandori-dev.key'),
    '--version',
    next,
    '--out',
    join(home, 'manifest.json'),
    '--publish',
    site,
    '--package',
    setup,
    '--url',
    packageUrl(`/zandori-setup-${next}`),
    '--platform',
    'linux-x86_64-setup',
  ]);
  served.set(`/zandori-setup-${next}`, { bytes: readFileSync(setup), slow: false });

  launcher = await startLauncher({ dataHome });
  await until(
    'the new version installed',
    async () => readFileSync(join(home, 'root/current/VERSION'), 'utf8').trim() === next,
    90000,
  );
  await until('the new version running', async () => launcherLog().includes(`Zandori ${next} starting`), 60000);
  await until('the relay of the new version', relayAnswers);
  const running = processesUnder(join(home, 'root/'));
  assert.ok(running.length > 0, 'the new launcher runs from its install folder');
});
