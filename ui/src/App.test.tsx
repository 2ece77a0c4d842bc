import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { getFunctionName } from 'convex/server';

import { App } from './App';
import { resetUpdaterForTests } from './update/flow';

// The backend's subscriptions answer from `answers`; the one named in
// `failing` throws while rendering, as a failed query does.
const backend = vi.hoisted(() => ({
  failing: null as string | null,
  answers: {} as Record<string, unknown>,
  report: vi.fn(),
}));
vi.mock('convex/react', () => ({
  ConvexProviderWithAuth: ({ children }: { children: unknown }) => children,
  useConvexAuth: () => ({ isAuthenticated: true, isLoading: false }),
  useConvex: () => undefined,
  useMutation: () => async () => null,
  useAction: () => async () => null,
  useQuery: (ref: never, args: unknown) => {
    const name = getFunctionName(ref);
    if (args === 'skip') return undefined;
    if (name === backend.failing) throw new Error(`[CONVEX Q(${name})] Server Error`);
    return backend.answers[name];
  },
}));
vi.mock('./backend/clients', () => ({
  backend: { query: vi.fn(), mutation: vi.fn() },
  authClient: {
    useSession: () => ({ data: null, isPending: false, isRefetching: false }),
    convex: { token: async () => ({ data: null }) },
  },
}));
vi.mock('./telemetry/telemetry', () => ({
  report: backend.report,
  setTelemetryAuth: () => {},
  backendAuthHolds: () => true,
}));

const everyAnswer = {
  'statusBanner:getStatusBanner': { severity: 'info', message: 'Maintenance tonight', version: 3 },
  'devTesters:amIDevTester': true,
  'toolVersions:getPublicLatest': { version: '1.2.0', releaseNotes: 'Faster key mapping.' },
};

async function openApp() {
  render(<App />);
  await act(async () => {});
  await screen.findByRole('heading', { level: 1, name: 'Keyjam' });
}

beforeEach(() => {
  resetUpdaterForTests();
  localStorage.clear();
  backend.answers = everyAnswer;
  backend.failing = null;
});

test.each([
  {
    failing: 'statusBanner:getStatusBanner',
    regions: ['banner'],
    banner: false,
    status: 'Version 1.2.0',
    devRow: true,
  },
  {
    failing: 'toolVersions:getPublicLatest',
    regions: ['program'],
    banner: true,
    status: 'No release yet - check back soon.',
    devRow: true,
  },
  {
    // Asked by the rail, the program page and the settings: each falls back on its own.
    failing: 'devTesters:amIDevTester',
    regions: ['program', 'rail', 'settings'],
    banner: true,
    status: 'No release yet - check back soon.',
    devRow: false,
  },
  { failing: null, regions: [], banner: true, status: 'Version 1.2.0', devRow: true },
])(
  'a failing $failing takes down only the regions that use it',
  async ({ failing, regions, banner, status, devRow }) => {
    backend.failing = failing;
    await openApp();

    expect(screen.queryByText('Maintenance tonight') !== null).toBe(banner);
    const rail = screen.getByRole('navigation');
    expect(within(rail).getByRole('button', { name: 'Keyjam' })).toBeInTheDocument();
    expect(screen.getByText('Keyjam', { selector: 'h1' })).toBeInTheDocument();
    expect(screen.getByText(status, { selector: '.status-line' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Install/ })).toBeInTheDocument();

    fireEvent.click(within(rail).getByRole('button', { name: 'Settings' }));
    await act(async () => {});
    expect(screen.getByRole('heading', { level: 2, name: 'Updates' })).toBeInTheDocument();
    expect(screen.queryByText('Update channel') !== null).toBe(devRow);

    expect(backend.report.mock.calls.map(([event]) => event.context).sort()).toEqual(regions);
    for (const [event] of backend.report.mock.calls) {
      expect(event).toMatchObject({ severity: 'warning', area: 'interface', code: 'region_failed' });
    }
  },
);
