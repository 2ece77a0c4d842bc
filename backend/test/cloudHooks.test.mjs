import assert from 'node:assert/strict';
import { createHash, createHmac } from 'node:crypto';
import { before, test } from 'node:test';
import { MAX_HOOK_BODY_BYTES } from '../convex/cloudHookInbox.ts';
import {
  EVENT_LIFETIME_MS,
  HOOK_EVENTS_PER_MINUTE,
  HOOK_SWEEP_PAGE,
  MAX_STORED_PER_STREAMER,
  STARTED_GRACE_MS,
} from '../convex/cloudHooks.ts';
import { seededRuntime } from './support.mjs';

let rt;
before(async () => {
  rt = await seededRuntime();
});

const call = async (path, args, identity) => (await rt.callPublic(path, args, identity)).result;
let streamers = 0;
/** A fresh streamer with a fresh address, so that tests share no allowance or inbox. */
async function streamer() {
  streamers += 1;
  const identity = { subject: `streamer-${streamers}`, email: `s${streamers}@example.com`, emailVerified: true };
  const { token } = await call('cloudHooks:newAddress', {}, identity);
  return { identity, token };
}

const post = (path, body, headers = { 'Content-Type': 'application/json' }) =>
  rt.fetch(path, { method: 'POST', headers, body });
const waiting = (identity) => call('cloudHooks:waitingEvents', {}, identity);
const allRows = (table) => rt.t.run((ctx) => ctx.db.query(table).collect());

// The deployment's clock never goes back (a commit is never older than the
// last), so each held clock starts after where the previous one ended.
let heldUntil = 0;

/** Runs `body` with the deployment's clock held still; `body` moves it on with `advance(ms)`. */
async function withClock(body) {
  const wallClock = Date.now;
  let now = Math.max(wallClock(), heldUntil) + 1;
  Date.now = () => now;
  try {
    return await body((ms) => (now += ms));
  } finally {
    heldUntil = now;
    Date.now = wallClock;
  }
}

async function answerOf(response) {
  return { status: response.status, body: await response.text(), type: response.headers.get('content-type') };
}

test('the token is long and random, kept only as its hash; a new address stops the old token at once', async () => {
  const { identity, token } = await streamer();
  assert.match(token, /^[A-Za-z0-9_-]{43}$/);
  const rows = (await allRows('hookAddresses')).filter((row) => row.userSubject === identity.subject);
  assert.equal(rows.length, 1);
  assert.equal(rows[0].tokenHash, createHash('sha256').update(token).digest('hex'));
  assert.ok(!JSON.stringify(rows).includes(token), 'the token itself is not stored');

  const path = `/hooks/${token}/keyjam/gift`;
  assert.equal((await post(path, '{"n":1}')).status, 202);
  const { token: renewed } = await call('cloudHooks:newAddress', {}, identity);
  assert.notEqual(renewed, token);
  assert.equal((await post(`/hooks/${renewed}/keyjam/gift`, '{"n":2}')).status, 202);

  // A replaced token, one never issued and a broken one: each answered exactly as
  // a route the backend does not have (the router's own answer for that path).
  for (const unknown of [token, 'A'.repeat(43), '', token.slice(0, 42)]) {
    const target = `/hooks/${unknown}/keyjam/gift`;
    const refused = await answerOf(await post(target, '{"n":3}'));
    const noRoute = await answerOf(await rt.fetch(target, { method: 'GET' }));
    assert.deepEqual(refused, noRoute, unknown);
    assert.equal(refused.status, 404);
  }
  assert.deepEqual(
    (await waiting(identity)).map((event) => event.body),
    ['{"n":1}', '{"n":2}'],
  );
});

