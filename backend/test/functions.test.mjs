import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { FIRST_NOTICE } from '../convex/init.ts';
import { verifyChannelToken } from '../convex/lib/channelToken.ts';
import { player, seededRuntime, SHA, tester } from './support.mjs';

let rt;
before(async () => {
  rt = await seededRuntime();
  await rt.runInternal('mutation', 'devTesters:setDevTester', { email: 'tester@example.com', devTester: true });
  await rt.runInternal('mutation', 'programs:upsert', {
    slug: 'locked',
    name: 'Locked',
    kind: 'game',
    status: 'soon',
    devUnlock: false,
  });
  const release = (slug, version, extra = {}) =>
    rt.runInternal('mutation', 'toolVersions:publish', {
      productSlug: slug,
      version,
      releaseNotes: `notes ${version}`,
      url: `http://127.0.0.1/${slug}-${version}`,
      sha256: SHA,
      ...extra,
    });
  await release('keyjam', '1.0.0', { archiveType: 'nsis' });
  await release('keyjam', '1.1.0', { archiveType: 'nsis', entrypoint: 'keyjam.exe' });
  await release('goo-arena', '0.9.0', { archiveType: 'zip', entrypoint: 'bin/goo-arena' });
  await release('gearshift', '0.1.0', { archiveType: 'zip', entrypoint: 'gearshift' });
  await release('locked', '0.0.1', { archiveType: 'zip', entrypoint: 'locked' });
});

const call = async (path, args, identity) => (await rt.callPublic(path, args, identity)).result;

test('getInstallTarget answers unreleased programs only to dev testers', async () => {
  const rows = [
    // slug, identity, expected version or null
    ['keyjam', undefined, '1.1.0'],
    ['keyjam', player, '1.1.0'],
    ['goo-arena', player, '0.9.0'],
    ['crowd-quiz', player, null], // live, nothing released yet
    ['gearshift', undefined, null],
    ['gearshift', player, null],
    ['gearshift', tester, '0.1.0'],
    ['gearshift', { ...tester, emailVerified: false }, null],
    ['locked', tester, null], // not unlocked for testers
    ['no-such-program', tester, null],
  ];
  for (const [slug, identity, expected] of rows) {
    const target = await call('toolVersions:getInstallTarget', { slug }, identity);
    assert.equal(target?.version ?? null, expected, `${slug} for ${identity?.subject ?? 'nobody'}`);
  }
  assert.deepEqual(await call('toolVersions:getInstallTarget', { slug: 'goo-arena' }, player), {
    version: '0.9.0',
    url: 'http://127.0.0.1/goo-arena-0.9.0',
    entrypoint: 'bin/goo-arena',
    archiveType: 'zip',
    sha256: SHA,
    manifestUrl: null,
    manifestSha256: null,
  });
});

test('getPublicLatest shows the newest release of live programs only', async () => {
  assert.deepEqual(await call('toolVersions:getPublicLatest', { productSlug: 'keyjam' }), {
    version: '1.1.0',
    releaseNotes: 'notes 1.1.0',
  });
  assert.equal(await call('toolVersions:getPublicLatest', { productSlug: 'gearshift' }, tester), null);
  assert.equal(await call('toolVersions:getPublicLatest', { productSlug: 'crowd-quiz' }), null);
});

test('amIDevTester follows the verified e-mail, case-insensitively', async () => {
  assert.equal(await call('devTesters:amIDevTester', {}), false);
  assert.equal(await call('devTesters:amIDevTester', {}, player), false);
  assert.equal(await call('devTesters:amIDevTester', {}, tester), true);
  assert.equal(await call('devTesters:amIDevTester', {}, { ...tester, email: undefined }), false);
});

