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
vi.mock('./cloudWebhooks', () => ({ useCloudWebhooks: () => ({ address: undefined }), signatureFormats: [] }));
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
    'Cloud webhooks',
    'Downloads',
    'Behaviour',
    'Updates',
  ]);
  expect(screen.getByRole('region', { name: 'Downloads' })).toHaveTextContent('Downloads are limited to 3 MB/s.');
  expect(launcher.calls('download_limit.get')).toEqual([{}]);
});

test('while games run, Download & install (view or title bar) asks first naming them; Cancel installs nothing', async () => {
  const cases = [
    { button: 'Download & install', answer: 'Cancel', installs: 0 },
    { button: 'Update available', answer: 'Cancel', installs: 0 },
    { button: 'Download & install', answer: 'Install anyway', installs: 1 },
  ];
  for (const c of cases) {
    const name = `${c.button}, ${c.answer}`;
    resetUpdaterForTests();
    vi.useFakeTimers();
    const launcher = fakeLauncher({
      'updater.check': () => (launcher.calls('updater.check').length > 1 ? handle : null),
      running_games: () => ['crowd-quiz', 'keyjam'],
      'updater.download_and_install': () => new Promise(() => {}),
    });
    const view = await openSettings();
    await act(() => vi.advanceTimersByTimeAsync(hourMs));
    // The hourly check only offers.
    expect(launcher.calls('updater.download_and_install'), name).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: c.button }));
    await act(async () => {});
    const question = screen.getByRole('dialog', { name: 'Install the update now?' });
    expect(question, name).toHaveTextContent(
      "2 games are still running. Installing restarts the launcher: their viewers' webhooks stop reaching them until they check in again.",
    );
    expect(
      [...question.querySelectorAll('li')].map((li) => li.textContent),
      name,
    ).toEqual(['crowd-quiz', 'keyjam']);
    expect(launcher.calls('updater.download_and_install'), name).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: c.answer }));
    await act(async () => {});
    expect(screen.queryByRole('dialog'), name).toBeNull();
    expect(launcher.calls('updater.download_and_install'), name).toHaveLength(c.installs);
    view.unmount();
    vi.useRealTimers();
  }
});

test('behaviour: each choice a labelled checkbox; close to tray says why it is unavailable without a tray', async () => {
  const cases = [
    {
      name: 'a tray, nothing on',
      behaviour: { closeToTray: false, minimizeOnGameStart: false, startWithSystem: false, trayAvailable: true },
      checked: [false, false, false],
      enabled: [true, true, true],
      note: 'The close button hides the window; the launcher keeps relaying webhooks from the tray.',
    },
    {
      name: 'no tray',
      behaviour: { closeToTray: false, minimizeOnGameStart: true, startWithSystem: true, trayAvailable: false },
      checked: [false, true, true],
      enabled: [false, true, true],
      note: 'Not available: this desktop has no tray to keep the launcher in.',
    },
    {
      name: 'on while the tray went away: it can still be turned off',
      behaviour: { closeToTray: true, minimizeOnGameStart: false, startWithSystem: false, trayAvailable: false },
      checked: [true, false, false],
      enabled: [true, true, true],
      note: 'The close button hides the window; the launcher keeps relaying webhooks from the tray.',
    },
  ];
  const labels = ['Close to tray', 'Minimise when a game starts', 'Start with the system'];
  for (const c of cases) {
    resetUpdaterForTests();
    fakeLauncher({ 'window.behaviour': () => c.behaviour });
    const view = await openSettings();
    await act(async () => {});
    const boxes = labels.map((label) => screen.getByRole('checkbox', { name: label }) as HTMLInputElement);
    expect(
      boxes.map((box) => box.checked),
      c.name,
    ).toEqual(c.checked);
    expect(
      boxes.map((box) => !box.disabled),
      c.name,
    ).toEqual(c.enabled);
    expect(boxes[0], c.name).toHaveAccessibleDescription(c.note);
    view.unmount();
  }
});

test('behaviour: a change is sent as one setting and the answer shown; a refusal says so', async () => {
  const off = { closeToTray: false, minimizeOnGameStart: false, startWithSystem: false, trayAvailable: true };
  let refuse = false;
  const launcher = fakeLauncher({
    'window.behaviour': () => off,
    'window.set_behaviour': (args) =>
      refuse ? Promise.reject('no tray') : { ...off, startWithSystem: args.setting === 'start_with_system' },
  });
  await openSettings();
  await act(async () => {});
  fireEvent.click(screen.getByRole('checkbox', { name: 'Start with the system' }));
  await act(async () => {});
  expect(launcher.calls('window.set_behaviour')).toEqual([{ setting: 'start_with_system', on: true }]);
  expect(screen.getByRole('checkbox', { name: 'Start with the system' })).toBeChecked();
  expect(screen.queryByRole('alert')).toBeNull();

  refuse = true;
  fireEvent.click(screen.getByRole('checkbox', { name: 'Close to tray' }));
  await act(async () => {});
  expect(launcher.calls('window.set_behaviour')[1]).toEqual({ setting: 'close_to_tray', on: true });
  expect(screen.getByRole('checkbox', { name: 'Close to tray' })).not.toBeChecked();
  expect(screen.getByRole('alert')).toHaveTextContent("Couldn't change the setting. Try again.");
});
