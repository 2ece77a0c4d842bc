import { act, fireEvent, render, screen } from '@testing-library/react';

import { fakeLauncher } from '../../testing/fakeLauncher';
import { resetUpdaterForTests } from '../../update/flow';
import { hourMs, UpdaterProvider } from '../../update/UpdaterProvider';
import { LoginDialogProvider } from '../shell/loginDialogState';
import { Shell } from '../shell/Shell';
import { NavigationProvider } from '../shell/viewState';
import { SettingsView } from './SettingsView';

const fake = vi.hoisted(() => ({
  session: null as null | { user: { id: string; name: string; email: string } },
  devTester: false,
  signOut: vi.fn(),
}));
vi.mock('../../backend/session', () => ({ useSignInSession: () => ({ session: fake.session, pending: false }) }));
vi.mock('../../backend/authOperations', () => ({ signOut: fake.signOut }));
vi.mock('../../catalogue/devTester', () => ({ useDevTester: () => fake.devTester }));
vi.mock('../../telemetry/telemetry', () => ({ report: vi.fn(), backendAuthHolds: () => false }));

const handle = { rid: 1, version: '2.0.0', currentVersion: '1.0.0' };
const views = { program: () => null, all: () => null, activity: () => null, settings: () => <SettingsView /> };

/** The whole frame, opened on the settings view once the start-up check has answered. */
async function openSettings() {
  const view = render(
    <UpdaterProvider>
      <LoginDialogProvider>
        <NavigationProvider>
          <Shell views={views} loginDialog={<p>login dialog</p>} />
        </NavigationProvider>
      </LoginDialogProvider>
    </UpdaterProvider>,
  );
  await act(async () => {});
  fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
  return view;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => (resolve = res));
  return { promise, resolve };
}

const row = (label: string) => screen.getByText(label).closest('.settings-row')!;

beforeEach(() => {
  resetUpdaterForTests();
  fake.session = null;
  fake.devTester = false;
  fake.signOut.mockReset();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

test('account panel: log out when signed in, the login dialog when not', async () => {
  const cases = [
    {
      session: { user: { id: 'u1', name: 'Zed', email: 'zed@example.com' } },
      text: 'zed@example.com',
      button: 'Log out',
    },
    { session: null, text: "You're not signed in.", button: 'Sign in' },
  ];
  for (const c of cases) {
    resetUpdaterForTests();
    fakeLauncher();
    fake.session = c.session;
    fake.signOut.mockReset();
    const view = await openSettings();
    expect(screen.getByText(c.text).closest('.settings-row'), c.button).toContainElement(
      screen.getByRole('button', { name: c.button }),
    );
    fireEvent.click(screen.getByRole('button', { name: c.button }));
    expect(fake.signOut, c.button).toHaveBeenCalledTimes(c.session ? 1 : 0);
    expect(screen.queryByText('login dialog') !== null, c.button).toBe(!c.session);
    view.unmount();
  }
});

test('launcher version and channel rows', async () => {
  const cases = [
    { name: 'answered, dev tester', version: () => '1.4.2', devTester: true, shown: '1.4.2' },
    { name: 'request fails', version: () => Promise.reject('no such command'), devTester: false, shown: 'dev' },
  ];
  for (const c of cases) {
    resetUpdaterForTests();
    fake.devTester = c.devTester;
    const version = deferred<void>();
    fakeLauncher({ 'app.version': () => version.promise.then(c.version) });
    const view = await openSettings();
    expect(row('Launcher version'), c.name).toHaveTextContent('...');
    await act(async () => version.resolve());
    expect(row('Launcher version'), c.name).toHaveTextContent(c.shown);
    expect(screen.queryByText('Dev (pre-release)') !== null, c.name).toBe(c.devTester);
    view.unmount();
  }
});

test('check for updates: never, then Checking..., then the time of the check', async () => {
  const later = deferred<unknown>();
  let answer: unknown = Promise.reject('offline');
  fakeLauncher({ 'updater.check': () => answer });
  await openSettings();
  expect(row('Last checked')).toHaveTextContent('never');
  expect(row('Zandori is up to date.')).toBeInTheDocument();

  answer = later.promise;
  fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
  expect(screen.getByRole('button', { name: 'Checking...' })).toBeDisabled();
  const at = new Date(2026, 11, 16, 9, 41, 7);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(at);
  await act(async () => later.resolve(null));
  expect(row('Last checked')).toHaveTextContent(at.toLocaleTimeString());
  expect(screen.getByRole('button', { name: 'Check for updates' })).toBeEnabled();
});

test('an hourly check offers the update in the view and the pill; installing covers the views and hides the pill', async () => {
  vi.useFakeTimers();
  const install = deferred<unknown>();
  const launcher = fakeLauncher({
    'updater.check': () => (launcher.calls('updater.check').length > 1 ? handle : null),
    'updater.download_and_install': () => install.promise,
  });
  await openSettings();
  expect(row('Zandori is up to date.')).toBeInTheDocument();
  await act(() => vi.advanceTimersByTimeAsync(hourMs));
  expect(row('Version 2.0.0 is ready to install.')).toBeInTheDocument();
  expect(screen.getByRole('button', { name: 'Update available' })).toBeInTheDocument();

  fireEvent.click(screen.getByRole('button', { name: 'Download & install' }));
  await act(async () => {});
  expect(screen.getByText('Downloading update...')).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Update available' })).toBeNull();
  expect(screen.queryByText('Settings', { selector: 'h1' })).toBeNull();
  expect(launcher.calls('updater.download_and_install')).toEqual([
    { rid: 1, onEvent: expect.any(Number), headers: [] },
  ]);

  await act(async () => install.resolve(null));
  expect(launcher.calls('process.restart')).toHaveLength(1);
});

test('the download speed limit sits between the account and the updates, read when the view opens', async () => {
  const launcher = fakeLauncher({ 'download_limit.get': () => 3_000_000 });
  await openSettings();
  await act(async () => {});
  expect(screen.getAllByRole('heading', { level: 2 }).map((heading) => heading.textContent)).toEqual([
    'Account',
    'Downloads',
    'Updates',
  ]);
  expect(screen.getByRole('region', { name: 'Downloads' })).toHaveTextContent('Downloads are limited to 3 MB/s.');
  expect(launcher.calls('download_limit.get')).toEqual([{}]);
});
