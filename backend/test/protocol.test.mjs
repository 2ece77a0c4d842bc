import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { ConvexClient, ConvexHttpClient } from 'convex/browser';
import { makeFunctionReference } from 'convex/server';
import WebSocket from 'ws';
import { admin, authClientFor, startTestHost } from './support.mjs';

const ref = (name) => makeFunctionReference(name);

let env;
before(async () => {
  env = await startTestHost();
});
after(async () => {
  await env.host.close();
});

/** Resolves with the next value of a subscription that satisfies `accept`. */
function nextValue(client, name, args, accept) {
  return new Promise((resolve, reject) => {
    const unsubscribe = client.onUpdate(
      ref(name),
      args,
      (value) => {
        if (accept(value)) {
          unsubscribe();
          resolve(value);
        }
      },
      reject,
    );
  });
}

test('account life cycle through the real auth client and the real convex client', async () => {
  const { host, lines, nextMail } = env;
  const auth = await authClientFor(host);
  const email = 'streamer@example.com';
  const password = 'correct horse';

  const short = await auth.signUp.email({ email, password: '1234567', name: 'S', callbackURL: '/account' });
  assert.equal(short.error?.code, 'PASSWORD_TOO_SHORT');

  const signUp = await auth.signUp.email({ email, password, name: 'Streamer', callbackURL: '/account' });
  assert.equal(signUp.error, null);
  const confirmation = await nextMail(email);
  const link = confirmation.url;
  assert.ok(link?.startsWith(`${host.siteUrl}/api/auth/verify-email?token=`), link);
  assert.equal(confirmation.subject, 'Confirm your Zandori account');
  assert.equal(confirmation.from, 'Zandori <account@zandori.localhost>');
  assert.ok(
    lines.some((line) => line.includes(link)),
    'the link is printed',
  );
  const outbox = readFileSync(join(env.dataDir, 'outbox.jsonl'), 'utf8')
    .trim()
    .split('\n')
    .map((l) => JSON.parse(l));
  assert.ok(
    outbox.some((mail) => mail.url === link),
    'the mail is in the outbox file',
  );

  // A taken address is not revealed to the form; its owner gets a mail instead.
  const again = await auth.signUp.email({ email, password, name: 'Streamer', callbackURL: '/account' });
  assert.equal(again.error, null);
  assert.equal((await nextMail(email)).url, `${host.siteUrl}/forgot-password`);

  const early = await auth.signIn.email({ email, password });
  assert.equal(early.error?.code, 'EMAIL_NOT_VERIFIED');
  assert.match((await nextMail(email)).url, /verify-email\?token=/, 'signing in unconfirmed sends the link again');

  const confirm = await fetch(link, { redirect: 'manual' });
  assert.equal(confirm.status, 302);
  assert.equal(confirm.headers.get('location'), `${host.siteUrl}/account`);

  const wrong = await auth.signIn.email({ email, password: 'wrong password' });
  assert.equal(wrong.error?.code, 'INVALID_EMAIL_OR_PASSWORD');
  const signIn = await auth.signIn.email({ email, password });
  assert.equal(signIn.error, null);

  const session = await auth.getSession();
  assert.equal(session.data.user.email, email);
  assert.equal(session.data.user.name, 'Streamer');
  assert.equal(typeof session.data.user.id, 'string');
  assert.equal(typeof session.data.session.token, 'string');

  const convex = new ConvexClient(host.cloudUrl, { webSocketConstructor: WebSocket, logger: false });
  try {
    const accepted = new Promise((resolve) => {
      convex.setAuth(async () => (await auth.convex.token()).data?.token ?? null, resolve);
    });
    assert.equal(await accepted, true);

    // Live queries follow admin changes without being asked again.
    const tester = nextValue(convex, 'devTesters:amIDevTester', {}, (v) => v === true);
    const banner = nextValue(convex, 'statusBanner:getStatusBanner', {}, (v) => v?.message === 'Relay maintenance');
    assert.equal((await admin(host, 'POST', '/admin/dev-testers', { email })).status, 200);
    assert.equal(
      (await admin(host, 'PUT', '/admin/status-banner', { severity: 'warning', message: 'Relay maintenance' })).status,
      200,
    );
    assert.equal(await tester, true);
    const http = new ConvexHttpClient(host.cloudUrl, { logger: false });
    http.setAuth((await auth.convex.token()).data.token);
    assert.equal(await http.query(ref('devTesters:amIDevTester'), {}), true, 'the HTTP API verifies the same token');
    assert.equal((await banner).severity, 'warning');
    const withdrawn = nextValue(convex, 'statusBanner:getStatusBanner', {}, (v) => v === null);
    await admin(host, 'DELETE', '/admin/status-banner');
    assert.equal(await withdrawn, null);

    assert.equal(
      await convex.mutation(ref('telemetry:recordEvent'), {
        severity: 'error',
        area: 'install',
        code: 'install_or_launch_failed',
        message: 'disk full',
        slug: 'keyjam',
      }),
      null,
    );
    const { token } = await convex.mutation(ref('devTesters:issueLauncherChannelToken'), {});
    const update = await fetch(`${host.siteUrl}/updates/launcher/windows/0.0.1`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    assert.equal(update.status, 204, 'a valid dev token with nothing released');
  } finally {
    await convex.close();
  }

  const out = await auth.signOut();
  assert.equal(out.error, null);
  assert.equal((await auth.getSession()).data, null);
  assert.equal((await auth.convex.token()).data?.token ?? null, null);
});

test('data and accounts survive a restart of the host', async () => {
  const email = 'restart@example.com';
  const password = 'long enough';
  const auth = await authClientFor(env.host);
  await auth.signUp.email({ email, password, name: 'R', callbackURL: '/account' });
  await fetch((await env.nextMail(email)).url, { redirect: 'manual' });
  await admin(env.host, 'PUT', '/admin/status-banner', { severity: 'info', message: 'kept' });
  const secrets = readFileSync(join(env.dataDir, 'secrets.json'), 'utf8');

  await env.host.close();
  env = await startTestHost({ dataDir: env.dataDir });

  assert.equal(readFileSync(join(env.dataDir, 'secrets.json'), 'utf8'), secrets);
  const again = await authClientFor(env.host);
  assert.equal((await again.signIn.email({ email, password })).error, null);
  const { token } = (await again.convex.token()).data;
  const convex = new ConvexClient(env.host.cloudUrl, { webSocketConstructor: WebSocket, logger: false });
  try {
    convex.setAuth(async () => token);
    assert.equal((await convex.query(ref('statusBanner:getStatusBanner'), {})).message, 'kept');
  } finally {
    await convex.close();
  }
});
