// The bridge WebView2 gets, run in a stand-in for the web view: the web view
// hands every answer to whichever document it shows, so after a reload the
// answers of the previous document's calls reach the new one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import vm from 'node:vm';

const tool = process.env.WEB_MESSAGE_BRIDGE;
const script = execFileSync(tool, ['script'], { encoding: 'utf8' });
const nativeAnswer = (message, reply) => execFileSync(tool, ['answer', message, reply], { encoding: 'utf8' });

// A new document of the launcher's page: what it posts goes to `posted`;
// `deliver` hands it a message from the native side.
function openDocument(posted) {
  const listeners = [];
  const window = {
    chrome: {
      webview: {
        addEventListener: (type, listener) => type === 'message' && listeners.push(listener),
        postMessage: (text) => posted.push(text),
      },
    },
    location: { origin: 'zandori://localhost', href: 'zandori://localhost/index.html' },
    addEventListener() {},
    crypto: globalThis.crypto,
  };
  window.window = window;
  window.top = window;
  vm.runInNewContext(script, window);
  return {
    invoke: (...args) => window.__zandori.invoke(...args),
    deliver: (data) => listeners.forEach((listener) => listener({ data })),
  };
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

test('after a reload, an answer meant for the previous document settles no call of the new one', async () => {
  const posted = [];
  const previous = openDocument(posted);
  previous.invoke('install_tool', { slug: 'keyjam' });
  const reloaded = openDocument(posted);
  const settled = [];
  const call = reloaded.invoke('app.version').then(
    (value) => settled.push({ value }),
    (error) => settled.push({ error }),
  );
  assert.equal(posted.length, 2);

  // The install ends after the reload; its answer reaches the new document.
  reloaded.deliver(nativeAnswer(posted[0], JSON.stringify({ error: 'download failed: cancelled' })));
  await turn();
  assert.deepEqual(settled, []);

  reloaded.deliver(nativeAnswer(posted[1], JSON.stringify({ value: '1.2.3' })));
  await call;
  assert.deepEqual(settled, [{ value: '1.2.3' }]);
});

test('answers that are no answers of this document are ignored, and its calls still settle', async () => {
  const posted = [];
  const page = openDocument(posted);
  const settled = [];
  // As text: the list is an array of the document's own realm.
  const call = page.invoke('running_games').then((value) => settled.push(JSON.stringify(value)));
  const own = JSON.parse(nativeAnswer(posted[0], JSON.stringify({ value: ['crowd-quiz'] })));
  for (const stray of [
    'not json',
    JSON.stringify({ ...own, document: undefined }),
    JSON.stringify({ ...own, document: `${own.document}0` }),
    JSON.stringify({ ...own, id: own.id + 1 }),
  ]) {
    page.deliver(stray);
  }
  await turn();
  assert.deepEqual(settled, []);
  page.deliver(JSON.stringify(own));
  await call;
  assert.deepEqual(settled, ['["crowd-quiz"]']);
});
