import { act, render } from '@testing-library/react';

import { fakeLauncher } from '../testing/fakeLauncher';
import { backendReadLimitMs } from '../backend/timeLimit';
import { resetUpdaterForTests, updateCheckLimitMs } from './flow';
import { getUpdateState } from './updateState';
import { hourMs, UpdaterProvider, useUpdater, type Updater } from './UpdaterProvider';

const backend = vi.hoisted(() => ({ auth: false, report: vi.fn(), mint: vi.fn() }));
vi.mock('../telemetry/telemetry', () => ({ report: backend.report, backendAuthHolds: () => backend.auth }));
vi.mock('../backend/clients', () => ({ backend: { mutation: backend.mint } }));

const handle = { rid: 4, version: '2.0.0', currentVersion: '1.0.0', date: '2026-12-01', body: 'notes' };
// The handle as the flow keeps it: with the headers its check was made with.
const found = { ...handle, headers: [] };

let current: Updater;
function Probe() {
  current = useUpdater();
  return null;
}
const mount = () =>
  render(
    <UpdaterProvider>
      <Probe />
    </UpdaterProvider>,
  );
const settle = () => act(async () => {});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let log: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  resetUpdaterForTests();
  backend.auth = false;
  backend.report.mockReset();
  backend.mint.mockReset();
  log = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

describe('start-up update', () => {
  test('offline: the gate waits for the check, then opens with nothing recorded', async () => {
    const check = deferred<unknown>();
    fakeLauncher({ 'updater.check': () => check.promise });
    mount();
    expect(current.boot).toBe('checking');
    check.reject('error sending request: connection refused');
    await settle();
    expect(current).toMatchObject({ boot: 'ready', lastChecked: null, available: null });
    expect(log).toHaveBeenCalledWith(
      '[launcher] startup update check failed:',
      'error sending request: connection refused',
    );
    expect(backend.report).toHaveBeenCalledWith({
      severity: 'warning',
      area: 'update',
      code: 'startup_update_check_failed',
      message: 'error sending request: connection refused',
    });
  });

  test('runs once per process even when set up twice; nothing found opens the gate', async () => {
    const launcher = fakeLauncher({ 'updater.check': () => null });
    mount().unmount();
    mount();
    await settle();
    expect(current.boot).toBe('ready');
    expect(current.lastChecked).not.toBeNull();
    expect(launcher.calls('updater.check')).toHaveLength(1);
  });

  test('installs a found update at once with its progress, then restarts', async () => {
    const seen: number[] = [];
    let launcher: ReturnType<typeof fakeLauncher>;
    launcher = fakeLauncher({
      'updater.check': () => handle,
      'updater.download_and_install': ({ onEvent }) => {
        const channel = `updater-channel-${onEvent}`;
        launcher.emit(channel, { event: 'Started', data: { contentLength: 2048 } });
        for (let i = 0; i < 4; i++) {
          launcher.emit(channel, { event: 'Progress', data: { chunkLength: 512 } });
          seen.push(getUpdateState().percent);
        }
        launcher.emit(channel, { event: 'Finished' });
        expect(getUpdateState().boot).toBe('updating');
        return null;
      },
    });
    mount();
    await settle();
    expect(seen).toEqual([25, 50, 75, 100]);
    // The check's headers again, and no time limit: the check's would cut a long download.
    expect(launcher.calls('updater.download_and_install')).toEqual([
      { rid: 4, onEvent: expect.any(Number), headers: [] },
    ]);
    expect(launcher.calls('process.restart')).toHaveLength(1);
    expect(current).toMatchObject({ boot: 'updating', available: null });
  });

  test('percent: rounding halves up, unknown size stays at 0', async () => {
    const rows = [
      { started: { contentLength: 8 }, chunks: [1, 3, 4], percents: [13, 50, 100] },
      { started: { contentLength: 3 }, chunks: [1, 1, 1], percents: [33, 67, 100] },
      { started: { contentLength: null }, chunks: [512, 512], percents: [0, 0] },
      { started: {}, chunks: [512], percents: [0] },
    ];
    for (const row of rows) {
      resetUpdaterForTests();
      const seen: number[] = [];
      let launcher: ReturnType<typeof fakeLauncher>;
      launcher = fakeLauncher({
        'updater.check': () => handle,
        'updater.download_and_install': ({ onEvent }) => {
          launcher.emit(`updater-channel-${onEvent}`, { event: 'Started', data: row.started });
          for (const chunkLength of row.chunks) {
            launcher.emit(`updater-channel-${onEvent}`, { event: 'Progress', data: { chunkLength } });
            seen.push(getUpdateState().percent);
          }
          return new Promise(() => {});
        },
      });
      const view = mount();
      await settle();
      expect(seen, JSON.stringify(row.started)).toEqual(row.percents);
      view.unmount();
    }
  });

  test('a check that never answers: the native side gets the limit, and the gate opens once it has passed', async () => {
    vi.useFakeTimers();
    const launcher = fakeLauncher({ 'updater.check': () => new Promise(() => {}) });
    mount();
    await settle();
    expect(launcher.calls('updater.check')).toEqual([{ timeout: updateCheckLimitMs }]);
    await act(() => vi.advanceTimersByTimeAsync(updateCheckLimitMs + 1_999));
    expect(current.boot).toBe('checking');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(current).toMatchObject({ boot: 'ready', lastChecked: null, available: null });
    expect(log).toHaveBeenCalledWith(
      '[launcher] startup update check failed:',
      'updater.check did not answer within 12000 ms',
    );
    expect(backend.report).toHaveBeenCalledWith(
      expect.objectContaining({ area: 'update', code: 'startup_update_check_failed' }),
    );
  });

  test('a failed download leaves the launcher usable, with no update offered', async () => {
    const launcher = fakeLauncher({
      'updater.check': () => handle,
      'updater.download_and_install': () => {
        throw 'Download request failed with status: 404 Not Found';
      },
    });
    mount();
    await settle();
    expect(current).toMatchObject({ boot: 'ready', available: null });
    expect(launcher.calls('process.restart')).toHaveLength(0);
    expect(log).toHaveBeenCalledWith(
      '[launcher] startup update check failed:',
      'Download request failed with status: 404 Not Found',
    );
  });
});

