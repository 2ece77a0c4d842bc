import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { MAILS_PER_ADDRESS_PER_HOUR, PROVIDER_TIMEOUT_MS, STUCK_AFTER_MS, SWEEP_PAGE } from '../convex/emails.ts';
import { authClientFor, startTestHost } from './support.mjs';

let env;
before(async () => {
  env = await startTestHost();
});
after(async () => {
  await env.host.close();
});

const outboxRows = () => env.host.deployment.runtime.t.run((ctx) => ctx.db.query('emailOutbox').collect());

/** Resolves once a scheduled function has run and no mail is left queued. */
async function mailSettled() {
  const { runtime } = env.host.deployment;
  while ((await outboxRows()).some((row) => row.status === 'queued')) {
    await new Promise((resolve) => {
      const stop = runtime.onScheduledFunctionSettled(() => {
        stop();
        resolve();
      });
    });
  }
}

test('a mail the provider refuses for now is retried; a sign-up never waits on or fails with the provider', async () => {
  const auth = await authClientFor(env.host);
  env.host.mail.refuseNext(503);
  const signUp = await auth.signUp.email({
    email: 'retry@example.com',
    password: 'long enough',
    name: 'R',
    callbackURL: '/account',
  });
  assert.equal(signUp.error, null);
  const mail = await env.nextMail('retry@example.com');
  assert.match(mail.url, /verify-email\?token=/);
  await mailSettled();
  const retried = (await outboxRows()).find((row) => row.to === 'retry@example.com');
  assert.equal(retried.status, 'sent');
  assert.equal(retried.attempts, 2);
  assert.equal(retried.providerId, mail.id);

  env.host.mail.refuseNext(422);
  const refused = await auth.signUp.email({
    email: 'refused@example.com',
    password: 'long enough',
    name: 'F',
    callbackURL: '/account',
  });
  assert.equal(refused.error, null, "the provider's refusal is not the user's problem");
  await mailSettled();
  const failed = (await outboxRows()).find((row) => row.to === 'refused@example.com');
  assert.equal(failed.status, 'failed');
  assert.equal(failed.attempts, 1, 'a permanent refusal is not retried');
  assert.match(failed.lastError, /provider answered 422/);
});

test('a provider that never answers is given up on after the time limit and the mail is tried again', async () => {
  env.host.mail.stallNext();
  await env.host.deployment.internal('mutation', 'emails:send', {
    kind: 'confirmation',
    to: 'stalled@example.com',
    subject: 'Confirm your Zandori account',
    text: 'Open http://x.example/confirm',
    url: 'http://x.example/confirm',
  });
  await env.nextMail('stalled@example.com');
  await mailSettled();
  const row = (await outboxRows()).find((r) => r.to === 'stalled@example.com');
  assert.equal(row.status, 'sent');
  assert.equal(row.attempts, 2);
  assert.equal(row.lastError, `provider did not answer within ${PROVIDER_TIMEOUT_MS} ms`);
});

test('the sweep tries again a queued mail whose delivery died, and leaves one still on its way', async () => {
  const { deployment } = env.host;
  const mail = { subject: 'Reset your Zandori password', text: 'Open http://x.example/r', url: 'http://x.example/r' };
  // Rows as a delivery that died leaves them: queued, nothing scheduled.
  const insert = (to, nextTryAt) =>
    deployment.runtime.t.run((ctx) =>
      ctx.db.insert('emailOutbox', { ...mail, to, status: 'queued', attempts: 0, nextTryAt }),
    );
  const lost = await insert('lost@example.com', Date.now() - STUCK_AFTER_MS - 1000);
  const onItsWay = await insert('on-its-way@example.com', Date.now());

  await deployment.internal('mutation', 'emails:sweep', {});
  // The lost try's own outcome, should it still arrive, no longer counts.
  await deployment.internal('mutation', 'emails:recordAttempt', {
    id: lost,
    attempt: 0,
    outcome: { kind: 'failed', detail: 'late' },
  });
  const waiting = (await outboxRows()).find((r) => r._id === onItsWay);
  assert.equal(waiting.status, 'queued');
  assert.equal(waiting.attempts, 0);
  await deployment.runtime.t.run((ctx) => ctx.db.delete(onItsWay));

  await env.nextMail('lost@example.com');
  await mailSettled();
  const retried = (await outboxRows()).find((r) => r._id === lost);
  assert.equal(retried.status, 'sent');
  assert.equal(retried.attempts, 2);
  assert.equal(retried.lastError, 'the delivery ended without recording an outcome');
});