test('requests are refused by path, type, size and content; the body is kept byte for byte', async () => {
  const { identity, token } = await streamer();
  const json = { 'Content-Type': 'application/json' };
  const exactly = `"${'a'.repeat(MAX_HOOK_BODY_BYTES - 2)}"`;
  const rows = [
    { name: 'accepted with its query', path: 'keyjam/gift?user=a', body: '{"ü":"é"}', status: 202 },
    {
      name: 'a +json type',
      path: 'keyjam/gift',
      headers: { 'Content-Type': 'application/cloudevents+json' },
      body: '[]',
      status: 202,
    },
    {
      name: 'a charset parameter',
      path: 'keyjam/gift',
      headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: '1',
      status: 202,
    },
    { name: 'the largest body', path: 'keyjam/big', body: exactly, status: 202 },
    { name: 'one byte more', path: 'keyjam/big', body: `${exactly} `, status: 413 },
    { name: 'text', path: 'keyjam/gift', headers: { 'Content-Type': 'text/plain' }, body: '{}', status: 415 },
    {
      name: 'form',
      path: 'keyjam/gift',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: 'a=1',
      status: 415,
    },
    { name: 'no type', path: 'keyjam/gift', headers: {}, body: '{}', status: 415 },
    { name: 'not JSON', path: 'keyjam/gift', body: '{"a":', status: 400 },
    { name: 'no game', path: '', body: '{}', status: 400 },
    { name: 'no event', path: 'keyjam', body: '{}', status: 400 },
    { name: 'empty event', path: 'keyjam/', body: '{}', status: 400 },
    { name: 'only a query', path: 'keyjam/?x=1', body: '{}', status: 400 },
    { name: 'empty game', path: '/gift', body: '{}', status: 400 },
    { name: 'event climbing', path: 'keyjam/../register', body: '{}', status: 400 },
    { name: 'empty segment', path: 'keyjam/a//b', body: '{}', status: 400 },
    { name: 'dot name', path: 'keyjam/.hidden', body: '{}', status: 400 },
    { name: 'query with a bang', path: 'keyjam/gift?a=b!', body: '{}', status: 400 },
    { name: 'game with a space', path: 'key%20jam/gift', body: '{}', status: 400 },
    { name: 'name too long', path: `keyjam/${'a'.repeat(65)}`, body: '{}', status: 400 },
  ];
  for (const row of rows) {
    const response = await post(`/hooks/${token}/${row.path}`, row.body, row.headers ?? json);
    assert.equal(response.status, row.status, row.name);
    assert.ok(!(await response.text()).includes(token), `${row.name}: the answer does not carry the token`);
  }
  const kept = await waiting(identity);
  assert.deepEqual(
    kept.map(({ slug, eventPath, body }) => ({ slug, eventPath, body })),
    [
      { slug: 'keyjam', eventPath: 'gift?user=a', body: '{"ü":"é"}' },
      { slug: 'keyjam', eventPath: 'gift', body: '[]' },
      { slug: 'keyjam', eventPath: 'gift', body: '1' },
      { slug: 'keyjam', eventPath: 'big', body: exactly },
    ],
  );
  // Only POST is routed: other methods get the unknown-route answer.
  assert.equal(
    (await rt.fetch(`/hooks/${token}/keyjam/gift`, { method: 'PUT', headers: json, body: '{}' })).status,
    404,
  );
});

test('each address has its own bounded rate; past it 429 with Retry-After', async () => {
  const first = await streamer();
  const second = await streamer();
  await withClock(async () => {
    const statuses = [];
    let last;
    for (let i = 0; i <= HOOK_EVENTS_PER_MINUTE; i++) {
      last = await post(`/hooks/${first.token}/keyjam/like`, `{"i":${i}}`);
      statuses.push(last.status);
    }
    assert.deepEqual(statuses.slice(0, -1), Array(HOOK_EVENTS_PER_MINUTE).fill(202));
    assert.equal(last.status, 429);
    const wait = Number(last.headers.get('retry-after'));
    assert.ok(Number.isInteger(wait) && wait >= 1 && wait <= 60, `Retry-After ${last.headers.get('retry-after')}`);
    assert.equal(
      (await post(`/hooks/${second.token}/keyjam/like`, '{}')).status,
      202,
      'another address is not held up',
    );
  });
});

