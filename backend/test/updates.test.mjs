import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { signChannelToken } from '../convex/lib/channelToken.ts';
import { admin, startTestHost } from './support.mjs';

let env;
before(async () => {
  env = await startTestHost();
});
after(async () => {
  await env.host.close();
});

const stable = {
  version: '1.2.0',
  notes: 'Faster installs',
  pub_date: '2026-12-01T10:00:00Z',
  platforms: {
    'windows-x86_64-nsis': { url: 'http://127.0.0.1/z-1.2.0-setup.exe', signature: 'c2ln' },
    'linux-x86_64': { url: 'http://127.0.0.1/z-1.2.0.tar', signature: 'c2ln' },
  },
};
const dev = { ...stable, version: '1.3.0-beta.1', notes: 'Preview' };

test('the update endpoint answers 204, the stable manifest, or the dev manifest for a valid channel token', async () => {
  assert.equal((await admin(env.host, 'POST', '/admin/launcher-releases', { manifest: stable })).status, 200);
  assert.equal(
    (await admin(env.host, 'POST', '/admin/launcher-releases', { channel: 'dev', manifest: dev })).status,
    200,
  );
  assert.equal(
    (await admin(env.host, 'POST', '/admin/launcher-releases', { manifest: { ...stable, version: 'one' } })).status,
    400,
  );

  const now = Date.now();
  const valid = await signChannelToken('user-1', now);
  const expired = await signChannelToken('user-1', now - 3600_000);
  const rows = [
    // path after /updates/launcher/, token, status, offered version
    ['windows/1.2.0', undefined, 204],
    ['windows/1.0.0', undefined, 200, '1.2.0'],
    ['windows/1.2.0', valid, 200, '1.3.0-beta.1'],
    ['windows/1.3.0-beta.1', valid, 204],
    ['windows/1.0.0', expired, 401],
    ['windows/1.0.0', valid.slice(0, -2) + 'xx', 401],
    ['windows/1.0.0', 'not-a-jwt', 401],
    ['macos/1.0.0', undefined, 204],
    ['windows/one', undefined, 400],
    ['windows/1.0.%', undefined, 400],
    ['%E0%A4%A/1.0.0', undefined, 400],
    ['windows', undefined, 404],
  ];
  for (const [path, token, status, version] of rows) {
    const headers = token === undefined ? {} : { Authorization: `Bearer ${token}` };
    const response = await fetch(`${env.host.siteUrl}/updates/launcher/${path}`, { headers });
    assert.equal(response.status, status, `${path} with ${token ? 'a token' : 'no token'}`);
    if (version) assert.equal((await response.json()).version, version, path);
  }

  const manifest = await (await fetch(`${env.host.siteUrl}/updates/launcher/windows/1.0.0`)).json();
  assert.deepEqual(manifest, stable);
});
