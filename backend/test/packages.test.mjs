import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { startTestHost } from './support.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function writePackages(dir, bytes) {
  writeFileSync(join(dir, 'goo-arena-0.9.0.zip'), bytes);
  writeFileSync(
    join(dir, 'packages.json'),
    JSON.stringify([
      {
        slug: 'goo-arena',
        version: '0.9.0',
        file: 'goo-arena-0.9.0.zip',
        archiveType: 'zip',
        entrypoint: 'bin/goo-arena',
        releaseNotes: 'first',
      },
    ]),
  );
}

async function installTarget(host) {
  const response = await fetch(`${host.cloudUrl}/api/query`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ path: 'toolVersions:getInstallTarget', args: { slug: 'goo-arena' }, format: 'json' }),
  });
  return (await response.json()).value;
}

test('built packages are published with their sha256 and served over loopback', async () => {
  const packagesDir = mkdtempSync(join(tmpdir(), 'zandori-packages-'));
  const first = Buffer.from('PK\u0003\u0004 first build');
  writePackages(packagesDir, first);
  let env = await startTestHost({ packagesDir });
  try {
    const target = await installTarget(env.host);
    assert.deepEqual(target, {
      version: '0.9.0',
      url: `${env.host.siteUrl}/packages/goo-arena-0.9.0.zip`,
      entrypoint: 'bin/goo-arena',
      archiveType: 'zip',
      sha256: sha256(first),
    });
    const download = await fetch(target.url);
    assert.equal(download.headers.get('content-length'), String(first.length));
    assert.deepEqual(Buffer.from(await download.arrayBuffer()), first);

    // A rebuilt package replaces the release on the next start.
    await env.host.close();
    const second = Buffer.from('PK\u0003\u0004 second build');
    writePackages(packagesDir, second);
    env = await startTestHost({ packagesDir, dataDir: env.dataDir });
    assert.equal((await installTarget(env.host)).sha256, sha256(second));
  } finally {
    await env.host.close();
  }
});
