import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { getFunctionName } from 'convex/server';

import { backendReadLimitMs } from '../../backend/timeLimit';
import { forgetFavoritesForTests } from '../../catalogue/favorites';
import { fakeLauncher } from '../../testing/fakeLauncher';
import { initialUpdateState } from '../../update/UpdaterProvider';
import { BootGate } from '../shell/BootGate';
import { LoginDialogProvider, useLoginDialog } from '../shell/loginDialogState';
import { ProgramPage } from './ProgramPage';

const seams = vi.hoisted(() => ({
  account: { signedIn: true, backendAuthenticated: true },
  accountListeners: new Set<() => void>(),
  reads: { open: 0 },
  devTester: false,
  latest: undefined as unknown,
  subscriptions: [] as [string, unknown][],
  installTarget: vi.fn(),
  report: vi.fn(),
}));

vi.mock('convex/react', () => ({
  useQuery: (ref: never, args: unknown) => {
    const name = getFunctionName(ref);
    seams.subscriptions.push([name, args]);
    if (args === 'skip') return undefined;
    return name === 'devTesters:amIDevTester' ? seams.devTester : seams.latest;
  },
}));
vi.mock('../../backend/clients', async () => {
  const { fakeWatchQuery } = await import('../../testing/fakeQueries');
  const fake = fakeWatchQuery(
    (name, args) => seams.installTarget(name, args),
    (ref) => getFunctionName(ref as never),
  );
  seams.reads = fake.state;
  return { backend: { watchQuery: fake.watchQuery } };
});
vi.mock('../../backend/account', async () => {
  const { useSyncExternalStore } = await import('react');
  const subscribe = (listener: () => void) => {
    seams.accountListeners.add(listener);
    return () => seams.accountListeners.delete(listener);
  };
  const user = { user: { id: 'u1', name: 'Mira', email: 'mira@example.com' }, session: { id: 's1', token: 't' } };
  return {
    useAccount: () => {
      const { signedIn, backendAuthenticated } = useSyncExternalStore(subscribe, () => seams.account);
      return { session: signedIn ? user : null, pending: false, backendAuthenticated };
    },
  };
});
const setAccount = (account: Partial<typeof seams.account>) =>
  act(() => {
    seams.account = { ...seams.account, ...account };
    seams.accountListeners.forEach((listener) => listener());
  });
vi.mock('../../telemetry/telemetry', () => ({ report: seams.report }));

function LoginFlag() {
  return <output aria-label="login">{useLoginDialog().open ? 'open' : 'closed'}</output>;
}

function renderPage(slug = 'goo-arena') {
  return render(
    <LoginDialogProvider>
      <ProgramPage slug={slug} />
      <LoginFlag />
    </LoginDialogProvider>,
  );
}

/** A mouse press and release on `target`; a dialog listens for presses outside from the task after it opens. */
async function press(target: Element) {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  await act(async () => {
    fireEvent.pointerDown(target, { button: 0 });
    fireEvent.pointerUp(target, { button: 0 });
    fireEvent.click(target);
  });
}

