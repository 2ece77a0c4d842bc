// The real window on Windows, driven through Microsoft Edge WebDriver attached
// to the launcher's WebView2 (started with --automation). Needs Windows with
// the WebView2 Runtime: .github/workflows/windows-window.yml runs it.
//   ZANDORI_LAUNCHER=<zandori.exe> EDGEWEBDRIVER=<folder of msedgedriver.exe> node --test tests/window-windows/
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

const debuggerAddress = 'localhost:9222';
const driverPort = 9515;
const driverUrl = `http://127.0.0.1:${driverPort}`;

let launcher;
let driver;
let session;

async function until(check, what) {
  for (let i = 0; i < 300; i += 1) {
    const value = await check().catch(() => undefined);
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`gave up waiting for ${what}`);
}

async function call(method, path, body) {
  const response = await fetch(`${driverUrl}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

const run = (script) => call('POST', `/session/${session}/execute/async`, { script, args: [] });

before(async () => {
  launcher = spawn(process.env.ZANDORI_LAUNCHER, ['--automation'], { stdio: 'inherit' });
  await until(() => fetch(`http://${debuggerAddress}/json/version`).then((r) => r.ok), 'the remote debugging port');
  driver = spawn(join(process.env.EDGEWEBDRIVER ?? '', 'msedgedriver.exe'), [`--port=${driverPort}`], {
    stdio: 'inherit',
  });
  await until(() => fetch(`${driverUrl}/status`).then((r) => r.ok), 'the driver');
  const created = await call('POST', '/session', {
    capabilities: { alwaysMatch: { browserName: 'webview2', 'ms:edgeOptions': { debuggerAddress } } },
  });
  session = created.sessionId;
});

after(async () => {
  if (session) await call('DELETE', `/session/${session}`).catch(() => {});
  driver?.kill();
  launcher?.kill();
});

test('the interface is served from the launcher origin and answers through the bridge', async () => {
  const url = await until(async () => {
    const current = await call('GET', `/session/${session}/url`);
    return current.startsWith('zandori://localhost/') && current;
  }, 'the start page');
  assert.match(url, /^zandori:\/\/localhost\//);

  const answers = await run(`const done = arguments[arguments.length - 1];
    Promise.allSettled([
      window.__zandori.invoke('window.set_close_guard', { enabled: false }),
      window.__zandori.invoke('no.such.command', {}),
      window.__zandori.invoke('window.set_close_guard', { enabled: 'yes' }),
    ]).then((all) => done(all.map((a) => a.status)));`);
  assert.deepEqual(answers, ['fulfilled', 'rejected', 'rejected']);
});

test('a frame inside the page gets no bridge of its own', async () => {
  const seen = await run(`const done = arguments[arguments.length - 1];
    const frame = document.createElement('iframe');
    frame.srcdoc = '<p>inline</p>';
    frame.onload = () => done('__zandori' in frame.contentWindow);
    document.body.append(frame);`);
  assert.equal(seen, false);
});
