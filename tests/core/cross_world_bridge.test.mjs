// The bridge WebKitGTK gets, run in a stand-in for the web view: the page's
// script and the private world's script each in a realm of its own, sharing
// only the document's window events, as two script worlds of one page do.
// Any script of the page can dispatch an answer event on that window; only
// an answer that names this document and one of its waiting calls settles it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import vm from 'node:vm';

const tool = process.env.WEB_MESSAGE_BRIDGE;
const pageScript = execFileSync(tool, ['cross-world-page'], { encoding: 'utf8' });
const privateScript = execFileSync(tool, ['cross-world-private'], { encoding: 'utf8' });

// One document of the launcher's page. The native side's stand-in keeps
// every call it is handed in `calls` until the test answers it; `calls` on
// the window are the call events as any script of the page sees them.
function openDocument() {
  const events = new EventTarget();
  const windowOf = (extra) => {
    const window = {
      addEventListener: (type, listener) => events.addEventListener(type, listener),
      dispatchEvent: (event) => events.dispatchEvent(event),
      location: { origin: 'zandori://localhost', href: 'zandori://localhost/index.html' },
      crypto: globalThis.crypto,
      CustomEvent,
      ...extra,
    };
    window.window = window;
    window.top = window;
    return window;
  };
  const calls = [];
  const native = (text) => new Promise((resolve, reject) => calls.push({ text, resolve, reject }));
  const page = windowOf({});
  vm.runInNewContext(pageScript, page);
  vm.runInNewContext(privateScript, windowOf({ native }));
  const seen = [];
  events.addEventListener('zandori:call', (e) => seen.push(JSON.parse(e.detail)));
  return {
    invoke: (...args) => page.__zandori.invoke(...args),
    calls,
    seen,
    dispatchAnswer: (answer) => events.dispatchEvent(new CustomEvent('zandori:answer', { detail: JSON.stringify(answer) })),
  };
}

const turn = () => new Promise((resolve) => setImmediate(resolve));

function settleInto(promise, settled) {
  return promise.then(
    (value) => settled.push({ value: JSON.stringify(value) }),
    (error) => settled.push({ error: String(error?.message ?? error) }),
  );
}

test('a call crosses to the native side and back, its value or its error settling it', async () => {
  const page = openDocument();
  const settled = [];
  const version = settleInto(page.invoke('app.version'), settled);
  const install = settleInto(page.invoke('install_tool', { slug: 'keyjam' }), settled);
  assert.deepEqual(
    page.calls.map((call) => JSON.parse(call.text)),
    [
      { name: 'app.version', args: {} },
      { name: 'install_tool', args: { slug: 'keyjam' } },
    ],
  );
  page.calls[1].resolve(JSON.stringify({ error: 'download failed: cancelled' }));
  page.calls[0].resolve(JSON.stringify({ value: '1.2.3' }));
  await Promise.all([version, install]);
  assert.deepEqual(settled, [{ error: 'download failed: cancelled' }, { value: '"1.2.3"' }]);
});

test("an answer event that is not this document's answer to a waiting call settles nothing", async () => {
  const page = openDocument();
  const settled = [];
  const call = settleInto(page.invoke('running_games'), settled);
  const [{ document, id }] = page.seen;
  const text = JSON.stringify({ value: ['forged'] });
  const strays = [
    { name: 'another document, the same call number', answer: { document: `${document}0`, id, text } },
    { name: 'no document', answer: { id, text } },
    { name: 'this document, a call it never made', answer: { document, id: id + 1, text } },
  ];
  for (const stray of strays) {
    page.dispatchAnswer(stray.answer);
    await turn();
    assert.deepEqual(settled, [], stray.name);
  }
  page.calls[0].resolve(JSON.stringify({ value: ['crowd-quiz'] }));
  await call;
  assert.deepEqual(settled, [{ value: '["crowd-quiz"]' }]);
});