test('a streamer keeps a bounded number of events, dropping and counting the oldest; events expire after 10 minutes', async () => {
  const { identity, token } = await streamer();
  await withClock(async (advance) => {
    for (let i = 0; i < MAX_STORED_PER_STREAMER + 3; i++) {
      assert.equal((await post(`/hooks/${token}/keyjam/e${i}`, `{"i":${i}}`)).status, 202);
      advance(1);
    }
    const address = await call('cloudHooks:myAddress', {}, identity);
    assert.equal(address.stored, MAX_STORED_PER_STREAMER);
    assert.equal(address.dropped, 3);
    assert.equal((await waiting(identity))[0].body, '{"i":3}', 'the three oldest were dropped');

    advance(EVENT_LIFETIME_MS - MAX_STORED_PER_STREAMER - 10);
    await rt.runInternal('mutation', 'cloudHooks:sweep', {});
    assert.equal((await waiting(identity))[0].body, '{"i":3}', 'nothing before its time');

    advance(MAX_STORED_PER_STREAMER + 20);
    // Each run ends at most a page of events; the runs after it take the rest.
    const countEvents = async () =>
      (await allRows('hookEvents')).filter((row) => row.userSubject === identity.subject).length;
    for (let before = await countEvents(); before > 0;) {
      await rt.runInternal('mutation', 'cloudHooks:sweep', {});
      const after = await countEvents();
      assert.ok(after < before && before - after <= HOOK_SWEEP_PAGE, `${before} -> ${after}`);
      before = after;
    }
    assert.equal((await call('cloudHooks:myAddress', {}, identity)).stored, 0);
    const outcomes = await call('cloudHooks:recentDeliveries', {}, identity);
    assert.ok(outcomes.length > 0 && outcomes.every((row) => row.outcome === 'expired'));
  });
});

test('a signed address takes only bodies signed with its secret, in the configured header and form', async () => {
  const secret = 'a shared secret of the service';
  const body = '{"amount":500,"from":"viewer"}';
  const digest = (key, text) => createHmac('sha256', key).update(text).digest();
  const good = digest(secret, body);
  const rows = [
    { name: 'hex', format: 'hex', value: good.toString('hex'), status: 202 },
    { name: 'hex in capitals', format: 'hex', value: good.toString('hex').toUpperCase(), status: 202 },
    { name: 'prefixed hex', format: 'sha256=hex', value: `sha256=${good.toString('hex')}`, status: 202 },
    { name: 'base64', format: 'base64', value: good.toString('base64'), status: 202 },
    {
      name: 'a changed byte of the body',
      format: 'hex',
      value: digest(secret, body.replace('500', '501')).toString('hex'),
      status: 401,
    },
    {
      name: 'a wrong secret',
      format: 'base64',
      value: digest('another secret entirely', body).toString('base64'),
      status: 401,
    },
    { name: 'a missing header', format: 'hex', value: null, status: 401 },
    { name: 'prefix missing', format: 'sha256=hex', value: good.toString('hex'), status: 401 },
    { name: 'hex where base64 is set', format: 'base64', value: good.toString('hex'), status: 401 },
    { name: 'a cut signature', format: 'hex', value: good.toString('hex').slice(0, 62), status: 401 },
  ];
  for (const row of rows) {
    const { identity, token } = await streamer();
    await call(
      'cloudHooks:setSigning',
      { secret, signatureHeader: 'X-Shop-Signature', signatureFormat: row.format },
      identity,
    );
    const headers = { 'Content-Type': 'application/json' };
    if (row.value !== null) headers['x-shop-signature'] = row.value;
    const response = await post(`/hooks/${token}/keyjam/tip`, body, headers);
    assert.equal(response.status, row.status, row.name);
    assert.equal((await waiting(identity)).length, row.status === 202 ? 1 : 0, `${row.name}: stored only when signed`);
  }

  const { identity, token } = await streamer();
  const signing = { secret, signatureHeader: 'X-Sig', signatureFormat: 'hex' };
  await call('cloudHooks:setSigning', signing, identity);
  assert.deepEqual(
    { ...(await call('cloudHooks:myAddress', {}, identity)), createdAt: 0 },
    { createdAt: 0, signed: true, signatureHeader: 'X-Sig', signatureFormat: 'hex', stored: 0, dropped: 0 },
    'the secret is never given back',
  );
  await call('cloudHooks:setSigning', { ...signing, secret: null }, identity);
  assert.equal(
    (await post(`/hooks/${token}/keyjam/tip`, body)).status,
    202,
    'unsigned again once the secret is removed',
  );
  for (const bad of [{ secret: 'short' }, { signatureHeader: 'Bad Header:' }]) {
    await assert.rejects(call('cloudHooks:setSigning', { ...signing, ...bad }, identity), /BAD_/);
  }
});

