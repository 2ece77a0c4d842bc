// The program page in the real window against the local backend host: a
// signed-in user installs Goo Arena from its zip, starts it, and installs the
// next published release with the next press; Keyjam installs through its
// setup program and receives a webhook through the relay.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { processesUnder, repoRoot, startLauncher, until } from './webdriver.mjs';

const samples = process.env.ZANDORI_PACKAGES_DIR ?? join(repoRoot, 'build/samples/packages');

const packages = mkdtempSync(join(tmpdir(), 'zandori-program-packages-'));
copyFileSync(join(samples, 'goo-arena-0.9.0.zip'), join(packages, 'goo-arena-0.9.0.zip'));
copyFileSync(join(samples, 'keyjam-1.0.0-setup.sh'), join(packages, 'keyjam-1.0.0-setup.sh'));
writeFileSync(
  join(packages, 'packages.json'),
  JSON.stringify([
    {
      slug: 'keyjam',
      version: '1.0.0',
      file: 'keyjam-1.0.0-setup.sh',
      archiveType: 'nsis',
      entrypoint: 'keyjam.exe',
      releaseNotes: 'Sample build: registers with the relay and lists the webhooks it receives.',
    },
    {
      slug: 'goo-arena',
      version: '0.9.0',
      file: 'goo-arena-0.9.0.zip',
      archiveType: 'zip',
      entrypoint: 'bin/goo-arena',
      releaseNotes: 'Sample build shipped as a zip with its program in bin/.',
    },
  ]),
);
const zip = readFileSync(join(packages, 'goo-arena-0.9.0.zip'));

let host;
let launcher;
let slowServer;

// Serves the zip in small timed pieces, so a download over loopback lasts long
// enough to be seen (and photographed) mid-way.
function startSlowServer() {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'application/zip', 'content-length': zip.length });
    let at = 0;
    const timer = setInterval(() => {
      response.write(zip.subarray(at, at + 16 * 1024));
      at += 16 * 1024;
      if (at >= zip.length) {
        clearInterval(timer);
        response.end();
      }
    }, 80);
    request.on('close', () => clearInterval(timer));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Started programs are independent processes that outlive the page.
const gamePids = () => processesUnder(join(launcher.dataHome, 'com.zandori.launcher/tools/'));

function stopGames() {
  for (const pid of gamePids()) process.kill(pid, 'SIGTERM');
}

before(async () => {
  host = await startBackendHost({ packages });
  slowServer = await startSlowServer();
  launcher = await startLauncher();
});

after(async () => {
  if (launcher) stopGames();
  await launcher?.stop();
  host?.stop();
  slowServer?.close();
});

const page = () =>
  launcher.run(`return {
    label: document.querySelector('.action-button')?.textContent ?? null,
    enabled: document.querySelector('.action-button')?.disabled === false,
    status: document.querySelector('.status-line')?.textContent ?? null,
    strip: document.querySelector('.progress-strip')?.textContent ?? null,
    version: document.querySelector('.panel-version')?.textContent ?? null,
    login: document.querySelector('.login-card') !== null,
  };`);

const runningGames = () => launcher.run(`return await window.__zandori.invoke('running_games', {});`);

// Records every label and strip the page shows, however briefly.
const watchPage = () =>
  launcher.run(`window.__seen = new Set();
    const note = () => {
      const label = document.querySelector('.action-button')?.textContent;
      const strip = document.querySelector('.progress-strip')?.textContent;
      if (label) window.__seen.add('label:' + label);
      if (strip) window.__seen.add('strip:' + strip);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });`);
const seen = () => launcher.run(`return [...window.__seen];`);

// One click, never repeated: a press that is lost (a login dialog instead of
// the action) or doubled must fail here.
async function press(busyLabel) {
  await until('the action button enabled', async () => (await page()).enabled);
  await launcher.run(`document.querySelector('.action-button').click();`);
  await until(`"${busyLabel}"`, async () => (await seen()).includes(`label:${busyLabel}`));
  assert.equal((await page()).login, false);
}

