// The window's edges: its page never leaves the launcher's own origin and
// opens only what a click chose, a frame inside it cannot reach native code,
// and what the web view keeps is private to the user.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, lstatSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { removeTree, startLauncher, until, writeFile } from './webdriver.mjs';

let launcher;
let elsewhere;
let requestsElsewhere = 0;
const scratch = mkdtempSync(join(tmpdir(), 'zandori-edges-'));
// The "system browser": xdg-open hands http addresses to $BROWSER.
const opened = join(scratch, 'opened');
const browser = join(scratch, 'browser');

const appData = () => join(launcher.dataHome, 'com.zandori.launcher');
const launcherLog = () => {
  try {
    return readFileSync(join(appData(), 'logs/launcher.log'), 'utf8');
  } catch {
    return '';
  }
};
const openedSoFar = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
const pageIsOurs = () =>
  launcher.run('return location.origin === "zandori://localhost" && document.title === "Zandori";');

before(async () => {
  writeFile(browser, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(browser, 0o755);
  elsewhere = createServer((_, response) => {
    requestsElsewhere += 1;
    response.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
  // Many systems still start sessions with umask 022: what the launcher keeps
  // must be private all the same.
  process.umask(0o022);
  launcher = await startLauncher({ env: { BROWSER: browser } });
  await until('the first view', () => launcher.run("return document.querySelector('main') !== null;"));
});

after(async () => {
  await launcher?.stop();
  elsewhere?.close();
  removeTree(scratch);
  if (launcher) removeTree(launcher.dataHome);
});

const address = (path) => `http://127.0.0.1:${elsewhere.address().port}${path}`;

// A script acting on its own, long after any user action: nothing opens.
test('a script can neither send the page elsewhere nor open a window', async () => {
  await launcher.run(
    `const [away, windowed] = arguments;
     setTimeout(() => { window.open(windowed); location.href = away; }, 1500);
     return true;`,
    [address('/by-script'), address('/window-by-script')],
  );
  await until('the refusal in the log', async () =>
    launcherLog().includes(`refused to navigate to ${address('/by-script')}`),
  );
  assert.ok(await pageIsOurs());
  assert.equal(requestsElsewhere, 0);
  assert.deepEqual(openedSoFar(), []);
});

test('a clicked link or a window opened by a click goes to the system browser; a file link goes nowhere', async () => {
  await launcher.run(
    `const [link, windowed] = arguments;
     const box = document.createElement('div');
     box.id = 'edges';
     box.style.cssText = 'position:fixed;left:200px;top:200px;z-index:2147483647;display:flex;gap:8px;background:#fff';
     box.innerHTML = '<a id="edge-link" href="' + link + '">link</a>' +
       '<button id="edge-open">open</button>' +
       '<a id="edge-file" href="file:///etc/passwd">file</a>';
     document.body.append(box);
     box.querySelector('#edge-open').addEventListener('click', () => window.open(windowed));
     return true;`,
    [address('/clicked'), address('/opened-by-click')],
  );
  await launcher.click('#edge-link');
  await until('the clicked link in the browser', async () => openedSoFar().includes(address('/clicked')));
  await launcher.click('#edge-open');
  await until('the opened window in the browser', async () => openedSoFar().includes(address('/opened-by-click')));
  // WebKit itself refuses a file address on a page of another scheme, before
  // any policy is asked: a click that goes through afterwards marks the end.
  await launcher.click('#edge-file');
  await launcher.run("document.getElementById('edge-link').href = arguments[0]; return true;", [
    address('/after-file'),
  ]);
  await launcher.click('#edge-link');
  await until('the link after the file link', async () => openedSoFar().includes(address('/after-file')));

  assert.ok(await pageIsOurs());
  assert.equal(requestsElsewhere, 0);
  assert.deepEqual(openedSoFar(), [address('/clicked'), address('/opened-by-click'), address('/after-file')]);
  assert.ok(launcherLog().includes(`opening with the system: ${address('/clicked')}`));
  await launcher.run("document.getElementById('edges').remove(); return true;");
});

test('a frame inside the page gets no answer from native code, and one from elsewhere never loads', async () => {
  await launcher.run(
    `const frame = document.createElement('iframe');
     frame.id = 'edge-frame';
     frame.srcdoc = '<!doctype html><title>inner</title><p>inner</p>';
     frame.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px;z-index:2147483647';
     document.body.append(frame);
     const foreign = document.createElement('iframe');
     foreign.src = arguments[0];
     document.body.append(foreign);
     await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
     return true;`,
    [address('/frame')],
  );
  await launcher.enterFrame('#edge-frame');
  try {
    const seen = await launcher.run(
      `const direct = window.webkit?.messageHandlers?.zandori;
       let answer = 'no handler';
       if (direct) answer = await direct.postMessage(JSON.stringify({ name: 'running_games', args: {} }))
         .then((text) => 'answered ' + text, (error) => 'refused: ' + error.message);
       return { title: document.title, answer };`,
    );
    assert.deepEqual(seen, { title: 'inner', answer: 'no handler' });
  } finally {
    await launcher.leaveFrames();
  }
  await until('the foreign frame refused', async () =>
    launcherLog().includes(`refused to navigate to ${address('/frame')}`),
  );
  assert.equal(requestsElsewhere, 0);
  assert.deepEqual(await launcher.run("return typeof await window.__zandori.invoke('running_games', {});"), 'object');
  await launcher.run("for (const f of document.querySelectorAll('iframe')) f.remove(); return true;");
});

// Everything under the app data folder except installed programs. The web
// view's databases come and go with their journals while this walks: what is
// gone by the time it is looked at keeps nothing.
function readableByOthers(folder, inside = '') {
  const found = [];
  for (const name of readdirSync(join(folder, inside))) {
    const relative = join(inside, name);
    const info = lstatSync(join(folder, relative), { throwIfNoEntry: false });
    if (!info || info.isSymbolicLink()) continue;
    if ((info.mode & 0o077) !== 0) found.push(`${relative} ${(info.mode & 0o777).toString(8)}`);
    if (info.isDirectory() && relative !== 'tools') found.push(...readableByOthers(folder, relative));
  }
  return found;
}

test('under umask 022 what the launcher and its web view keep is private to the user', async () => {
  await launcher.run("localStorage.setItem('zandori.edges', 'kept'); return true;");
  await until('the web view to keep local storage on disk', async () =>
    readdirSync(join(appData(), 'webview'), { recursive: true }).some((name) => /localstorage/i.test(name)),
  );
  assert.equal(lstatSync(appData()).mode & 0o777, 0o700);
  assert.deepEqual(readableByOthers(appData()), []);
});