test('a verification challenge is echoed and not stored', async () => {
  const { identity, token } = await streamer();
  const rows = [
    { name: 'by its type', body: { type: 'url_verification', challenge: 'c-1' }, headers: {}, echo: 'c-1' },
    {
      name: 'by a message-type header',
      body: { challenge: 'c-2', subscription: {} },
      headers: { 'Service-Message-Type': 'webhook_callback_verification' },
      echo: 'c-2',
    },
    { name: 'a plain event with a challenge member', body: { challenge: 'c-3' }, headers: {}, echo: null },
  ];
  for (const row of rows) {
    const response = await post(`/hooks/${token}/keyjam/sub`, JSON.stringify(row.body), {
      'Content-Type': 'application/json',
      ...row.headers,
    });
    if (row.echo === null) {
      assert.equal(response.status, 202, row.name);
    } else {
      assert.equal(response.status, 200, row.name);
      assert.equal(await response.text(), row.echo, row.name);
    }
  }
  assert.deepEqual(
    (await waiting(identity)).map((event) => event.body),
    ['{"challenge":"c-3"}'],
  );
});

test('delivery: claimed once, acknowledged once; a claim never acknowledged is reported unknown, not handed out again', async () => {
  const { identity, token } = await streamer();
  const other = await streamer();
  await withClock(async (advance) => {
    for (const name of ['a', 'b', 'c', 'd']) {
      await post(`/hooks/${token}/keyjam/${name}`, `{"e":"${name}"}`);
      advance(1);
    }
    const [a, b, c, d] = await waiting(identity);
    assert.deepEqual(
      [a, b, c, d].map((event) => event.eventPath),
      ['a', 'b', 'c', 'd'],
      'oldest first',
    );

    assert.equal(
      await call('cloudHooks:startDelivery', { id: a.id }, other.identity),
      false,
      "another streamer's event",
    );
    assert.equal(await call('cloudHooks:startDelivery', { id: a.id }, identity), true);
    assert.equal(await call('cloudHooks:startDelivery', { id: a.id }, identity), false, 'claimed once');
    assert.deepEqual(
      (await waiting(identity)).map((event) => event.eventPath),
      ['b', 'c', 'd'],
    );
    assert.equal(await call('cloudHooks:finishDelivery', { id: a.id, outcome: 'delivered' }, identity), true);
    assert.equal(await call('cloudHooks:finishDelivery', { id: a.id, outcome: 'delivered' }, identity), false);

    assert.equal(await call('cloudHooks:startDelivery', { id: b.id }, identity), true);
    await call('cloudHooks:finishDelivery', { id: b.id, outcome: 'noGame' }, identity);
    assert.deepEqual(
      (await waiting(identity)).map((event) => event.eventPath),
      ['b', 'c', 'd'],
      'nothing was sent: b waits again',
    );

    assert.equal(await call('cloudHooks:startDelivery', { id: c.id }, identity), true);
    await call('cloudHooks:finishDelivery', { id: c.id, outcome: 'gameFailed' }, identity);

    // The launcher closes between claim and acknowledgement.
    assert.equal(await call('cloudHooks:startDelivery', { id: d.id }, identity), true);
    advance(STARTED_GRACE_MS + 1);
    await rt.runInternal('mutation', 'cloudHooks:sweep', {});
    assert.deepEqual(
      (await waiting(identity)).map((event) => event.eventPath),
      ['b'],
    );
    assert.equal(
      await call('cloudHooks:finishDelivery', { id: d.id, outcome: 'delivered' }, identity),
      false,
      'too late',
    );

    const finished = await call('cloudHooks:recentDeliveries', {}, identity);
    assert.deepEqual(
      finished.map(({ slug, eventPath, outcome }) => `${slug}/${eventPath} ${outcome}`),
      ['keyjam/d unknown', 'keyjam/c gameFailed', 'keyjam/a delivered'],
    );
    assert.deepEqual(await call('cloudHooks:recentDeliveries', {}, other.identity), []);
    assert.equal((await call('cloudHooks:myAddress', {}, identity)).stored, 1);
  });
  await assert.rejects(call('cloudHooks:newAddress', {}, undefined), /UNAUTHENTICATED/);
  assert.deepEqual(await call('cloudHooks:waitingEvents', {}, undefined), []);
});

