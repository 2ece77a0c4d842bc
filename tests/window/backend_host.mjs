// Runs the local backend host on the default ports the interface is built
// for, with its own data folder and, unless asked otherwise, no packages, for one test file.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { repoRoot, until } from './webdriver.mjs';

export const siteUrl = 'http://127.0.0.1:3211';
export const launcherOrigin = 'zandori://localhost';

/**
 * `packages`: a folder of sample packages to publish; by default none are.
 * `data`: the data folder of an earlier host to start again on; by default a new one.
 */
export async function startBackendHost({
  packages = mkdtempSync(join(tmpdir(), 'zandori-no-packages-')),
  data = mkdtempSync(join(tmpdir(), 'zandori-backend-')),
} = {}) {
  const host = spawn(process.execPath, ['backend/dev/host.mjs', '--data', data, '--packages', packages], {
    cwd: repoRoot,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  await new Promise((resolve, reject) => {
    const collect = (chunk) => {
      output += chunk;
      if (output.includes('HTTP-actions address')) resolve();
    };
    host.stdout.on('data', collect);
    host.stderr.on('data', collect);
    host.on('exit', (code) => reject(new Error(`backend host exited (${code}): ${output}`)));
  });

  const admin = async (method, path, body) => {
    const response = await fetch(`${siteUrl}/admin${path}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} /admin${path}: ${answer.error}`);
    return answer.result;
  };

  const auth = (path, body) =>
    fetch(`${siteUrl}/api/auth${path}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', origin: launcherOrigin },
      body: JSON.stringify(body),
    });

  // Mail leaves the deployment from a scheduled action and reaches the host's
  // stand-in for the mail provider a moment after the request that sent it.
  const mailsTo = (email) => {
    const path = join(data, 'outbox.jsonl');
    if (!existsSync(path)) return [];
    return readFileSync(path, 'utf8')
      .trim()
      .split('\n')
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((mail) => mail.to.includes(email));
  };
  const nextMail = async (email, seen) => until(`mail to ${email}`, async () => mailsTo(email)[seen]);

  return {
    data,
    admin,
    mailsTo,
    /** The mail to `email` after the first `seen` ones, once it has arrived. */
    nextMail,
    /** A confirmed account; answers its session cookie as the launcher's auth client stores it. */
    async confirmedAccount(email, password) {
      const seen = mailsTo(email).length;
      await auth('/sign-up/email', { email, password, name: 'Window Test', callbackURL: '/account' });
      const mail = await nextMail(email, seen);
      await fetch(mail.url, { redirect: 'manual' });
      const signIn = await auth('/sign-in/email', { email, password });
      if (!signIn.ok) throw new Error(`sign-in failed: ${await signIn.text()}`);
      const stored = {};
      for (const cookie of signIn.headers.getSetCookie()) {
        const [pair] = cookie.split(';');
        const at = pair.indexOf('=');
        stored[pair.slice(0, at)] = { value: pair.slice(at + 1), expires: null };
      }
      return stored;
    },
    /** Resolves once the host has exited and its ports are free. */
    stop() {
      host.removeAllListeners('exit');
      const exited = host.exitCode !== null ? Promise.resolve() : new Promise((resolve) => host.once('exit', resolve));
      host.kill();
      return exited;
    },
  };
}