test('a signed-in user installs Goo Arena from its zip, starts it, and the next press installs a newer release', async () => {
  const cookie = await host.confirmedAccount('player@example.com', 'window-test-pass');
  await launcher.run(`localStorage.setItem('zandori.auth_cookie', arguments[0]);`, [JSON.stringify(cookie)]);
  await launcher.navigate('zandori://localhost/');
  await until('the rail', () =>
    launcher.run(`return document.querySelector('.rail-program[aria-label="Goo Arena"]') !== null;`),
  );
  await launcher.run(`document.querySelector('.rail-program[aria-label="Goo Arena"]').click();`);
  await until('the signed-in account button', () =>
    launcher.run(`return document.querySelector('.titlebar')?.textContent.includes('Window Test');`),
  );
  await until('the published release', async () => (await page()).version === 'v0.9.0');
  assert.deepEqual(await page(), {
    label: 'Install',
    enabled: true,
    status: 'Version 0.9.0',
    strip: null,
    version: 'v0.9.0',
    login: false,
  });

  await watchPage();
  await press('Installing...');
  await until('Play after the install', async () => (await page()).label === 'Play');
  await until('the game registered with the relay', async () => (await runningGames()).includes('goo-arena'), 30000);
  const first = await seen();
  assert.ok(first.includes('label:Launching...'), first.join(', '));
  assert.equal((await page()).status, 'Version 0.9.0');
  await launcher.saveScreenshot('program-installed.png');

  // Publish 0.9.1 through the admin route, served slowly so the download shows.
  const url = `http://127.0.0.1:${slowServer.address().port}/goo-arena-0.9.1.zip`;
  await host.admin('POST', '/tool-releases', {
    productSlug: 'goo-arena',
    version: '0.9.1',
    releaseNotes: 'Faster blobs.\nA second arena.',
    url,
    sha256: createHash('sha256').update(zip).digest('hex'),
    entrypoint: 'bin/goo-arena',
    archiveType: 'zip',
  });
  await until('the new release on the page', async () => (await page()).version === 'v0.9.1');
  stopGames();
  await until('the game to leave the relay', async () => !(await runningGames()).includes('goo-arena'));

  await watchPage();
  await press('Updating...');
  const midway = await until('the download mid-way', async () => {
    const { strip } = await page();
    return strip?.startsWith('Downloading update') && /[1-9][\d.]* KB \//.test(strip) ? strip : null;
  });
  const total = `${(zip.length / 1024).toFixed(1)} KB`;
  assert.match(midway, new RegExp(`^Downloading update[\\d.]+ KB / ${total}( · [\\d.]+ KB/s)? · \\d+%$`));
  await launcher.saveScreenshot('program-progress.png');

  await until('Play after the update', async () => (await page()).label === 'Play', 30000);
  await until('the updated game registered', async () => (await runningGames()).includes('goo-arena'), 30000);
  assert.equal((await page()).status, 'Version 0.9.1');
  const registry = JSON.parse(
    readFileSync(join(launcher.dataHome, 'com.zandori.launcher/installed-tools.json'), 'utf8'),
  );
  assert.equal(registry['goo-arena'].version, '0.9.1');
  const second = await seen();
  // The unpacking phase of a small package can pass between two observations;
  // its strip is covered where events are driven by hand (ProgramPage.test.tsx).
  assert.ok(second.includes('label:Launching...'), second.join(', '));
});

test('Keyjam installs through its setup program, starts, and receives a webhook sent with curl through the relay', async () => {
  await launcher.run(`document.querySelector('.rail-program[aria-label="Keyjam"]').click();`);
  await until('the Keyjam page', async () => (await page()).version === 'v1.0.0');
  assert.equal((await page()).label, 'Install');

  await watchPage();
  await press('Installing...');
  await until('Play after the install', async () => (await page()).label === 'Play', 30000);
  await until('Keyjam registered with the relay', async () => (await runningGames()).includes('keyjam'), 30000);
  assert.equal((await page()).status, 'Version 1.0.0');

  // The relay answers 200 only when the game itself took the webhook.
  const sent = spawnSync('curl', [
    ...['-s', '-o', '/dev/null', '-w', '%{http_code}', '-X', 'POST'],
    ...['-H', 'content-type: application/json', '-d', '{"gift":"rose","count":3}'],
    'http://127.0.0.1:9870/webhook/keyjam/gift',
  ]);
  assert.equal(sent.stdout.toString(), '200');
});
