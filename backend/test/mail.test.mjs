import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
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
