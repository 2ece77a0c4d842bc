import { act, fireEvent, render, screen } from '@testing-library/react';

import type { ProgramChange } from '../../native/commands';
import { fakeLauncher } from '../../testing/fakeLauncher';
import { resetUpdaterForTests } from '../../update/flow';
import { UpdaterProvider, useUpdater } from '../../update/UpdaterProvider';
import { BootGate } from './BootGate';

vi.mock('../../telemetry/telemetry', () => ({ report: vi.fn(), backendAuthHolds: () => false }));
vi.mock('../../backend/clients', () => ({ backend: { mutation: vi.fn() } }));

const handle = { rid: 4, version: '2.0.0', currentVersion: '1.0.0' };

function Gate() {
  return (
    <BootGate update={useUpdater()}>
      <div>views</div>
    </BootGate>
  );
}
const mount = () =>
  render(
    <UpdaterProvider>
      <Gate />
    </UpdaterProvider>,
  );
const settle = () => act(async () => {});
const button = (name: string) => screen.queryByRole('button', { name });
const statusOf = (name: string) => screen.getByText(name).closest('li')!.querySelector('.update-hand-off-status');

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  resetUpdaterForTests();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('an update held back by program changes', () => {
  test('names them with their progress, never offers to wait for a paused one, and cancels the downloads', async () => {
    const changes: ProgramChange[] = [
      { slug: 'crowd-quiz', change: 'install', paused: false },
      { slug: 'gearshift', change: 'uninstall', paused: false },
      { slug: 'keyjam', change: 'install', paused: true },
    ];
    const launcher = fakeLauncher({ 'updater.check': () => handle, 'updater.program_changes': () => changes });
    mount();
    await settle();
    act(() =>
      launcher.emit('install-progress', { slug: 'crowd-quiz', phase: 'download', downloaded: 50, total: 200, bps: 0 }),
    );

    expect(screen.queryByText('views')).toBeNull();
    expect(statusOf('Crowd Quiz')).toHaveTextContent('Downloading 25%');
    expect(statusOf('Gearshift')).toHaveTextContent('Uninstalling');
    expect(statusOf('Keyjam')).toHaveTextContent('Download paused');
    expect(screen.getByText(/Paused downloads are not waited for/)).toBeInTheDocument();
    expect(button('Wait, then update')).toBeNull();
    expect(launcher.calls('updater.download')).toHaveLength(0);

    fireEvent.click(button('Cancel downloads and update')!);
    await settle();
    expect(launcher.calls('updater.download')).toEqual([{ rid: 4, onEvent: expect.any(Number), headers: [] }]);
    expect(launcher.calls('updater.install')).toEqual([{ rid: 4, downloads: 'cancel' }]);
    expect(launcher.calls('updater.download_and_install')).toHaveLength(0);
    expect(launcher.calls('process.restart')).toHaveLength(1);
  });

  test('a wait the user stops asks again; "Not now" opens the views without installing', async () => {
    const changes: ProgramChange[] = [{ slug: 'crowd-quiz', change: 'install', paused: false }];
    const install = deferred<unknown>();
    const launcher = fakeLauncher({
      'updater.check': () => handle,
      'updater.program_changes': () => changes,
      'updater.install': () => install.promise,
    });
    mount();
    await settle();
    expect(button('Stop waiting')).toBeNull();

    fireEvent.click(button('Wait, then update')!);
    await settle();
    expect(launcher.calls('updater.install')).toEqual([{ rid: 4, downloads: 'wait' }]);
    expect(screen.getByText('Waiting for these programs to finish...')).toBeInTheDocument();
    expect(statusOf('Crowd Quiz')).toHaveTextContent('Downloading');

    fireEvent.click(button('Stop waiting')!);
    await settle();
    expect(launcher.calls('updater.stop_waiting')).toHaveLength(1);
    install.reject('the update stopped waiting for program changes');
    await settle();
    expect(button('Cancel downloads and update')).not.toBeNull();

    fireEvent.click(button('Not now')!);
    await settle();
    expect(screen.getByText('views')).toBeInTheDocument();
    expect(launcher.calls('updater.download')).toHaveLength(1);
    expect(launcher.calls('process.restart')).toHaveLength(0);
  });

  test('uninstalls alone are waited for at once, and the wait can be stopped', async () => {
    const launcher = fakeLauncher({
      'updater.check': () => handle,
      'updater.program_changes': () => [{ slug: 'gearshift', change: 'uninstall', paused: false }],
      'updater.install': () => new Promise(() => {}),
    });
    mount();
    await settle();
    expect(launcher.calls('updater.install')).toEqual([{ rid: 4, downloads: 'wait' }]);
    expect(statusOf('Gearshift')).toHaveTextContent('Uninstalling');
    expect(button('Cancel downloads and update')).toBeNull();
    expect(button('Stop waiting')).not.toBeNull();
  });
});