test('the local host serves the inbox on its HTTP-actions address, and no log line carries a body', async () => {
  const { startTestHost } = await import('./support.mjs');
  const marker = 'viewer-secret-message-7f3a';
  const printed = [];
  const saved = {};
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    saved[level] = console[level];
    console[level] = (...args) => printed.push(args.map(String).join(' '));
  }
  const env = await startTestHost();
  try {
    const runtime = env.host.deployment.runtime;
    const identity = { subject: 'local-streamer', email: 'local@example.com', emailVerified: true };
    const { result } = await runtime.callPublic('cloudHooks:newAddress', {}, identity);
    const address = `${env.host.siteUrl}/hooks/${result.token}`;
    const send = (path, body, headers = { 'Content-Type': 'application/json' }) =>
      fetch(`${address}/${path}`, { method: 'POST', headers, body });

    const body = JSON.stringify({ text: marker, emoji: '🎁' });
    assert.equal((await send('keyjam/gift', body)).status, 202);
    assert.equal((await send('keyjam/gift', `"${marker}${'x'.repeat(MAX_HOOK_BODY_BYTES)}"`)).status, 413);
    assert.equal((await send('keyjam/gift', marker, { 'Content-Type': 'text/plain' })).status, 415);
    assert.equal((await send('keyjam/gift', `{${marker}`)).status, 400);
    const unknown = await fetch(`${env.host.siteUrl}/hooks/${'B'.repeat(43)}/keyjam/gift`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
    });
    const noRoute = await fetch(`${env.host.siteUrl}/hooks/${'B'.repeat(43)}/keyjam/gift`);
    assert.equal(unknown.status, 404);
    assert.equal(await unknown.text(), await noRoute.text());

    const [event] = (await runtime.callPublic('cloudHooks:waitingEvents', {}, identity)).result;
    assert.equal(event.body, body, 'byte for byte');
    await runtime.callPublic('cloudHooks:startDelivery', { id: event.id }, identity);
    await runtime.callPublic('cloudHooks:finishDelivery', { id: event.id, outcome: 'delivered' }, identity);
    assert.deepEqual((await runtime.callPublic('cloudHooks:waitingEvents', {}, identity)).result, []);

    const lines = [...env.lines, ...printed];
    assert.ok(lines.length > 0, 'the host logged something to look through');
    for (const line of lines) {
      assert.ok(!line.includes(marker), `a body in a log line: ${line}`);
      assert.ok(!line.includes(result.token), `the token in a log line: ${line}`);
    }
  } finally {
    Object.assign(console, saved);
    await env.host.close();
  }
});
