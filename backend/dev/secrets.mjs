// Secrets are made on first run and kept in the data folder only. The mail
// key is the one the local mail provider stand-in accepts.
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const NAMES = ['BETTER_AUTH_SECRET', 'LAUNCHER_CHANNEL_SECRET', 'RESEND_API_KEY'];

export function loadOrCreateSecrets(dataDir) {
  const path = join(dataDir, 'secrets.json');
  const secrets = existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : {};
  let changed = false;
  for (const name of NAMES) {
    if (typeof secrets[name] !== 'string' || secrets[name].length < 32) {
      secrets[name] = randomBytes(32).toString('base64url');
      changed = true;
    }
  }
  if (changed) writeFileSync(path, JSON.stringify(secrets, null, 2), { mode: 0o600 });
  return secrets;
}