test('issueLauncherChannelToken: refused signed out, empty for players, a verifiable expiring token for testers', async () => {
  await assert.rejects(call('devTesters:issueLauncherChannelToken', {}), /UNAUTHENTICATED/);
  assert.deepEqual(await call('devTesters:issueLauncherChannelToken', {}, player), { token: null, expiresAt: null });
  const { token, expiresAt } = await call('devTesters:issueLauncherChannelToken', {}, tester);
  assert.equal(await verifyChannelToken(token, Date.now()), 'dev');
  assert.equal(await verifyChannelToken(token, expiresAt + 1000), null);
  const [header, payload, signature] = token.split('.');
  const flipped = signature[0] === 'A' ? 'B' + signature.slice(1) : 'A' + signature.slice(1);
  assert.equal(await verifyChannelToken(`${header}.${payload}.${flipped}`, Date.now()), null);
  const unsigned = `${Buffer.from('{"alg":"none"}').toString('base64url')}.${payload}.`;
  assert.equal(await verifyChannelToken(unsigned, Date.now()), null);
});

test('recordEvent needs an identity and caps field sizes', async () => {
  const event = { severity: 'warning', area: 'update', code: 'update_check_failed', message: 'boom' };
  await assert.rejects(call('telemetry:recordEvent', event), /UNAUTHENTICATED/);
  const oversized = [
    { message: 'm'.repeat(601) },
    { context: 'c'.repeat(2001) },
    { code: 'c'.repeat(129) },
    { slug: 's'.repeat(65) },
  ];
  for (const extra of oversized) {
    await assert.rejects(
      call('telemetry:recordEvent', { ...event, ...extra }, player),
      /FIELD_TOO_LONG/,
      Object.keys(extra)[0],
    );
  }
  await call('telemetry:recordEvent', { ...event, message: 'm'.repeat(600), slug: 'keyjam', context: '{}' }, player);
  const stored = await rt.t.run((ctx) => ctx.db.query('telemetryEvents').collect());
  assert.equal(stored.length, 1);
  assert.equal(stored[0].userSubject, player.subject);
  assert.equal(stored[0].slug, 'keyjam');
});

test('arguments of the wrong type are refused by the validators', async () => {
  const rows = [
    ['toolVersions:getPublicLatest', { productSlug: 1 }],
    ['toolVersions:getPublicLatest', {}],
    ['toolVersions:getInstallTarget', { slug: null }],
    ['toolVersions:getInstallTarget', { slug: 'keyjam', extra: 1 }],
    ['devTesters:amIDevTester', { unexpected: true }],
    ['statusBanner:getStatusBanner', { version: 1 }],
    ['telemetry:recordEvent', { severity: 'warning', area: 'a', code: 'c' }],
    ['telemetry:recordEvent', { severity: 'info', area: 'update', code: 'c', message: 'm' }],
    ['telemetry:recordEvent', { severity: 'warning', area: 'a', code: 'c', message: 'm', context: { a: 1 } }],
  ];
  for (const [path, args] of rows) {
    await assert.rejects(call(path, args, player), /Validator error/, `${path} ${JSON.stringify(args)}`);
  }
});

test('internal and unknown functions cannot be called by clients', async () => {
  for (const path of [
    'devTesters:setDevTester',
    'statusBanner:setStatusBanner',
    'emails:enqueue',
    'launcherReleases:publish',
    'nope:nothing',
    'toolVersions:missing',
    '../schema:default',
  ]) {
    await assert.rejects(rt.callPublic(path, {}, tester), /Could not find public function/, path);
  }
});

test('init seeds the catalogue and a first notice once, however often it runs', async () => {
  const programs = () => rt.t.run((ctx) => ctx.db.query('programs').collect());
  assert.deepEqual(await call('statusBanner:getStatusBanner', {}), { ...FIRST_NOTICE, version: 1 });
  await rt.t.run(async (ctx) =>
    ctx.db.patch(
      (
        await ctx.db
          .query('programs')
          .withIndex('by_slug', (q) => q.eq('slug', 'keyjam'))
          .unique()
      )._id,
      { status: 'soon' },
    ),
  );
  await rt.runInternal('mutation', 'statusBanner:clearStatusBanner', {});
  await rt.runInternal('mutation', 'init', {});
  await rt.runInternal('mutation', 'init', {});
  const slugs = (await programs())
    .map((p) => p.slug)
    .filter((slug) => slug !== 'locked')
    .sort();
  assert.deepEqual(slugs, ['crowd-quiz', 'gearshift', 'goo-arena', 'heartbar', 'keyjam', 'sky-quarry']);
  assert.equal((await programs()).find((p) => p.slug === 'keyjam').status, 'live', 'the catalogue is brought back');
  assert.equal(await call('statusBanner:getStatusBanner', {}), null, 'a withdrawn notice stays withdrawn');
});

