import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ConvexClient } from 'convex/browser';
import { makeFunctionReference } from 'convex/server';
import WebSocket from 'ws';
import { admin, authClientFor, signedInToken, startTestHost } from './support.mjs';

let env;
let clockOffsetMs = 0;
before(async () => {
  env = await startTestHost({ now: () => Date.now() + clockOffsetMs });
});
after(async () => {
  await env.host.close();
});

const post = (path, body, headers = {}) =>
  fetch(`${env.host.cloudUrl}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });

test('the HTTP function API answers bad calls as a deployment does', async () => {
  const call = (path, args) => ({ path, args: [args], format: 'convex_encoded_json' });
  const rows = [
    {
      name: 'unknown function',
      path: '/api/query',
      body: call('nope:x', {}),
      status: 404,
      text: /Could not find public function/,
    },
    {
      name: 'internal function',
      path: '/api/mutation',
      body: call('devTesters:setDevTester', { email: 'a@b.c', devTester: true }),
      status: 404,
      text: /Could not find public function/,
    },
    {
      name: 'query called as mutation',
      path: '/api/mutation',
      body: call('devTesters:amIDevTester', {}),
      status: 404,
      text: /not a mutation/,
    },
    {
      name: 'wrong argument type',
      path: '/api/query',
      body: call('toolVersions:getInstallTarget', { slug: 7 }),
      status: 560,
      text: /ArgumentValidationError/,
    },
    {
      name: 'no identity',
      path: '/api/mutation',
      body: call('telemetry:recordEvent', { severity: 'warning', area: 'a', code: 'c', message: 'm' }),
      status: 560,
      text: /UNAUTHENTICATED/,
    },
    {
      name: 'forged token',
      path: '/api/query',
      body: call('devTesters:amIDevTester', {}),
      headers: { authorization: 'Bearer e30.e30.AAAA' },
      status: 401,
      text: /Could not verify token/,
    },
    {
      name: 'admin key',
      path: '/api/query',
      body: call('devTesters:amIDevTester', {}),
      headers: { authorization: 'Convex key' },
      status: 401,
      text: /Bearer/,
    },
    { name: 'not JSON', path: '/api/query', body: '{', status: 400, text: /not JSON/ },
    { name: 'no path', path: '/api/query', body: { args: {} }, status: 400, text: /path/ },
    {
      name: 'oversized body',
      path: '/api/mutation',
      body: call('telemetry:recordEvent', { message: 'x'.repeat(2 * 1024 * 1024) }),
      status: 413,
      text: /too large/,
    },
    { name: 'unknown route', path: '/api/nothing', body: {}, status: 404, text: /Not found/ },
  ];
  for (const row of rows) {
    const response = await post(row.path, row.body, row.headers);
    assert.equal(response.status, row.status, row.name);
    assert.match(await response.text(), row.text, row.name);
  }
  const ok = await post('/api/query', { path: 'devTesters:amIDevTester', args: {}, format: 'json' });
  assert.deepEqual(await ok.json(), { status: 'success', value: false, logLines: [] });
});

test("CORS: the launcher's origin is allowed, others are not", async () => {
  const preflight = (origin) =>
    fetch(`${env.host.cloudUrl}/api/query`, {
      method: 'OPTIONS',
      headers: {
        origin,
        'access-control-request-method': 'POST',
        'access-control-request-headers': 'content-type,authorization',
      },
    });
  const allowed = await preflight('zandori://localhost');
  assert.equal(allowed.status, 204);
  assert.equal(allowed.headers.get('access-control-allow-origin'), 'zandori://localhost');
  assert.match(allowed.headers.get('access-control-allow-headers'), /Authorization/);
  assert.match(allowed.headers.get('vary'), /Origin/);
  assert.equal((await preflight('https://evil.example')).status, 403);
  const call = await post(
    '/api/query',
    { path: 'statusBanner:getStatusBanner', args: {} },
    { origin: 'https://evil.example' },
  );
  assert.equal(call.headers.get('access-control-allow-origin'), null);

  const authPreflight = await fetch(`${env.host.siteUrl}/api/auth/get-session`, {
    method: 'OPTIONS',
    headers: { origin: 'zandori://localhost', 'access-control-request-method': 'GET' },
  });
  assert.equal(authPreflight.headers.get('access-control-allow-origin'), 'zandori://localhost');
});

function rawSocket() {
  const ws = new WebSocket(`${env.host.cloudUrl.replace('http', 'ws')}/api/1.48.0/sync`);
  const messages = [];
  const closed = new Promise((resolve) => ws.on('close', resolve));
  ws.on('message', (data) => messages.push(JSON.parse(data.toString())));
  return { ws, messages, closed, open: new Promise((resolve) => ws.on('open', resolve)) };
}

test('malformed sync frames end that connection with a FatalError and nothing else', async () => {
  const connect = { type: 'Connect', sessionId: 's', connectionCount: 0, lastCloseReason: null };
  const rows = [
    { name: 'not JSON', frames: ['{oops'] },
    { name: 'binary frame', frames: [Buffer.from([1, 2, 3])] },
    { name: 'before Connect', frames: [{ type: 'ModifyQuerySet', baseVersion: 0, newVersion: 1, modifications: [] }] },
    { name: 'unknown type', frames: [connect, { type: 'Explode' }] },
    {
      name: 'wrong base version',
      frames: [connect, { type: 'ModifyQuerySet', baseVersion: 5, newVersion: 6, modifications: [] }],
    },
    {
      name: 'bad Add',
      frames: [
        connect,
        { type: 'ModifyQuerySet', baseVersion: 0, newVersion: 1, modifications: [{ type: 'Add', queryId: 'x' }] },
      ],
    },
  ];
  for (const row of rows) {
    const socket = rawSocket();
    await socket.open;
    for (const frame of row.frames) {
      socket.ws.send(typeof frame === 'string' || Buffer.isBuffer(frame) ? frame : JSON.stringify(frame));
    }
    await socket.closed;
    assert.equal(socket.messages.at(-1)?.type, 'FatalError', row.name);
  }

  const forged = rawSocket();
  await forged.open;
  forged.ws.send(JSON.stringify(connect));
  forged.ws.send(JSON.stringify({ type: 'Authenticate', baseVersion: 0, tokenType: 'User', value: 'a.b.c' }));
  await forged.closed;
  assert.equal(forged.messages.at(-1)?.type, 'AuthError');

  // The host is still serving the real client after all of that.
  const client = new ConvexClient(env.host.cloudUrl, { webSocketConstructor: WebSocket, logger: false });
  try {
    const ref = makeFunctionReference;
    assert.equal((await client.query(ref('statusBanner:getStatusBanner'), {})).severity, 'info');
    await assert.rejects(
      client.query(ref('toolVersions:getPublicLatest'), { productSlug: 3 }),
      /ArgumentValidationError/,
    );
    await assert.rejects(
      client.mutation(ref('telemetry:recordEvent'), { severity: 'warning', area: 'a', code: 'c', message: 'm' }),
      (error) => error.data?.code === 'UNAUTHENTICATED',
    );
  } finally {
    await client.close();
  }
});

test('the site port refuses oversized bodies, foreign admin callers and odd package names', async () => {
  const big = await fetch(`${env.host.siteUrl}/api/auth/sign-in/email`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: 'x'.repeat(2 * 1024 * 1024),
  });
  assert.equal(big.status, 413);

  const fromPage = await fetch(`${env.host.siteUrl}/admin/dev-testers`, {
    method: 'POST',
    headers: { origin: 'zandori://localhost', 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'me@example.com' }),
  });
  assert.equal(fromPage.status, 403);
  const rows = [
    ['POST', '/admin/nothing', {}, 404],
    ['PUT', '/admin/status-banner', { severity: 1 }, 400],
    ['POST', '/admin/tool-releases', { productSlug: 'keyjam' }, 400],
  ];
  for (const [method, path, body, status] of rows) {
    assert.equal((await admin(env.host, method, path, body)).status, status, path);
  }
  for (const name of ['..%2Fsecrets.json', 'packages.json', 'missing.zip']) {
    assert.equal((await fetch(`${env.host.siteUrl}/packages/${name}`)).status, 404, name);
  }
});

test('a sync identity is dropped with an AuthError once its token expires', async () => {
  const token = await signedInToken(await authClientFor(env.host), env, 'expiring@example.com');
  const socket = rawSocket();
  await socket.open;
  socket.ws.send(JSON.stringify({ type: 'Connect', sessionId: 'e', connectionCount: 0, lastCloseReason: null }));
  socket.ws.send(JSON.stringify({ type: 'Authenticate', baseVersion: 0, tokenType: 'User', value: token }));
  while (!socket.messages.some((m) => m.type === 'Transition' && m.endVersion.identity === 1)) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  clockOffsetMs = 16 * 60 * 1000;
  try {
    socket.ws.send(
      JSON.stringify({
        type: 'ModifyQuerySet',
        baseVersion: 0,
        newVersion: 1,
        modifications: [{ type: 'Add', queryId: 0, udfPath: 'devTesters:amIDevTester', args: [{}] }],
      }),
    );
    // Bounded so that a host that keeps the connection fails here instead of hanging.
    await Promise.race([socket.closed, new Promise((resolve) => setTimeout(resolve, 10_000))]);
    socket.ws.terminate();
  } finally {
    clockOffsetMs = 0;
  }
  const last = socket.messages.at(-1);
  assert.equal(last.type, 'AuthError');
  assert.equal(last.authUpdateAttempted, false);
  assert.ok(
    !socket.messages.some((m) => m.type === 'Transition' && m.endVersion.querySet === 1),
    'no answers after expiry',
  );
});
