import { fakeLauncher } from '../testing/fakeLauncher';
import { invoke, listen } from './commands';
import { minimizeWindow, requestClose } from './window';
import { checkForUpdate } from '../update/nativeUpdater';

describe('outside the launcher', () => {
  test('native calls are skipped, not failed', async () => {
    expect(window.__zandori).toBeUndefined();
    await expect(invoke('tool_installed_version', { slug: 'keyjam' })).resolves.toBeUndefined();
    await expect(invoke('running_games')).resolves.toBeUndefined();
    await expect(checkForUpdate([], 10_000)).resolves.toBeNull();
    const handler = vi.fn();
    const unlisten = listen('install-progress', handler);
    expect(() => unlisten()).not.toThrow();
    expect(() => {
      minimizeWindow();
      requestClose();
    }).not.toThrow();
  });
});

describe('inside the launcher', () => {
  test('commands carry their arguments and native errors stay strings', async () => {
    const launcher = fakeLauncher({
      tool_installed_version: ({ slug }) => (slug === 'keyjam' ? '1.2.3' : null),
      launch_tool: ({ slug }) => {
        throw `Unknown tool "${slug}"`;
      },
    });
    await expect(invoke('tool_installed_version', { slug: 'keyjam' })).resolves.toBe('1.2.3');
    await expect(invoke('launch_tool', { slug: 'nope' })).rejects.toBe('Unknown tool "nope"');
    expect(launcher.calls('tool_installed_version')).toEqual([{ slug: 'keyjam' }]);
  });

  test('a failed window operation is logged, never thrown', async () => {
    fakeLauncher({
      'window.minimize': () => {
        throw 'no window';
      },
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    minimizeWindow();
    await vi.waitFor(() => expect(log).toHaveBeenCalledWith('[launcher] minimize failed:', 'no window'));
  });

  test('listeners get the payload and can be removed', () => {
    const launcher = fakeLauncher();
    const seen: unknown[] = [];
    const unlisten = listen('install-progress', (e) => seen.push(e.payload.slug));
    launcher.emit('install-progress', { slug: 'keyjam', phase: 'download', downloaded: 1, total: 2, bps: 0 });
    unlisten();
    launcher.emit('install-progress', { slug: 'crowd-quiz', phase: 'done', downloaded: 0, total: 0, bps: 0 });
    expect(seen).toEqual(['keyjam']);
  });
});