test('a link is put into the mail literally, whatever dollar signs it carries', async () => {
  const url = "http://x.example/a?b=$&c=$'d$`e$$";
  await env.host.deployment.internal('mutation', 'emails:send', {
    kind: 'confirmation',
    to: 'dollars@example.com',
    subject: 's',
    text: `Open ${url} now`,
    url,
  });
  const mail = await env.nextMail('dollars@example.com');
  const shown = url.replace(/&/g, () => '&amp;');
  assert.ok(mail.html.includes(`<p>Open <a href="${shown}">${shown}</a> now</p>`), mail.html);
});

test('account mail to one address is limited per hour; the form answers the same as for anyone', async () => {
  const email = 'flooded@example.com';
  const auth = await authClientFor(env.host);
  const redirectTo = `${env.host.siteUrl}/reset-password`;
  assert.equal(
    (await auth.signUp.email({ email, password: 'long enough', name: 'F', callbackURL: '/account' })).error,
    null,
  );
  const answers = [];
  for (let i = 0; i < MAILS_PER_ADDRESS_PER_HOUR + 1; i++) {
    const { data, error } = await auth.requestPasswordReset({ email, redirectTo });
    answers.push({ data, error });
  }
  const unknown = await auth.requestPasswordReset({ email: 'nobody-flooded@example.com', redirectTo });
  for (const answer of answers) assert.deepEqual(answer, { data: unknown.data, error: unknown.error });
  await mailSettled();
  const mailed = (await outboxRows()).filter((row) => row.to === email && row.subject.startsWith('Reset'));
  assert.equal(mailed.length, MAILS_PER_ADDRESS_PER_HOUR);
});

test('a forgotten password is reset through the mailed link; the old password and sessions stop working', async () => {
  const { host, nextMail } = env;
  const email = 'forgetful@example.com';
  const auth = await authClientFor(host);
  await auth.signUp.email({ email, password: 'old password', name: 'F', callbackURL: '/account' });
  await fetch((await nextMail(email)).url, { redirect: 'manual' });
  assert.equal((await auth.signIn.email({ email, password: 'old password' })).error, null);

  const other = await authClientFor(host);
  const request = await other.requestPasswordReset({ email, redirectTo: `${host.siteUrl}/reset-password` });
  assert.equal(request.error, null);
  const mail = await nextMail(email);
  assert.equal(mail.subject, 'Reset your Zandori password');
  assert.ok(mail.url.startsWith(`${host.siteUrl}/api/auth/reset-password/`), mail.url);

  // The link lands on the website's reset page with the token.
  const landing = await fetch(mail.url, { redirect: 'manual' });
  assert.equal(landing.status, 302);
  const page = new URL(landing.headers.get('location'));
  assert.equal(`${page.origin}${page.pathname}`, `${host.siteUrl}/reset-password`);
  const token = page.searchParams.get('token');
  assert.ok(token);
  const html = await fetch(page);
  assert.equal(html.status, 200);
  assert.match(await html.text(), /Choose a new password/);

  assert.equal((await other.resetPassword({ newPassword: 'short', token })).error?.code, 'PASSWORD_TOO_SHORT');
  assert.equal((await other.resetPassword({ newPassword: 'new password', token })).error, null);
  assert.ok((await other.resetPassword({ newPassword: 'another one', token })).error, 'a token works once');

  assert.equal((await auth.getSession()).data, null, 'sessions end with the reset');
  assert.equal(
    (await other.signIn.email({ email, password: 'old password' })).error?.code,
    'INVALID_EMAIL_OR_PASSWORD',
  );
  assert.equal((await other.signIn.email({ email, password: 'new password' })).error, null);

  // An unknown address is answered the same way and gets no mail.
  const unknown = await other.requestPasswordReset({
    email: 'nobody@example.com',
    redirectTo: `${host.siteUrl}/reset-password`,
  });
  assert.equal(unknown.error, null);
  await mailSettled();
  assert.ok(!(await outboxRows()).some((row) => row.to === 'nobody@example.com'));
});