function deferred() {
  let resolve!: (value: null) => void;
  let reject!: (error: string) => void;
  const promise = new Promise<null>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const target = (version: string, extra: object = {}) => ({
  version,
  url: 'http://127.0.0.1:3211/packages/goo-arena.zip',
  entrypoint: 'bin/goo-arena',
  archiveType: 'zip',
  ...extra,
});
const actionButton = () =>
  screen.getByRole('button', { name: /^(Install|Play|Installing|Updating|Launching|Coming soon)/ });
const statusLine = () => document.querySelector('.status-line')?.textContent ?? null;

beforeEach(() => {
  localStorage.clear();
  forgetFavoritesForTests();
  Object.assign(seams, {
    account: { signedIn: true, backendAuthenticated: true },
    devTester: false,
    latest: undefined,
    subscriptions: [],
  });
  seams.installTarget.mockReset();
  seams.report.mockReset();
});

describe('pressing the action button', () => {
  afterEach(() => vi.useRealTimers());

  test('signed out: opens the login dialog and asks neither backend nor native side', async () => {
    seams.account = { signedIn: false, backendAuthenticated: false };
    const launcher = fakeLauncher({ tool_installed_version: () => '1.0.0' });
    renderPage();
    expect(await screen.findByRole('button', { name: 'Play' })).toBeEnabled();
    fireEvent.click(actionButton());
    expect(screen.getByRole('status', { name: 'login' })).toHaveTextContent('open');
    expect(actionButton()).toHaveTextContent('Play');
    expect(seams.installTarget).not.toHaveBeenCalled();
    expect(launcher.invoke.mock.calls.map(([name]) => name)).toEqual(['tool_installed_version', 'tool_install_info']);
  });

  test('one press, one action: clicks while the release read is held do nothing', async () => {
    const read = deferred();
    seams.installTarget.mockReturnValue(read.promise);
    const launcher = fakeLauncher({ tool_installed_version: () => '1.2.0' });
    renderPage();
    await screen.findByRole('button', { name: 'Play' });
    fireEvent.click(actionButton());
    fireEvent.click(actionButton());
    // Held from the press on, with its label kept until a step starts.
    expect(actionButton()).toHaveTextContent('Play');
    expect(actionButton()).toBeDisabled();
    fireEvent.click(actionButton());
    await act(async () => (read.resolve as (value: unknown) => void)(target('1.2.0')));
    await screen.findByRole('button', { name: 'Play' });
    expect(seams.installTarget).toHaveBeenCalledTimes(1);
    expect(launcher.calls('launch_tool')).toEqual([{ slug: 'goo-arena' }]);
  });

  test('signed in before the backend has accepted the session: the press waits for it, then acts once', async () => {
    seams.account = { signedIn: true, backendAuthenticated: false };
    seams.installTarget.mockResolvedValue(target('1.2.0'));
    const launcher = fakeLauncher({ tool_installed_version: () => '1.2.0' });
    renderPage();
    await screen.findByRole('button', { name: 'Play' });
    fireEvent.click(actionButton());
    await act(async () => {});
    expect(screen.getByRole('status', { name: 'login' })).toHaveTextContent('closed');
    expect(seams.installTarget).not.toHaveBeenCalled();
    setAccount({ backendAuthenticated: true });
    await vi.waitFor(() => expect(launcher.calls('launch_tool')).toEqual([{ slug: 'goo-arena' }]));
    expect(seams.installTarget).toHaveBeenCalledTimes(1);
  });

  // The release cannot be read: the backend refuses, never answers, or never
  // accepts the session. What is installed starts; nothing installed fails.
  test.each([
    { name: 'read fails, installed', fault: 'fails', installed: '1.0.0', launches: true },
    { name: 'read never answers, installed', fault: 'hangs', installed: '1.0.0', launches: true },
    { name: 'session never accepted, installed', fault: 'no auth', installed: '1.0.0', launches: true },
    { name: 'read fails, not installed', fault: 'fails', installed: null, launches: false },
    { name: 'read never answers, not installed', fault: 'hangs', installed: null, launches: false },
  ])('$name', async ({ fault, installed, launches }) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    if (fault === 'no auth') seams.account = { signedIn: true, backendAuthenticated: false };
    const hanging = deferred();
    seams.installTarget.mockImplementation(() =>
      fault === 'fails'
        ? Promise.reject(new Error('[CONVEX Q(toolVersions:getInstallTarget)] Server Error'))
        : hanging.promise,
    );
    const launcher = fakeLauncher({ tool_installed_version: () => installed });
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
    renderPage();
    await act(() => vi.advanceTimersByTimeAsync(0));
    fireEvent.click(actionButton());
    await act(() => vi.advanceTimersByTimeAsync(backendReadLimitMs));
    await act(() => vi.advanceTimersByTimeAsync(0));

    const reason = {
      fails: '[CONVEX Q(toolVersions:getInstallTarget)] Server Error',
      hangs: 'toolVersions:getInstallTarget did not answer within 5000 ms',
      'no auth': 'backend authentication did not answer within 5000 ms',
    }[fault]!;
    // An abandoned read is dropped: a late answer starts nothing.
    expect(seams.reads.open).toBe(0);
    expect(launcher.calls('install_tool')).toEqual([]);
    if (launches) {
      expect(launcher.calls('launch_tool')).toEqual([{ slug: 'goo-arena' }]);
      expect(console.mock.calls).toEqual([['[launcher] release read failed, starting the installed version:', reason]]);
      expect(statusLine()).toBe(`Version ${installed}`);
      expect(seams.report).not.toHaveBeenCalled();
    } else {
      expect(launcher.calls('launch_tool')).toEqual([]);
      expect(statusLine()).toBe("Couldn't install this program. Check your internet connection and try again.");
      expect(console.mock.calls).toEqual([['[launcher] launch/install failed:', reason]]);
      expect(seams.report).toHaveBeenCalledTimes(1);
    }
    expect(actionButton()).toBeEnabled();
    (hanging.resolve as (value: unknown) => void)(target('2.0.0'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(launcher.calls('launch_tool')).toHaveLength(launches ? 1 : 0);
  });

  test.each([
    { name: 'same version launches at once', installed: '1.2.0', version: '1.2.0', busy: null, install: false },
    {
      name: 'a newer installed version is replaced',
      installed: '1.3.0',
      version: '1.2.0',
      busy: 'Updating...',
      install: true,
    },
    { name: 'nothing installed installs', installed: null, version: '0.9.1', busy: 'Installing...', install: true },
  ])('$name', async ({ installed, version, busy, install }) => {
    const manifest = { manifestUrl: 'https://packages.test/goo.manifest.json', manifestSha256: 'cd'.repeat(32) };
    seams.installTarget.mockResolvedValue(target(version, { sha256: 'ab'.repeat(32), ...manifest }));
    const installing = deferred();
    const launching = deferred();
    let current: string | null = 'stale';
    const launcher = fakeLauncher({
      tool_installed_version: () => current,
      install_tool: () => installing.promise,
      launch_tool: () => launching.promise,
    });
    renderPage();
    await screen.findByRole('button', { name: 'Play' });
    // Changed elsewhere since the page was created: the press must ask again.
    current = installed;
    fireEvent.click(actionButton());

    if (busy) {
      expect(await screen.findByRole('button', { name: busy })).toBeDisabled();
      expect(launcher.calls('install_tool')).toEqual([
        { slug: 'goo-arena', ...target(version), sha256: 'ab'.repeat(32), ...manifest },
      ]);
      act(() =>
        launcher.emit('install-progress', {
          slug: 'goo-arena',
          phase: 'download',
          downloaded: 1536,
          total: 3221225472,
          bps: 1048576,
        }),
      );
      expect(screen.getByText('1.5 KB / 3.00 GB · 1.0 MB/s · 0%')).toBeInTheDocument();
      expect(screen.getByText(installed ? 'Downloading update' : 'Downloading')).toBeInTheDocument();
      await act(async () => installing.resolve(null));
    }
    expect(await screen.findByRole('button', { name: 'Launching...' })).toBeDisabled();
    expect(document.querySelector('.progress-strip')).toBeNull();
    expect(launcher.calls('launch_tool')).toEqual([{ slug: 'goo-arena' }]);
    await act(async () => launching.resolve(null));

    expect(await screen.findByRole('button', { name: 'Play' })).toBeEnabled();
    // Without an install the page keeps what it read at creation.
    expect(statusLine()).toBe(`Version ${install ? version : 'stale'}`);
    expect(launcher.calls('install_tool')).toHaveLength(install ? 1 : 0);
    expect(seams.installTarget).toHaveBeenCalledWith('toolVersions:getInstallTarget', { slug: 'goo-arena' });
    expect(seams.report).not.toHaveBeenCalled();
  });

  test('no release: the note, and nothing installed, started or reported', async () => {
    seams.installTarget.mockResolvedValue(null);
    const launcher = fakeLauncher();
    renderPage();
    fireEvent.click(actionButton());
    expect(await screen.findByText('No release yet - check back soon.')).toBeInTheDocument();
    expect(launcher.calls('install_tool')).toEqual([]);
    expect(launcher.calls('launch_tool')).toEqual([]);
    expect(seams.report).not.toHaveBeenCalled();
    expect(actionButton()).toHaveTextContent('Install');
  });

  test.each([
    { step: 'backend read', fault: { read: 'Uncaught Error: boom' }, text: 'Uncaught Error: boom' },
    {
      step: 'install',
      fault: { install: 'download failed: http://x: status code 404' },
      text: 'download failed: http://x: status code 404',
    },
    { step: 'launch', fault: { launch: 'executable missing (os error 2)' }, text: 'executable missing (os error 2)' },
  ])('a failing $step: generic text, one console line, one telemetry event, idle again', async ({ fault, text }) => {
    const f = fault as { read?: string; install?: string; launch?: string };
    seams.installTarget.mockImplementation(async () => {
      if (f.read) throw new Error(f.read);
      return target('1.0.0');
    });
    const launcher = fakeLauncher({
      install_tool: () => (f.install ? Promise.reject(f.install) : null),
      launch_tool: () => (f.launch ? Promise.reject(f.launch) : null),
    });
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
    renderPage();
    fireEvent.click(actionButton());

    expect(
      await screen.findByText("Couldn't install this program. Check your internet connection and try again."),
    ).toHaveClass('is-error');
    expect(screen.queryByText(text, { exact: false })).toBeNull();
    expect(console.mock.calls).toEqual([['[launcher] launch/install failed:', text]]);
    expect(seams.report.mock.calls).toEqual([
      [{ severity: 'error', area: 'install', code: 'install_or_launch_failed', message: text, slug: 'goo-arena' }],
    ]);
    // Installed only when the install itself succeeded.
    expect(actionButton()).toHaveTextContent(f.launch ? 'Play' : 'Install');
    expect(actionButton()).toBeEnabled();
    expect(launcher.calls('launch_tool')).toHaveLength(f.read || f.install ? 0 : 1);

    // The error stays until the next press clears it.
    seams.installTarget.mockResolvedValue(null);
    fireEvent.click(actionButton());
    expect(await screen.findByText('No release yet - check back soon.')).toBeInTheDocument();
  });

  test('an update started while an install runs says on its screen that it waits for it', async () => {
    seams.installTarget.mockResolvedValue(target('1.0.0'));
    const installing = deferred();
    fakeLauncher({ install_tool: () => installing.promise });
    const page = renderPage();
    const waiting = 'A program is still being installed or removed. The update starts once it has finished.';
    const gate = render(
      <BootGate update={{ ...initialUpdateState, boot: 'ready', installing: true }}>
        <div />
      </BootGate>,
    );
    expect(screen.queryByText(waiting)).toBeNull();

    fireEvent.click(actionButton());
    await screen.findByRole('button', { name: 'Installing...' });
    // The update hides the views: the page goes, its install goes on.
    page.unmount();
    expect(within(gate.container).getByText(waiting)).toBeInTheDocument();

    await act(async () => installing.resolve(null));
    expect(screen.queryByText(waiting)).toBeNull();
  });

  test('leaving the page mid-install still starts the program', async () => {
    seams.installTarget.mockResolvedValue(target('1.0.0'));
    const installing = deferred();
    const launcher = fakeLauncher({ install_tool: () => installing.promise });
    const page = renderPage();
    fireEvent.click(actionButton());
    await screen.findByRole('button', { name: 'Installing...' });
    page.unmount();
    expect(launcher.listenerCount('install-progress')).toBe(0);
    await act(async () => installing.resolve(null));
    await vi.waitFor(() => expect(launcher.calls('launch_tool')).toEqual([{ slug: 'goo-arena' }]));
  });
});

describe('progress strip', () => {
  test('follows only this program, sweeps when the size is unknown or unpacking, and goes on done', () => {
    const launcher = fakeLauncher();
    renderPage();
    const emit = (payload: object) =>
      act(() => launcher.emit('install-progress', { slug: 'goo-arena', downloaded: 0, total: 0, bps: 0, ...payload }));
    const track = () => document.querySelector('.progress-track')!;

    emit({ slug: 'keyjam', phase: 'download', downloaded: 10, total: 100 });
    expect(document.querySelector('.progress-strip')).toBeNull();

    emit({ phase: 'download', downloaded: 2048 });
    expect(track()).toHaveClass('is-sweeping');
    expect(screen.getByText('2.0 KB')).toBeInTheDocument();

    emit({ phase: 'download', downloaded: 50, total: 200 });
    expect(track()).not.toHaveClass('is-sweeping');
    expect(track()).toHaveAttribute('aria-valuenow', '25');
    expect(screen.getByText('50 B / 200 B · 25%')).toBeInTheDocument();

    emit({ phase: 'install', downloaded: 200, total: 200 });
    expect(screen.getByText('Installing files')).toBeInTheDocument();
    expect(track()).toHaveClass('is-sweeping');
    expect(document.querySelector('.progress-figures')).toBeNull();

    emit({ phase: 'done', downloaded: 200, total: 200 });
    expect(document.querySelector('.progress-strip')).toBeNull();
  });
});

describe('pause, resume and cancel of a running download', () => {
  const refusal = 'no download of "goo-arena" is running';
  // Role queries are slow in a long table; the roles and names are checked once, below.
  const controls = () => document.querySelector<HTMLElement>('.download-controls');
  const toggle = () => controls()!.querySelectorAll('button')[0];
  const cancelButton = () => controls()!.querySelectorAll('button')[1];
  const stripLabel = () => document.querySelector('.progress-label')?.textContent ?? null;
  const figures = () => document.querySelector('.progress-figures')?.textContent ?? null;

  /** An update of Goo Arena from 1.0.0 whose download is running and whose install call is held. */
  async function downloadingUpdate(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
    seams.installTarget.mockResolvedValue(target('1.1.0'));
    const installing = deferred();
    const launcher = fakeLauncher({
      tool_installed_version: () => '1.0.0',
      install_tool: () => installing.promise,
      ...handlers,
    });
    renderPage();
    await screen.findByRole('button', { name: 'Play' });
    fireEvent.click(actionButton());
    await screen.findByRole('button', { name: 'Updating...' });
    const emit = (phase: string, downloaded: number, bps: number) =>
      act(() => launcher.emit('install-progress', { slug: 'goo-arena', phase, downloaded, total: 1000, bps }));
    emit('download', 100, 250000);
    return { launcher, installing, emit };
  }

  test('the button turns between Pause and Resume with the press, keeping focus; events and refusals', async () => {
    const refuse = { pause: false };
    const { launcher, emit } = await downloadingUpdate({
      pause_download: () => (refuse.pause ? Promise.reject(refusal) : null),
    });
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
    const pressToggle = () => act(async () => fireEvent.click(toggle()));
    const button = toggle();
    expect(within(screen.getByRole('group', { name: 'Download' })).getAllByRole('button')).toEqual([
      screen.getByRole('button', { name: 'Pause' }),
      screen.getByRole('button', { name: 'Cancel' }),
    ]);
    button.focus();

    const steps = [
      { name: 'downloading', run: async () => {}, toggle: 'Pause', label: 'Downloading update' },
      { name: 'Pause pressed', run: pressToggle, toggle: 'Resume', label: 'Paused' },
      // Sent before the transfer stopped, delivered after the press.
      { name: 'a late download event', run: () => emit('download', 200, 250000), toggle: 'Resume', label: 'Paused' },
      {
        name: 'the paused event',
        run: () => emit('paused', 200, 0),
        toggle: 'Resume',
        label: 'Paused',
        figures: '200 B / 1000 B · 20%',
      },
      { name: 'Resume pressed', run: pressToggle, toggle: 'Pause', label: 'Downloading update' },
      {
        name: 'download events again, at the limited rate',
        run: () => emit('download', 300, 2000000),
        toggle: 'Pause',
        label: 'Downloading update',
        figures: '300 B / 1000 B · 2.0 MB/s · 30%',
      },
      // Paused from another page of the same program: the events tell.
      { name: 'paused elsewhere', run: () => emit('paused', 300, 0), toggle: 'Resume', label: 'Paused' },
      {
        name: 'resumed elsewhere',
        run: () => emit('download', 400, 1000),
        toggle: 'Pause',
        label: 'Downloading update',
      },
      {
        name: 'a refused pause (the download just ended)',
        run: async () => {
          refuse.pause = true;
          await pressToggle();
        },
        toggle: 'Pause',
        label: 'Downloading update',
      },
    ];
    for (const step of steps) {
      await step.run();
      expect(toggle(), step.name).toHaveTextContent(step.toggle);
      expect(toggle(), step.name).toBe(button);
      expect(document.activeElement, step.name).toBe(button);
      expect(stripLabel(), step.name).toBe(step.label);
      if (step.figures) expect(figures(), step.name).toBe(step.figures);
    }
    expect(launcher.calls('pause_download')).toEqual([{ slug: 'goo-arena' }, { slug: 'goo-arena' }]);
    expect(launcher.calls('resume_download')).toEqual([{ slug: 'goo-arena' }]);
    expect(console.mock.calls).toEqual([['[launcher] pausing the download failed:', refusal]]);
    expect(seams.report).not.toHaveBeenCalled();

    // Unpacking cannot be paused: the controls go with the download.
    emit('install', 1000, 0);
    expect(controls()).toBeNull();
  });

  test('a download that starts over against a package of another size says so until it ends', async () => {
    const { emit } = await downloadingUpdate();
    const steps = [
      { name: 'near the end of the old package', run: () => emit('download', 900, 1000), label: 'Downloading update' },
      {
        name: 'the package changed',
        run: () => emit('restarted', 0, 0),
        label: 'Package changed - downloading again',
        figures: '0 B / 1000 B · 0%',
      },
      {
        name: 'the new package arrives',
        run: () => emit('download', 300, 500),
        label: 'Package changed - downloading again',
        figures: '300 B / 1000 B · 500 B/s · 30%',
      },
    ];
    for (const step of steps) {
      step.run();
      expect(stripLabel(), step.name).toBe(step.label);
      if (step.figures) expect(figures(), step.name).toBe(step.figures);
      // Still a download: it can be paused or cancelled.
      expect(toggle(), step.name).toHaveTextContent('Pause');
    }
    emit('install', 1000, 0);
    expect(stripLabel()).toBe('Installing files');
  });

  test.each([
    { name: 'an install', installed: null, before: 'Install', status: 'Version 1.1.0' },
    { name: 'an update', installed: '1.0.0', before: 'Play', status: 'Version 1.0.0' },
  ])('cancelling $name returns the page to its state before the press, without error or report', async (row) => {
    seams.latest = { version: '1.1.0', releaseNotes: '' };
    seams.installTarget.mockResolvedValue(target('1.1.0'));
    const installing = deferred();
    const launcher = fakeLauncher({
      tool_installed_version: () => row.installed,
      install_tool: () => installing.promise,
      cancel_install: () => {
        installing.reject('install cancelled');
        return null;
      },
    });
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
    renderPage();
    await screen.findByRole('button', { name: row.before });
    fireEvent.click(actionButton());
    act(() =>
      launcher.emit('install-progress', { slug: 'goo-arena', phase: 'paused', downloaded: 5, total: 10, bps: 0 }),
    );
    cancelButton().focus();
    await act(async () => fireEvent.click(cancelButton()));

    expect(await screen.findByRole('button', { name: row.before })).toBeEnabled();
    expect(launcher.calls('cancel_install')).toEqual([{ slug: 'goo-arena' }]);
    expect(document.querySelector('.progress-strip')).toBeNull();
    expect(statusLine()).toBe(row.status);
    expect(document.querySelector('.status-line.is-error')).toBeNull();
    expect(launcher.calls('launch_tool')).toEqual([]);
    expect(console).not.toHaveBeenCalled();
    expect(seams.report).not.toHaveBeenCalled();
    // The pressed button is gone: the keyboard goes on from the action button.
    expect(document.activeElement).toBe(actionButton());
  });

  test('a refused cancel is only logged: the download goes on and its install ends as usual', async () => {
    const { launcher, installing } = await downloadingUpdate({
      cancel_install: () => Promise.reject(refusal),
      launch_tool: () => null,
    });
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
    await act(async () => fireEvent.click(cancelButton()));

    expect(console.mock.calls).toEqual([['[launcher] cancelling the install failed:', refusal]]);
    expect(stripLabel()).toBe('Downloading update');
    expect(cancelButton()).not.toHaveAttribute('aria-disabled', 'true');
    await act(async () => installing.resolve(null));
    await vi.waitFor(() => expect(launcher.calls('launch_tool')).toEqual([{ slug: 'goo-arena' }]));
    expect(await screen.findByRole('button', { name: 'Play' })).toBeEnabled();
    expect(statusLine()).toBe('Version 1.1.0');
    expect(seams.report).not.toHaveBeenCalled();
  });
});

describe('page content', () => {
  test('a soon program for a non-tester: disabled, the soon note twice, no release subscription', () => {
    fakeLauncher();
    renderPage('gearshift');
    expect(actionButton()).toHaveTextContent('Coming soon');
    expect(actionButton()).toBeDisabled();
    expect(screen.getAllByText('In development - not playable yet. Watch this space.')).toHaveLength(2);
    const latestArgs = seams.subscriptions
      .filter(([name]) => name === 'toolVersions:getPublicLatest')
      .map(([, a]) => a);
    expect(latestArgs.every((args) => args === 'skip')).toBe(true);
    expect(screen.queryByRole('button', { name: 'How to use' })).toBeNull();
  });

  test('a dev tester sees a soon program with devUnlock as available', () => {
    seams.devTester = true;
    fakeLauncher();
    renderPage('gearshift');
    expect(actionButton()).toHaveTextContent('Install');
    expect(screen.getByText('Dev preview')).toBeInTheDocument();
  });

  test.each([
    { latest: undefined, shows: null, version: null, spinner: true },
    {
      latest: null,
      shows: 'Release notes will show up here once the first build ships.',
      version: null,
      spinner: false,
    },
    {
      latest: { version: '2.0.0', releaseNotes: '  \n ' },
      shows: 'Release notes will show up here once the first build ships.',
      version: 'v2.0.0',
      spinner: false,
    },
    {
      latest: { version: '2.1.0', releaseNotes: 'Faster blobs\nNew arena' },
      shows: 'Faster blobs\nNew arena',
      version: 'v2.1.0',
      spinner: false,
    },
  ])('latest update panel for $latest', ({ latest, shows, version, spinner }) => {
    seams.latest = latest;
    fakeLauncher();
    renderPage();
    const panel = screen.getByRole('region', { name: 'Latest update' });
    if (shows)
      expect(within(panel).getByText((_, el) => el?.textContent === shows && el.tagName === 'P')).toBeInTheDocument();
    expect(panel.querySelector('.panel-version')?.textContent ?? null).toBe(version);
    expect(panel.querySelector('.spinner') !== null).toBe(spinner);
    expect(statusLine()).toBe(latest ? `Version ${(latest as { version: string }).version}` : null);
  });

  test('overflowing notes offer the full notes in a dialog that a press outside or Escape closes', async () => {
    seams.latest = { version: '3.0.0', releaseNotes: 'line\n'.repeat(20) };
    const heights = vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (
      this: HTMLElement,
    ) {
      return this.classList.contains('is-clamped') ? 300 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(117);
    fakeLauncher();
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Read full notes' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveTextContent('Latest update · v3.0.0');
    expect(dialog).toHaveAccessibleName('Latest update · v3.0.0');
    await press(dialog);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await press(dialog.parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Read full notes' }));
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    // Within the 2 px of rounding the notes fit.
    heights.mockReturnValue(119);
    seams.latest = { version: '3.0.1', releaseNotes: 'short' };
    fakeLauncher();
    renderPage('keyjam');
    expect(screen.getAllByRole('region', { name: 'Latest update' })[1]).not.toHaveTextContent('Read full notes');
  });

  test('favourite and tutorial buttons', () => {
    const launcher = fakeLauncher();
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Add to favorites' }));
    expect(screen.getByRole('button', { name: 'Remove from favorites' })).toHaveAttribute('aria-pressed', 'true');
    expect(localStorage.getItem('zandori.favorites')).toBe('["goo-arena"]');
    fireEvent.click(screen.getByRole('button', { name: 'How to use' }));
    expect(launcher.calls('opener.open_url')).toEqual([{ url: 'http://127.0.0.1:3211/programs/goo-arena/tutorial' }]);
  });

  test('a failed installed-version question at creation reads as not installed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const launcher = fakeLauncher({ tool_installed_version: () => Promise.reject('registry unreadable') });
    renderPage();
    await vi.waitFor(() => expect(launcher.calls('tool_installed_version')).toHaveLength(1));
    expect(actionButton()).toHaveTextContent('Install');
  });
});

describe('managing what is installed', () => {
  const installed = (extra: object = {}) => ({ version: '1.2.0', entrypointPresent: true, sizeBytes: 12595, ...extra });
  const moreButton = () => screen.getByRole('button', { name: 'More' });
  const items = () => screen.getAllByRole('menuitem').map((item) => item.textContent);

  test('no record, no menu; a record: size under the version line and the menu', async () => {
    let info: object | null = null;
    fakeLauncher({ tool_installed_version: () => (info ? '1.2.0' : null), tool_install_info: () => info });
    const { unmount } = renderPage();
    await screen.findByRole('button', { name: 'Install' });
    expect(screen.queryByRole('button', { name: 'More' })).toBeNull();
    expect(document.querySelector('.size-line')).toBeNull();
    unmount();

    info = installed();
    renderPage();
    expect(await screen.findByText('12.3 KB on disk')).toBeInTheDocument();
    expect(statusLine()).toBe('Version 1.2.0');
    fireEvent.click(moreButton());
    expect(items()).toEqual(['Uninstall…', 'Repair', 'Open install folder', 'Create desktop shortcut']);
  });

  test('the menu is a keyboard menu: arrows wrap, Home and End, Escape hands focus back', async () => {
    fakeLauncher({ tool_installed_version: () => '1.2.0', tool_install_info: () => installed() });
    renderPage();
    await screen.findByText('12.3 KB on disk');
    const button = moreButton();
    expect(button).toHaveAttribute('aria-haspopup', 'menu');
    expect(button).toHaveAttribute('aria-expanded', 'false');

    button.focus();
    fireEvent.keyDown(button, { key: 'ArrowDown' });
    expect(button).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('menu')).toHaveAttribute('id', button.getAttribute('aria-controls'));
    const steps: [string, string][] = [
      ['(opened)', 'Uninstall…'],
      ['ArrowDown', 'Repair'],
      ['ArrowDown', 'Open install folder'],
      ['ArrowDown', 'Create desktop shortcut'],
      ['ArrowDown', 'Uninstall…'],
      ['ArrowUp', 'Create desktop shortcut'],
      ['Home', 'Uninstall…'],
      ['End', 'Create desktop shortcut'],
    ];
    for (const [key, focused] of steps) {
      if (key !== '(opened)') fireEvent.keyDown(document.activeElement!, { key });
      expect(document.activeElement, key).toHaveTextContent(focused);
    }
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(button).toHaveAttribute('aria-expanded', 'false');
    expect(document.activeElement).toBe(button);

    fireEvent.keyDown(button, { key: 'ArrowUp' });
    expect(document.activeElement).toHaveTextContent('Create desktop shortcut');
  });

  test('uninstall asks first, naming the program and the space it frees; then the button reads Install', async () => {
    let recorded = true;
    const launcher = fakeLauncher({
      tool_installed_version: () => (recorded ? '1.2.0' : null),
      tool_install_info: () => (recorded ? installed() : null),
      uninstall_tool: () => {
        recorded = false;
        return null;
      },
    });
    renderPage();
    await screen.findByText('12.3 KB on disk');

    fireEvent.click(moreButton());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Uninstall…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Uninstall Goo Arena?' });
    expect(dialog).toHaveTextContent(
      'Goo Arena and everything in its install folder will be removed from this computer, freeing 12.3 KB.',
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(launcher.calls('uninstall_tool')).toEqual([]);

    fireEvent.click(moreButton());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Uninstall…' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Uninstall' }));

    expect(await screen.findByRole('button', { name: 'Install' })).toBeEnabled();
    expect(launcher.calls('uninstall_tool')).toEqual([{ slug: 'goo-arena' }]);
    await vi.waitFor(() => expect(screen.queryByRole('button', { name: 'More' })).toBeNull());
    expect(document.querySelector('.size-line')).toBeNull();
  });

  test.each([
    {
      name: 'uninstall while the game runs',
      command: 'uninstall_tool',
      native: '"goo-arena" is running: close it before uninstalling it.',
      shown: 'This program is running. Close it before uninstalling it.',
    },
    {
      name: 'uninstall while an install of it runs, from an earlier visit of the page',
      command: 'uninstall_tool',
      native: '"goo-arena" is being installed; try again when it has finished',
      shown: 'This program is being installed or removed right now. Try again once that has finished.',
    },
    {
      name: 'repair while an uninstall of it runs, from an earlier visit of the page',
      command: 'install_tool',
      native: '"goo-arena" is being uninstalled; try again when it has finished',
      shown: 'This program is being installed or removed right now. Try again once that has finished.',
    },
    {
      name: 'uninstall that fails otherwise',
      command: 'uninstall_tool',
      native: 'could not uninstall "goo-arena": Access is denied. (os error 5)',
      shown: "Couldn't uninstall this program. Try again in a moment.",
    },
    {
      name: 'repair that cannot fit',
      command: 'install_tool',
      native: 'not enough disk space: the install needs 25.2 MB and 3.1 MB is free',
      shown:
        'Not enough disk space: this program needs 25.2 MB and only 3.1 MB is free. Free up some space and try again.',
    },
  ])('$name: the catalogue text, the program kept', async ({ command, native, shown }) => {
    seams.installTarget.mockResolvedValue(target('1.2.0'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeLauncher({
      tool_installed_version: () => '1.2.0',
      tool_install_info: () => installed(),
      [command]: () => {
        throw native;
      },
    });
    renderPage();
    await screen.findByText('12.3 KB on disk');
    fireEvent.click(moreButton());
    if (command === 'uninstall_tool') {
      fireEvent.click(screen.getByRole('menuitem', { name: 'Uninstall…' }));
      fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Uninstall' }));
    } else {
      fireEvent.click(screen.getByRole('menuitem', { name: 'Repair' }));
    }
    await vi.waitFor(() => expect(statusLine()).toBe(shown));
    expect(actionButton()).toHaveTextContent('Play');
    expect(moreButton()).toBeEnabled();
  });

  test.each([
    { name: 'from the menu, the same version installed', info: installed(), via: 'menu' },
    {
      name: 'offered by the page when the entry point is gone',
      info: installed({ entrypointPresent: false }),
      via: 'page',
    },
  ])('repair $name: the current release installed again, nothing started', async ({ info, via }) => {
    seams.installTarget.mockResolvedValue(target('1.2.0'));
    let current = info;
    const installing = deferred();
    const launcher = fakeLauncher({
      tool_installed_version: () => (current.entrypointPresent ? '1.2.0' : null),
      tool_install_info: () => current,
      install_tool: () => installing.promise,
    });
    renderPage();
    if (via === 'menu') {
      await screen.findByText('12.3 KB on disk');
      fireEvent.click(moreButton());
      fireEvent.click(screen.getByRole('menuitem', { name: 'Repair' }));
    } else {
      expect(
        await screen.findByText("This program's files are missing or damaged. Repair it to download them again."),
      ).toBeInTheDocument();
      expect(actionButton()).toHaveTextContent('Install');
      fireEvent.click(screen.getByRole('button', { name: 'Repair' }));
    }
    expect(await screen.findByRole('button', { name: 'Repairing...' })).toBeDisabled();
    expect(moreButton()).toBeDisabled();
    expect(launcher.calls('install_tool')).toEqual([{ slug: 'goo-arena', ...target('1.2.0') }]);
    current = installed();
    await act(async () => installing.resolve(null));

    expect(await screen.findByRole('button', { name: 'Play' })).toBeEnabled();
    expect(await screen.findByText('12.3 KB on disk')).toBeInTheDocument();
    expect(screen.queryByText(/files are missing/)).toBeNull();
    expect(launcher.calls('launch_tool')).toEqual([]);
  });

  test('open install folder asks the native side for this program', async () => {
    const launcher = fakeLauncher({ tool_installed_version: () => '1.2.0', tool_install_info: () => installed() });
    renderPage();
    await screen.findByText('12.3 KB on disk');
    fireEvent.click(moreButton());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open install folder' }));
    expect(launcher.calls('open_install_folder')).toEqual([{ slug: 'goo-arena' }]);
    expect(document.activeElement).toBe(moreButton());
  });

  test.each([
    { name: 'created', answer: () => null, note: 'A shortcut to this program is on your desktop.' },
    {
      name: 'refused',
      answer: () => {
        throw 'could not create the desktop shortcut: Permission denied (os error 13)';
      },
      note: "Couldn't create the desktop shortcut. Try again.",
    },
  ])('the desktop shortcut item names the program to the launcher: $name', async ({ answer, note }) => {
    const launcher = fakeLauncher({
      tool_installed_version: () => '1.2.0',
      tool_install_info: () => installed(),
      create_desktop_shortcut: answer,
    });
    renderPage();
    await screen.findByText('12.3 KB on disk');
    fireEvent.click(moreButton());
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Create desktop shortcut' })));
    expect(launcher.calls('create_desktop_shortcut')).toEqual([{ slug: 'goo-arena', name: 'Goo Arena' }]);
    expect(screen.getByText(note)).toHaveAttribute('role', 'status');
  });

  test('an installed program shows its playtime and its launch options', async () => {
    const now = Date.now() / 1000;
    const launcher = fakeLauncher({
      tool_installed_version: () => '1.2.0',
      tool_install_info: () => installed(),
      playtime: () => ({ 'goo-arena': { seconds: 43500, last_played: now }, keyjam: { seconds: 60, last_played: now } }),
      'launch_options.get': () => ({ text: '-w 1280', args: ['-w', '1280'] }),
    });
    renderPage();
    expect(await screen.findByText('12 h 5 min played · Last played today')).toBeInTheDocument();
    expect(await screen.findByDisplayValue('-w 1280')).toBeInTheDocument();
    expect(launcher.calls('launch_options.get')).toEqual([{ slug: 'goo-arena' }]);
    // A game that starts or stops is read again.
    await act(async () => launcher.emit('relay-activity'));
    expect(launcher.calls('playtime')).toHaveLength(2);
  });
});