describe('checks', () => {
  test('dev-channel headers only while backend authentication holds', async () => {
    const rows = [
      { name: 'signed out', auth: false, mint: () => ({ token: 'tok' }), headers: undefined, mints: 0 },
      {
        name: 'dev tester',
        auth: true,
        mint: () => ({ token: 'tok' }),
        headers: [['Authorization', 'Bearer tok']],
        mints: 1,
      },
      { name: 'not a dev tester', auth: true, mint: () => ({ token: '' }), headers: undefined, mints: 1 },
      { name: 'null answer', auth: true, mint: () => null, headers: undefined, mints: 1 },
      {
        name: 'mint fails',
        auth: true,
        mint: () => Promise.reject(new Error('Server Error')),
        headers: undefined,
        mints: 1,
      },
    ];
    for (const row of rows) {
      resetUpdaterForTests();
      backend.auth = row.auth;
      backend.mint.mockReset().mockImplementation(row.mint);
      const launcher = fakeLauncher({ 'updater.check': () => null });
      const view = mount();
      await settle();
      await act(async () => current.checkNow());
      const calls = launcher.calls('updater.check');
      expect(calls, row.name).toHaveLength(2);
      for (const args of calls) expect(args?.headers, row.name).toEqual(row.headers);
      expect(backend.mint, row.name).toHaveBeenCalledTimes(row.mints * 2);
      view.unmount();
    }
    expect(log).toHaveBeenCalledWith('[launcher] dev-channel token mint failed:', 'Server Error');
    expect(backend.report).toHaveBeenCalledWith(
      expect.objectContaining({ severity: 'warning', area: 'update', code: 'dev_token_mint_failed' }),
    );
  });

  test('a token mint that never answers: the check goes out without the header once the read limit has passed', async () => {
    vi.useFakeTimers();
    backend.auth = true;
    backend.mint.mockImplementation(() => new Promise(() => {}));
    const launcher = fakeLauncher({ 'updater.check': () => null });
    mount();
    await act(() => vi.advanceTimersByTimeAsync(backendReadLimitMs - 1));
    expect(launcher.calls('updater.check')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(launcher.calls('updater.check')).toEqual([{ timeout: updateCheckLimitMs }]);
    expect(current.boot).toBe('ready');
    expect(log).toHaveBeenCalledWith(
      '[launcher] dev-channel token mint failed:',
      'devTesters:issueLauncherChannelToken did not answer within 5000 ms',
    );
  });

  test('the first hourly check comes one hour after the gate opens, and only offers', async () => {
    vi.useFakeTimers();
    const startup = deferred<unknown>();
    let answer: unknown = startup.promise;
    const launcher = fakeLauncher({ 'updater.check': () => answer });
    mount();
    await act(() => vi.advanceTimersByTimeAsync(updateCheckLimitMs - 1));
    expect(current.boot).toBe('checking');
    expect(launcher.calls('updater.check')).toHaveLength(1);

    answer = handle;
    startup.resolve(null);
    await settle();
    expect(current.boot).toBe('ready');
    await act(() => vi.advanceTimersByTimeAsync(hourMs - 1));
    expect(launcher.calls('updater.check')).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(launcher.calls('updater.check')).toHaveLength(2);
    expect(current.available).toEqual(found);
    expect(launcher.calls('updater.download_and_install')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(hourMs));
    expect(launcher.calls('updater.check')).toHaveLength(3);
  });

  test('a failed check keeps what the last one found', async () => {
    let answer: () => unknown = () => handle;
    fakeLauncher({ 'updater.check': () => answer() });
    mount();
    await settle();
    await act(async () => current.checkNow());
    const kept = { available: current.available, lastChecked: current.lastChecked };
    expect(kept.available).toEqual(found);
    answer = () => {
      throw 'timed out';
    };
    await act(async () => current.checkNow());
    expect(current).toMatchObject({ ...kept, checking: false });
    expect(log).toHaveBeenCalledWith('[launcher] update check failed:', 'timed out');
    expect(backend.report).toHaveBeenCalledWith({
      severity: 'warning',
      area: 'update',
      code: 'update_check_failed',
      message: 'timed out',
    });
  });
});

describe('installNow', () => {
  test('refused with nothing available or while installing; a failure is reported and clears installing', async () => {
    const install = deferred<unknown>();
    let answer: unknown = null;
    const launcher = fakeLauncher({
      'updater.check': () => answer,
      'updater.download_and_install': () => install.promise,
    });
    mount();
    await settle();
    await act(async () => current.installNow());
    expect(launcher.calls('updater.download_and_install')).toHaveLength(0);

    answer = handle;
    await act(async () => current.checkNow());
    await act(async () => current.installNow());
    await act(async () => current.installNow());
    expect(current).toMatchObject({ installing: true, percent: 0 });
    expect(launcher.calls('updater.download_and_install')).toHaveLength(1);

    install.reject('signature mismatch');
    await settle();
    expect(current).toMatchObject({ installing: false, available: found, boot: 'ready' });
    expect(launcher.calls('process.restart')).toHaveLength(0);
    expect(log).toHaveBeenCalledWith('[launcher] update install failed:', 'signature mismatch');
    expect(backend.report).toHaveBeenCalledWith({
      severity: 'error',
      area: 'update',
      code: 'update_install_failed',
      message: 'signature mismatch',
      context: { version: '2.0.0' },
    });
  });
});
