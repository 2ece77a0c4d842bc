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
      manifestUrl: null,
      manifestSha256: null,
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

test('a package with a manifest is published with it; a held-back update waits for the admin route', async () => {
  const packagesDir = mkdtempSync(join(tmpdir(), 'zandori-packages-'));
  const files = {
    'goo-arena-0.9.0.zip': 'PK\u0003\u0004 old',
    'goo-arena-0.9.0.manifest.json': '{"old":1}',
    'goo-arena-0.9.1.zip': 'PK\u0003\u0004 new',
    'goo-arena-0.9.1.manifest.json': '{"new":1}',
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(join(packagesDir, name), text);
  const release = (version, extra) => ({
    slug: 'goo-arena',
    version,
    file: `goo-arena-${version}.zip`,
    manifest: `goo-arena-${version}.manifest.json`,
    archiveType: 'zip',
    entrypoint: 'bin/goo-arena',
    ...extra,
  });
  writeFileSync(
    join(packagesDir, 'packages.json'),
    JSON.stringify([release('0.9.0'), release('0.9.1', { publishAtStart: false })]),
  );
  const env = await startTestHost({ packagesDir });
  try {
    const first = await installTarget(env.host);
    assert.equal(first.version, '0.9.0');
    assert.equal(first.manifestUrl, `${env.host.siteUrl}/packages/goo-arena-0.9.0.manifest.json`);
    assert.equal(first.manifestSha256, sha256(files['goo-arena-0.9.0.manifest.json']));

    const published = await fetch(`${env.host.siteUrl}/admin/publish-package`, {
      method: 'POST',
      body: JSON.stringify({ file: 'goo-arena-0.9.1.zip' }),
    });
    assert.equal(published.status, 200);
    const second = await installTarget(env.host);
    assert.equal(second.version, '0.9.1');
    assert.equal(second.manifestSha256, sha256(files['goo-arena-0.9.1.manifest.json']));

    const unknown = await fetch(`${env.host.siteUrl}/admin/publish-package`, {
      method: 'POST',
      body: JSON.stringify({ file: 'goo-arena-9.zip' }),
    });
    assert.equal(unknown.status, 400);
  } finally {
    await env.host.close();
  }
});

test('packages answer one Range request with its bytes, and the whole file when If-Range names another version', async () => {
  const packagesDir = mkdtempSync(join(tmpdir(), 'zandori-packages-'));
  const bytes = Buffer.from('PK\u0003\u0004 0123456789abcdefghij');
  writePackages(packagesDir, bytes);
  const env = await startTestHost({ packagesDir });
  try {
    const url = `${env.host.siteUrl}/packages/goo-arena-0.9.0.zip`;
    const whole = await fetch(url);
    const etag = whole.headers.get('etag');
    await whole.arrayBuffer();
    assert.ok(etag);
    const rows = [
      { name: 'middle', headers: { range: 'bytes=5-9' }, status: 206, body: bytes.subarray(5, 10) },
      { name: 'to the end', headers: { range: 'bytes=20-' }, status: 206, body: bytes.subarray(20) },
      { name: 'last bytes', headers: { range: 'bytes=-4' }, status: 206, body: bytes.subarray(bytes.length - 4) },
      { name: 'end beyond the file', headers: { range: 'bytes=21-999' }, status: 206, body: bytes.subarray(21) },
      {
        name: 'same version',
        headers: { range: 'bytes=0-3', 'if-range': etag },
        status: 206,
        body: bytes.subarray(0, 4),
      },
      { name: 'other version', headers: { range: 'bytes=0-3', 'if-range': '"other"' }, status: 200, body: bytes },
      { name: 'several ranges', headers: { range: 'bytes=0-1,4-5' }, status: 200, body: bytes },
      { name: 'beyond the file', headers: { range: `bytes=${bytes.length}-` }, status: 416, body: Buffer.alloc(0) },
    ];
    for (const row of rows) {
      const response = await fetch(url, { headers: row.headers });
      assert.equal(response.status, row.status, row.name);
      assert.deepEqual(Buffer.from(await response.arrayBuffer()), row.body, row.name);
      if (row.status === 206) {
        assert.match(response.headers.get('content-range'), new RegExp(`^bytes \\d+-\\d+/${bytes.length}$`), row.name);
        assert.equal(Number(response.headers.get('content-length')), row.body.length, row.name);
      }
    }
  } finally {
    await env.host.close();
  }
});