test('every website link of the interface and the mails answers on the local host', async () => {
  const rows = [
    ['/forgot-password', 200, /Forgot your password\?/],
    ['/reset-password?token=abc', 200, /Choose a new password/],
    ['/datenschutz', 200, /Privacy Policy/],
    ['/account', 200, /confirmed/],
    ['/programs/keyjam/tutorial', 200, /How to use Keyjam/],
    ['/programs/goo-arena/tutorial', 200, /How to use Goo Arena/],
    ['/programs/no-such-program/tutorial', 404],
    ['/programs/keyjam/other', 404],
  ];
  for (const [path, status, text] of rows) {
    const response = await fetch(`${env.host.siteUrl}${path}`);
    assert.equal(response.status, status, path);
    if (text) assert.match(await response.text(), text, path);
  }
});

test("a stranger's sign-ups with someone's address do not use up that person's password resets", async () => {
  const email = 'targeted@example.com';
  const owner = await authClientFor(env.host);
  await owner.signUp.email({ email, password: 'long enough', name: 'T', callbackURL: '/account' });
  await fetch((await env.nextMail(email)).url, { redirect: 'manual' });

  const stranger = await authClientFor(env.host);
  for (let i = 0; i < MAILS_PER_ADDRESS_PER_HOUR + 1; i++) {
    await stranger.signUp.email({ email, password: 'anything 123', name: 'S', callbackURL: '/account' });
  }
  assert.equal(
    (await owner.requestPasswordReset({ email, redirectTo: `${env.host.siteUrl}/reset-password` })).error,
    null,
  );
  await mailSettled();
  const subjects = (await outboxRows()).filter((row) => row.to === email).map((row) => row.subject);
  assert.ok(subjects.includes('Reset your Zandori password'), subjects.join(' | '));
});

test('the stuck-mail sweep reads only overdue mail, a bounded page per run, and comes back for the rest', async () => {
  const { deployment } = env.host;
  const { TransactionMetricsTracker } = await import('convex-test/dist/transactionMetrics.js');
  await deployment.runtime.t.run(async (ctx) => {
    for (const row of await ctx.db.query('emailOutbox').collect()) await ctx.db.delete(row._id);
  });
  const mail = { subject: 's', text: 'Open http://x.example/r', url: 'http://x.example/r' };
  const waitingCount = 400;
  const overdueCount = SWEEP_PAGE + 3;
  await deployment.runtime.t.run(async (ctx) => {
    for (let i = 0; i < waitingCount; i++) {
      await ctx.db.insert('emailOutbox', {
        ...mail,
        to: `w${i}@example.com`,
        status: 'queued',
        attempts: 0,
        nextTryAt: Date.now() + 60_000,
      });
    }
    for (let i = 0; i < overdueCount; i++) {
      const nextTryAt = Date.now() - STUCK_AFTER_MS - 1000;
      await ctx.db.insert('emailOutbox', {
        ...mail,
        to: `o${i}@example.com`,
        status: 'queued',
        attempts: 0,
        nextTryAt,
      });
    }
  });

  let reads = 0;
  const trackRead = TransactionMetricsTracker.prototype.trackRead;
  TransactionMetricsTracker.prototype.trackRead = function counted(...args) {
    reads++;
    return trackRead.apply(this, args);
  };
  try {
    await deployment.internal('mutation', 'emails:sweep', {});
  } finally {
    TransactionMetricsTracker.prototype.trackRead = trackRead;
  }
  // Each overdue row of the page is read by the query and again by its update;
  // none of the waiting rows may be read at all.
  assert.ok(reads <= 2 * SWEEP_PAGE, `the sweep read ${reads} rows`);

  // The rows past the first page are taken by the run the sweep scheduled for them.
  await deployment.runtime.t.run(async (ctx) => {
    for (const row of await ctx.db.query('emailOutbox').collect()) {
      if (row.to.startsWith('w')) await ctx.db.delete(row._id);
    }
  });
  await mailSettled();
  const rows = (await outboxRows()).filter((row) => row.to.startsWith('o'));
  assert.equal(rows.length, overdueCount);
  for (const row of rows) assert.ok(row.attempts >= 1, `${row.to} was not swept`);
});
