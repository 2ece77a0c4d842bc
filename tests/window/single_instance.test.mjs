// One launcher per user, with real launcher processes: a later start while the
// first one downloads hands its arguments over and ends with 0; the running
// one shows its window (from the tray too) and its install ends whole. A
// launcher that was killed leaves nothing in the way of the next. A
// zandori:// link opened through the desktop's handler reaches the running
// launcher, which starts the installed game.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, test } from 'node:test';

import { launcherWindowShown, startSessionBus, startStatusNotifierHost } from './tray.mjs';
import {
  exeOf,
  launcherBinary,
  processesUnder,
  removeTree,
  repoRoot,
  startLauncher,
  until,
  writeFile,
} from './webdriver.mjs';

const build = process.env.ZANDORI_BUILD_DIR ?? join(repoRoot, 'build');
const zip = readFileSync(join(build, 'samples/packages/goo-arena-0.9.0.zip'));

const cleanups = [];
after(async () => {
  while (cleanups.length > 0) await cleanups.pop()();
});

// Sends the first part of the package, then holds the rest until released:
// the download is under way for as long as the test needs.
async function heldPackageServer() {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const requests = [];
  const server = createServer(async (request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'content-type': 'application/zip', 'content-length': zip.length });
    response.write(zip.subarray(0, 64 * 1024));
    await released;
    response.end(zip.subarray(64 * 1024));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  cleanups.push(() => new Promise((done) => server.close(done)));
  return { url: `http://127.0.0.1:${server.address().port}/goo-arena-0.9.0.zip`, requests, release };
}

// A start of the launcher as the desktop makes it, on the first one's data folder.
function startAgain(env, args) {
  return new Promise((done) => {
    execFile(launcherBinary, args, { env: { ...process.env, ...env } }, (error, stdout, stderr) =>
      done({ code: error ? error.code : 0, stderr }),
    );
  });
}

