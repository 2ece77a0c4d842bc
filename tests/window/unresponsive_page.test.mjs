// A page that hangs cannot keep the window open: a close request it does not
// take within five seconds has the launcher ask natively, "The launcher is
// not responding. Close it anyway?"; No keeps waiting, Yes closes. A page
// that is alive decides alone, however long its own dialog stays open.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { closeGuardDialog, pressDialogButton } from './close_guard.mjs';
import { exeOf, removeTree, repoRoot, startLauncher, until } from './webdriver.mjs';

const sendCloseRequest = join(repoRoot, 'build/tests/send-close-request');
const nativeQuestion = join(repoRoot, 'build/tests/native-question');
const relay = 'http://127.0.0.1:9870';
// What the launcher gives a page to take a close request, and a margin.
const answerTime = 5000;
const past = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let launcher;
let pid;

before(async () => {
  launcher = await startLauncher();
  await until('the page to guard closing', async () => log().includes('the page guards closing'));
  pid = launcher.launcherPid();
});

after(async () => {
  await launcher?.stop();
  if (launcher) removeTree(launcher.dataHome);
});

const log = () => {
  try {
    return readFileSync(join(launcher.dataHome, 'com.zandori.launcher/logs/launcher.log'), 'utf8');
  } catch {
    return '';
  }
};
const questions = () =>
  execFileSync(nativeQuestion, [String(pid)], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean);
// Alt and the button's mnemonic: "_Yes" or "_No".
const answer = (letter) => execFileSync(nativeQuestion, [String(pid), letter]);

test('a page that is alive keeps deciding past the time a hung one gets', async () => {
  const registered = await fetch(`${relay}/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ slug: 'crowd-quiz', port: 9 }),
  });
  assert.equal(await registered.text(), 'ok');
  execFileSync(sendCloseRequest, [String(pid)]);
  await until('the page to ask', () => closeGuardDialog(launcher));
  await past(answerTime + 2000);
  assert.deepEqual(questions(), []);
  assert.doesNotMatch(log(), /asking whether to close anyway/);
  assert.ok(await pressDialogButton(launcher, 'Cancel'));
  await until('the page dialog to go', async () => (await closeGuardDialog(launcher)) === null);
});

test('a hung page: the launcher asks natively; No keeps the window, Yes closes it', async () => {
  // Busy for two minutes at most, after this script has answered.
  await launcher.run(
    `setTimeout(() => { const end = Date.now() + 120000; while (Date.now() < end); }, 50); return true;`,
  );
  await past(200);

  execFileSync(sendCloseRequest, [String(pid)]);
  assert.deepEqual(await until('the native question', async () => questions().length > 0 && questions()), ['Zandori']);
  assert.match(log(), /the page did not take a close request within 5 s; asking whether to close anyway/);

  answer('n');
  await until('the question to go', async () => questions().length === 0);
  assert.match(log(), /the user keeps waiting for the page/);
  assert.notEqual(exeOf(pid), null, 'No keeps the launcher');

  execFileSync(sendCloseRequest, [String(pid)]);
  await until('the native question again', async () => questions().length > 0);
  answer('y');
  await until('the launcher to end', async () => exeOf(pid) === null, 20000);
  assert.match(log(), /the user closes the launcher past a page that does not answer/);
});
