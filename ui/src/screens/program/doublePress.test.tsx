import { act, render, screen } from '@testing-library/react';
import { getFunctionName } from 'convex/server';

import { fakeLauncher } from '../../testing/fakeLauncher';
import { LoginDialogProvider } from '../shell/loginDialogState';
import { ProgramPage } from './ProgramPage';

const seams = vi.hoisted(() => ({ installTarget: vi.fn() }));

vi.mock('convex/react', () => ({ useQuery: () => undefined }));
vi.mock('../../backend/clients', async () => {
  const { fakeWatchQuery } = await import('../../testing/fakeQueries');
  const fake = fakeWatchQuery(
    (name, args) => seams.installTarget(name, args),
    (ref) => getFunctionName(ref as never),
  );
  return { backend: { watchQuery: fake.watchQuery } };
});
vi.mock('../../backend/account', () => ({
  useAccount: () => ({
    session: { user: { id: 'u1', name: 'Mira', email: 'mira@example.com' }, session: { id: 's1', token: 't' } },
    pending: false,
    backendAuthenticated: true,
  }),
}));
vi.mock('../../telemetry/telemetry', () => ({ report: vi.fn() }));

beforeEach(() => seams.installTarget.mockReset());

/** Lets every answer already given reach the page. */
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

// Two clicks that land before React draws the busy button: the second still
// finds the button enabled, so only the press itself can refuse it.
test.each([
  { label: 'Install', installed: null, installs: 1 },
  { label: 'Play', installed: '1.2.0', installs: 0 },
])('two clicks on $label before the page redraws start one action', async ({ label, installed, installs }) => {
  seams.installTarget.mockResolvedValue({
    version: '1.2.0',
    url: 'http://127.0.0.1:3211/packages/goo-arena.zip',
    entrypoint: 'bin/goo-arena',
    archiveType: 'zip',
  });
  const launcher = fakeLauncher({ tool_installed_version: () => installed });
  render(
    <LoginDialogProvider>
      <ProgramPage slug="goo-arena" />
    </LoginDialogProvider>,
  );
  const button = await screen.findByRole('button', { name: label });
  await settle();

  act(() => {
    button.click();
    button.click();
  });
  await settle();

  expect(await screen.findByRole('button', { name: 'Play' })).toBeEnabled();
  expect(launcher.calls('install_tool')).toHaveLength(installs);
  expect(launcher.calls('launch_tool')).toEqual([{ slug: 'goo-arena' }]);
  expect(seams.installTarget).toHaveBeenCalledTimes(1);
});
