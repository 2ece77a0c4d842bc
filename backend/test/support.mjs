import { randomBytes } from 'node:crypto';
import { createRuntime } from '../dev/runtime.mjs';

// Functions read their settings from the deployment's environment.
export function setTestEnvironment(siteUrl = 'http://127.0.0.1:1') {
  process.env.CONVEX_SITE_URL = siteUrl;
  process.env.WEBSITE_URL = siteUrl;
  process.env.MAIL_FROM = 'Zandori <account@zandori.localhost>';
  process.env.RESEND_API_KEY ??= randomBytes(32).toString('base64url');
  process.env.BETTER_AUTH_SECRET ??= randomBytes(32).toString('base64url');
  process.env.LAUNCHER_CHANNEL_SECRET ??= randomBytes(32).toString('base64url');
}

export async function seededRuntime() {
  setTestEnvironment();
  const rt = await createRuntime();
  await rt.runInternal('mutation', 'init', {});
  return rt;
}

export const SHA = 'ab'.repeat(32);

export const tester = { subject: 'user-tester', email: 'Tester@Example.com', emailVerified: true };
export const player = { subject: 'user-player', email: 'player@example.com', emailVerified: true };

export async function startTestHost(extra = {}) {
  const { mkdtempSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const { startHost } = await import('../dev/start.mjs');
  const lines = [];
  const dataDir = extra.dataDir ?? mkdtempSync(join(tmpdir(), 'zandori-backend-'));
  const host = await startHost({ dataDir, cloudPort: 0, sitePort: 0, log: (line) => lines.push(line), ...extra });
  return { host, lines, dataDir, nextMail: mailReader(host) };
}

/**
 * Mail as the provider stand-in receives it: `nextMail(to)` answers the next
 * mail to that address that an earlier call has not answered yet, waiting for
 * it if need be (the deployment sends mail from a scheduled action).
 */
function mailReader(host) {
  const mails = [];
  const taken = new Map();
  host.mail.received.on('mail', (mail) => mails.push(mail));
  return (to) =>
    new Promise((resolve, reject) => {
      // Bounded so that mail that never comes fails the test instead of hanging it.
      const timer = setTimeout(() => {
        host.mail.received.off('mail', listener);
        reject(new Error(`no mail to ${to} arrived`));
      }, 20_000);
      const look = () => {
        const index = mails.findIndex((mail, i) => i >= (taken.get(to) ?? 0) && mail.to.includes(to));
        if (index === -1) return false;
        taken.set(to, index + 1);
        clearTimeout(timer);
        resolve(mails[index]);
        return true;
      };
      const listener = () => {
        if (look()) host.mail.received.off('mail', listener);
      };
      if (!look()) host.mail.received.on('mail', listener);
    });
}

/** The launcher's auth client: the cross-domain plugin keeps the session in headers. */
export async function authClientFor(host) {
  const { createAuthClient } = await import('better-auth/client');
  const { convexClient, crossDomainClient } = await import('@convex-dev/better-auth/client/plugins');
  return createAuthClient({
    baseURL: host.siteUrl,
    plugins: [convexClient(), crossDomainClient({ storage: memoryStorage() })],
    fetchOptions: { headers: { origin: 'zandori://localhost' } },
  });
}

/** A localStorage stand-in for the auth client's cross-domain cookie store. */
export function memoryStorage() {
  const items = new Map();
  return { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) };
}

export function admin(host, method, path, body) {
  return fetch(`${host.siteUrl}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

/** Signs up, confirms through the mailed link and signs in; answers the Convex token. */
export async function signedInToken(auth, env, email, password = 'long enough') {
  await auth.signUp.email({ email, password, name: email, callbackURL: '/account' });
  await fetch((await env.nextMail(email)).url, { redirect: 'manual' });
  const signIn = await auth.signIn.email({ email, password });
  if (signIn.error) throw new Error(signIn.error.code);
  return (await auth.convex.token()).data.token;
}