test('a later start hands over to the running launcher, whose install ends whole; a killed one is taken over', async () => {
  const bus = await startSessionBus();
  cleanups.push(() => bus.stop());
  const tray = await startStatusNotifierHost(bus);
  cleanups.push(() => tray.stop());
  const configHome = mkdtempSync(join(tmpdir(), 'zandori-config-'));
  cleanups.push(() => removeTree(configHome));
  const env = { DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_CONFIG_HOME: configHome };

  // Started with the system, it waits in the tray.
  const first = await startLauncher({
    env,
    args: ['--started-by-system'],
    prepare: (dataHome) => writeFile(join(dataHome, 'com.zandori.launcher/behaviour.json'), '{"close_to_tray": true}'),
  });
  const dataHome = first.dataHome;
  const appData = join(dataHome, 'com.zandori.launcher');
  const log = () => readFileSync(join(appData, 'logs/launcher.log'), 'utf8');
  let taken;
  cleanups.push(async () => {
    await first.stop();
    if (taken) taken.kill('SIGKILL');
    processesUnder(join(appData, 'tools/')).forEach((pid) => process.kill(pid, 'SIGKILL'));
    removeTree(dataHome);
  });
  env.XDG_DATA_HOME = dataHome;
  await until('the first view', () => first.run("return document.querySelector('main') !== null;"));
  await tray.waitFor('registered');
  assert.equal(launcherWindowShown(), false);

  const packages = await heldPackageServer();
  await first.run(
    `window.installEnded = window.__zandori.invoke('install_tool', { slug: 'goo-arena', version: '0.9.0', url: arguments[0], archiveType: 'zip', entrypoint: 'bin/goo-arena' })
       .then(() => 'installed', (error) => 'failed: ' + error);
     return true;`,
    [packages.url],
  );
  await until('the download to start', async () => packages.requests.length === 1);

  // The system starting it again at sign-in changes nothing visible.
  const bySystem = await startAgain(env, ['--started-by-system']);
  assert.equal(bySystem.code, 0, bySystem.stderr);
  await until('the hand-over to be heard', async () => log().includes('started again by the system'));
  assert.equal(launcherWindowShown(), false);

  // The user starting it again gets the window, out of the tray.
  const byUser = await startAgain(env, []);
  assert.equal(byUser.code, 0, byUser.stderr);
  await until('the window shown', async () => launcherWindowShown());

  // Neither later start touched the download: it ends whole.
  packages.release();
  assert.equal(await first.run('return await window.installEnded;'), 'installed');
  assert.deepEqual(JSON.parse(readFileSync(join(appData, 'installed-tools.json'), 'utf8'))['goo-arena'], {
    version: '0.9.0',
    entrypoint: 'bin/goo-arena',
    archive_type: 'zip',
  });
  assert.ok(existsSync(join(appData, 'tools/goo-arena/bin/goo-arena')));
  assert.equal((log().match(/ starting\n/g) ?? []).length, 1, 'only the first launcher started up');

  // Killed, it holds nothing: the next start is the launcher itself.
  const pid = first.launcherPid();
  process.kill(pid, 'SIGKILL');
  await until('the first launcher to be gone', async () => exeOf(pid) === null && !launcherWindowShown());
  taken = spawn(launcherBinary, [], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const exited = new Promise((done) => taken.on('exit', (code) => done(code)));
  await until('the next launcher to show its window', async () => launcherWindowShown());
  assert.equal(taken.exitCode, null, 'the next launcher runs on');
  taken.kill('SIGTERM');
  await exited;
});

test('a zandori://launch/ link opened through the desktop starts the installed game in the running launcher', async () => {
  const launcher = await startLauncher();
  const dataHome = launcher.dataHome;
  const appData = join(dataHome, 'com.zandori.launcher');
  cleanups.push(async () => {
    await launcher.stop();
    processesUnder(join(appData, 'tools/')).forEach((pid) => process.kill(pid, 'SIGKILL'));
    removeTree(dataHome);
  });
  await until('the first view', () => launcher.run("return document.querySelector('main') !== null;"));
  const packages = await heldPackageServer();
  packages.release();
  assert.equal(
    await launcher.run(
      `return await window.__zandori.invoke('install_tool', { slug: 'goo-arena', version: '0.9.0', url: arguments[0], archiveType: 'zip', entrypoint: 'bin/goo-arena' }).then(() => 'installed');`,
      [packages.url],
    ),
    'installed',
  );

  // The packaged desktop entry, pointing at this build, as the link's handler.
  const applications = join(dataHome, 'applications');
  const entry = readFileSync(join(repoRoot, 'packaging/linux/zandori.desktop'), 'utf8').replace(
    /^Exec=zandori /m,
    `Exec=${resolve(launcherBinary)} `,
  );
  writeFile(join(applications, 'zandori.desktop'), entry);
  const defaults = '[Default Applications]\nx-scheme-handler/zandori=zandori.desktop\n';
  writeFile(join(dataHome, 'mimeapps.list'), defaults);
  writeFile(join(applications, 'mimeapps.list'), defaults);
  const desktopEnv = { ...process.env, XDG_DATA_HOME: dataHome, XDG_DATA_DIRS: dataHome, XDG_CONFIG_HOME: dataHome };
  delete desktopEnv.DE;
  delete desktopEnv.XDG_CURRENT_DESKTOP;
  const opened = await new Promise((done) =>
    execFile('xdg-open', ['zandori://launch/goo-arena'], { env: desktopEnv }, (error, stdout, stderr) =>
      done({ code: error ? error.code : 0, stderr }),
    ),
  );
  assert.equal(opened.code, 0, opened.stderr);
  await until(
    'the game registered with the relay',
    async () =>
      (await launcher.run(`return await window.__zandori.invoke('running_games', {});`)).includes('goo-arena'),
    30000,
  );
  assert.equal(await launcher.run(`return document.querySelector('main')?.dataset.slug ?? null;`), 'goo-arena');
  assert.equal(await launcher.run(`return document.querySelector('.link-notice') === null;`), true);
});
