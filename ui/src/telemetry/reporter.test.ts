import type { RecordEventArgs, TelemetryEvent } from './event';
import { createReporter } from './reporter';

const checkFailed: TelemetryEvent = {
  severity: 'warning',
  area: 'update',
  code: 'update_check_failed',
  message: 'network: connection refused',
};

function setup({
  auth = true,
  userAgent = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15',
  version = '1.4.0',
} = {}) {
  const sent: RecordEventArgs[] = [];
  let now = 1_000_000;
  let holds = auth;
  const report = createReporter({
    authHolds: () => holds,
    send: async (args) => {
      sent.push(args);
    },
    launcherVersion: vi.fn(async () => version),
    userAgent: () => userAgent,
    now: () => now,
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    report,
    sent,
    settle,
    advance: (ms: number) => (now += ms),
    signIn: (value: boolean) => (holds = value),
  };
}

describe('telemetry reporter', () => {
  test('sends only while backend authentication holds, each distinct event once', async () => {
    const t = setup({ auth: false });
    t.report(checkFailed);
    await t.settle();
    expect(t.sent).toEqual([]);
    t.signIn(true);
    t.report(checkFailed);
    t.report(checkFailed);
    t.report({ ...checkFailed, message: 'other cause' });
    await t.settle();
    expect(t.sent).toEqual([
      { ...checkFailed, launcherVersion: '1.4.0', platform: 'linux' },
      { ...checkFailed, message: 'other cause', launcherVersion: '1.4.0', platform: 'linux' },
    ]);
  });

  test('at most twenty in any sixty seconds; a dropped event can pass later', async () => {
    const t = setup();
    for (let i = 1; i <= 21; i++) {
      t.report({ ...checkFailed, message: `failure ${i}` });
      t.advance(1000);
    }
    await t.settle();
    expect(t.sent).toHaveLength(20);
    expect(t.sent.at(-1)?.message).toBe('failure 20');
    // The oldest send was at 0 s; now it is 21 s. At 60 s it is still in the window.
    t.advance(39_000);
    t.report({ ...checkFailed, message: 'failure 21' });
    await t.settle();
    expect(t.sent).toHaveLength(20);
    t.advance(1);
    t.report({ ...checkFailed, message: 'failure 21' });
    await t.settle();
    expect(t.sent.at(-1)?.message).toBe('failure 21');
    expect(t.sent).toHaveLength(21);
  });

  test('messages are cut to 600 characters before deduplication', async () => {
    const t = setup();
    const long = 'x'.repeat(600);
    t.report({ ...checkFailed, message: `${long}${'a'.repeat(100)}` });
    t.report({ ...checkFailed, message: `${long}${'b'.repeat(100)}` });
    await t.settle();
    expect(t.sent).toHaveLength(1);
    expect(t.sent[0].message).toBe(long);
  });

  test('a cut never leaves half of a character, in any field the backend limits', async () => {
    const emoji = '\u{1F600}';
    const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
    const t = setup({ version: `1.${emoji.repeat(40)}` });
    const cases = [
      // The emoji's first half is unit 600: the whole emoji goes.
      { message: `${'x'.repeat(599)}${emoji}tail`, expected: 'x'.repeat(599) },
      // The emoji ends exactly at unit 600: it stays.
      { message: `${'y'.repeat(598)}${emoji}tail`, expected: `${'y'.repeat(598)}${emoji}` },
    ];
    for (const { message } of cases)
      t.report({ ...checkFailed, slug: emoji.repeat(40), message, context: emoji.repeat(1200) });
    await t.settle();
    expect(t.sent.map((args) => args.message)).toEqual(cases.map((c) => c.expected));
    const limits = { message: 600, slug: 64, launcherVersion: 64, context: 2000 } as const;
    for (const args of t.sent) {
      for (const [field, limit] of Object.entries(limits)) {
        const value = args[field as keyof typeof limits]!;
        expect(value.length, field).toBeLessThanOrEqual(limit);
        expect(value.length, field).toBeGreaterThanOrEqual(limit - 1);
        expect(lone.test(value), `${field} has a lone surrogate`).toBe(false);
      }
    }
  });

  test.each([
    {
      what: 'slug and structured context',
      event: {
        severity: 'error',
        area: 'update',
        code: 'update_install_failed',
        message: new Error('bad signature'),
        context: { version: '1.5.0' },
      },
      userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)',
      version: '',
      expected: {
        severity: 'error',
        area: 'update',
        code: 'update_install_failed',
        message: 'bad signature',
        platform: 'windows',
        context: '{"version":"1.5.0"}',
      },
    },
    {
      what: 'text context cut to 2000, absent message',
      event: {
        severity: 'error',
        area: 'install',
        code: 'install_or_launch_failed',
        slug: 'keyjam',
        context: 'c'.repeat(2100),
      },
      userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)',
      version: '2.0.0',
      expected: {
        severity: 'error',
        area: 'install',
        code: 'install_or_launch_failed',
        message: '',
        slug: 'keyjam',
        launcherVersion: '2.0.0',
        platform: 'macos',
        context: 'c'.repeat(2000),
      },
    },
    {
      what: 'context that cannot be written as JSON, unknown platform',
      event: { ...checkFailed, context: { big: 1n } },
      userAgent: 'SomethingElse/1.0',
      version: '1.4.0',
      expected: { ...checkFailed, launcherVersion: '1.4.0' },
    },
  ] as const)('fields: $what', async ({ event, userAgent, version, expected }) => {
    const t = setup({ userAgent, version });
    t.report(event as TelemetryEvent);
    await t.settle();
    expect(t.sent).toEqual([expected]);
  });

  test('never raises, and a failed send still uses up its key', async () => {
    let calls = 0;
    const report = createReporter({
      authHolds: () => true,
      send: () => {
        calls++;
        throw new Error('offline');
      },
      launcherVersion: () => Promise.reject('no window'),
      userAgent: () => '',
      now: () => 0,
    });
    expect(() => report(checkFailed)).not.toThrow();
    expect(() => report(checkFailed)).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toBe(1);
  });
});
