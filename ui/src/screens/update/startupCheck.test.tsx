import { render, screen } from '@testing-library/react';

import { fakeLauncher } from '../../testing/fakeLauncher';
import { resetStartupCheckForTests } from './startupCheck';
import { UpdaterProvider, useUpdater } from './UpdaterProvider';

function Boot() {
  const { boot, lastChecked } = useUpdater();
  return <div>{`${boot} ${lastChecked === null ? 'never' : 'checked'}`}</div>;
}

describe('start-up update check', () => {
  beforeEach(resetStartupCheckForTests);

  test('a failing check never holds the gate', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeLauncher({
      'updater.check': () => {
        throw 'command updater.check not found';
      },
    });
    render(
      <UpdaterProvider>
        <Boot />
      </UpdaterProvider>,
    );
    expect(screen.getByText('checking never')).toBeInTheDocument();
    expect(await screen.findByText('ready never')).toBeInTheDocument();
    expect(log).toHaveBeenCalledWith('[launcher] startup update check failed:', 'command updater.check not found');
  });

  test('runs once per process even when set up twice', async () => {
    const launcher = fakeLauncher({ 'updater.check': () => null });
    const first = render(
      <UpdaterProvider>
        <Boot />
      </UpdaterProvider>,
    );
    expect(await screen.findByText('ready checked')).toBeInTheDocument();
    first.unmount();
    render(
      <UpdaterProvider>
        <Boot />
      </UpdaterProvider>,
    );
    expect(await screen.findByText('ready checked')).toBeInTheDocument();
    expect(launcher.calls('updater.check')).toHaveLength(1);
  });

  test('in a plain browser it finds nothing and opens the gate', async () => {
    render(
      <UpdaterProvider>
        <Boot />
      </UpdaterProvider>,
    );
    expect(await screen.findByText('ready checked')).toBeInTheDocument();
  });
});