test('status banner: each change is a new version, clearing withdraws it', async () => {
  await rt.runInternal('mutation', 'statusBanner:setStatusBanner', { severity: 'warning', message: 'Maintenance' });
  const first = await call('statusBanner:getStatusBanner', {});
  await rt.runInternal('mutation', 'statusBanner:setStatusBanner', { severity: 'critical', message: 'Outage' });
  const second = await call('statusBanner:getStatusBanner', {});
  assert.equal(first.message, 'Maintenance');
  assert.deepEqual(second, { severity: 'critical', message: 'Outage', version: first.version + 1 });
  await rt.runInternal('mutation', 'statusBanner:clearStatusBanner', {});
  assert.equal(await call('statusBanner:getStatusBanner', {}), null);
});

test('publishing refuses releases the launcher could not install', async () => {
  const base = { productSlug: 'keyjam', version: '2.0.0', releaseNotes: '', url: 'http://x/y', sha256: SHA };
  const rows = [
    [{ productSlug: 'ghost' }, /Unknown program/],
    [{ sha256: 'XYZ' }, /sha256/],
    [{ archiveType: 'zip' }, /entrypoint/],
    [{ archiveType: 'zip', entrypoint: 'k', manifestUrl: 'http://x/m.json' }, /go together/],
    [{ archiveType: 'zip', entrypoint: 'k', manifestSha256: SHA }, /go together/],
    [{ archiveType: 'zip', entrypoint: 'k', manifestUrl: 'http://x/m.json', manifestSha256: 'AB' }, /manifestSha256/],
    [{ archiveType: 'nsis', manifestUrl: 'http://x/m.json', manifestSha256: SHA }, /Only a zip release/],
  ];
  for (const [change, error] of rows) {
    await assert.rejects(rt.runInternal('mutation', 'toolVersions:publish', { ...base, ...change }), error);
  }
});

test("recordEvent is cut per account above what the interface's reporter can send", async () => {
  const event = { severity: 'error', area: 'install', code: 'install_or_launch_failed', message: 'burst' };
  const flooder = { subject: 'user-flooder', email: 'flood@example.com', emailVerified: true };
  const other = { subject: 'user-other', email: 'other@example.com', emailVerified: true };
  const stored = async (subject) =>
    (
      await rt.t.run((ctx) =>
        ctx.db
          .query('telemetryEvents')
          .withIndex('by_user', (q) => q.eq('userSubject', subject))
          .collect(),
      )
    ).length;
  // The limiter reads the deployment clock; holding it still makes the cut exact.
  const wallClock = Date.now;
  let now = wallClock();
  Date.now = () => now;
  try {
    const refusals = [];
    for (let i = 0; i < 100; i++) {
      await call('telemetry:recordEvent', { ...event, message: `burst ${i}` }, flooder).catch((error) =>
        refusals.push(error.data),
      );
    }
    assert.equal(await stored(flooder.subject), 30);
    assert.equal(refusals.length, 70);
    assert.ok(
      refusals.every((data) => data.code === 'RATE_LIMITED' && data.retryAfterMs > 0),
      JSON.stringify(refusals[0]),
    );
    await call('telemetry:recordEvent', event, other);
    assert.equal(await stored(other.subject), 1, 'another account is not affected');

    now += 60_000;
    await call('telemetry:recordEvent', { ...event, message: 'a minute later' }, flooder);
    assert.equal(await stored(flooder.subject), 31, 'the limit refills with time');
  } finally {
    Date.now = wallClock;
  }
});

test('a missing setting fails the call that needs it and names the variable', async () => {
  const mail = { kind: 'confirmation', to: 'a@example.com', subject: 's', text: 't http://x', url: 'http://x' };
  const rows = [
    ['LAUNCHER_CHANNEL_SECRET', () => call('devTesters:issueLauncherChannelToken', {}, tester)],
    [
      'LAUNCHER_CHANNEL_SECRET',
      () => rt.fetch('/updates/launcher/windows/1.0.0', { headers: { Authorization: 'Bearer a.b.c' } }),
    ],
    ['RESEND_API_KEY', () => rt.runInternal('mutation', 'emails:send', mail)],
    ['MAIL_FROM', () => rt.runInternal('mutation', 'emails:send', mail)],
    ['BETTER_AUTH_SECRET', () => rt.fetch('/api/auth/get-session', { method: 'GET' })],
    ['WEBSITE_URL', () => rt.fetch('/api/auth/get-session', { method: 'GET' })],
  ];
  for (const [name, use] of rows) {
    const saved = process.env[name];
    delete process.env[name];
    try {
      await assert.rejects(use(), new RegExp(`Environment variable ${name} is not set`), name);
    } finally {
      process.env[name] = saved;
    }
  }
});

test('a secret is measured and used without the whitespace around it', async () => {
  const secret = process.env.LAUNCHER_CHANNEL_SECRET;
  const strong = 'k'.repeat(32);
  const rows = [
    { name: 'short', value: 'short', refused: true },
    { name: 'short but padded to length', value: `   ${'k'.repeat(31)}\n\t  `, refused: true },
    { name: 'long enough with a trailing newline', value: `${strong}\n`, refused: false },
  ];
  try {
    for (const row of rows) {
      process.env.LAUNCHER_CHANNEL_SECRET = row.value;
      const issue = call('devTesters:issueLauncherChannelToken', {}, tester);
      if (row.refused) {
        await assert.rejects(issue, /LAUNCHER_CHANNEL_SECRET is shorter than 32/, row.name);
        continue;
      }
      const { token } = await issue;
      // Signed with the secret itself, so a deployment whose setting lost the newline still accepts it.
      process.env.LAUNCHER_CHANNEL_SECRET = strong;
      assert.equal(await verifyChannelToken(token, Date.now()), 'dev', row.name);
    }
  } finally {
    process.env.LAUNCHER_CHANNEL_SECRET = secret;
  }
});

test('sample events: stored with a program, optional for old records, checked on the way in', async () => {
  const goo = await call('programs:sampleEvents', { slug: 'goo-arena' });
  assert.deepEqual(
    goo.map((sample) => sample.name),
    ['food', 'hunters', 'freeze'],
  );
  for (const sample of goo) assert.doesNotThrow(() => JSON.parse(sample.body), sample.name);
  assert.deepEqual(await call('programs:sampleEvents', { slug: 'locked' }), [], 'a record without them');
  assert.equal(await call('programs:sampleEvents', { slug: 'no-such-program' }), null);

  const program = { slug: 'rehearsed', name: 'Rehearsed', kind: 'game', status: 'live', devUnlock: false };
  const samples = [{ name: 'cheer', label: 'Cheer', body: '{"n":1}' }];
  await rt.runInternal('mutation', 'programs:upsert', { ...program, sampleEvents: samples });
  assert.deepEqual(await call('programs:sampleEvents', { slug: 'rehearsed' }), samples);
  for (const bad of [[{ name: 'cheer', body: '{}' }], [{ name: 'cheer', label: 'Cheer', body: 1 }], 'cheer']) {
    await assert.rejects(
      rt.runInternal('mutation', 'programs:upsert', { ...program, sampleEvents: bad }),
      /Validator error/,
      JSON.stringify(bad),
    );
  }
});
