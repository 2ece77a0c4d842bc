import { act, fireEvent, render, screen, within } from '@testing-library/react';

import type { DeliveryRecord, RelayActivity } from '../../native/commands';
import { fakeLauncher } from '../../testing/fakeLauncher';
import { ActivityPage } from './ActivityPage';
import { relativeTime } from './relativeTime';

// The backend's waiting cloud webhooks, as its subscription would answer.
const cloud = vi.hoisted(() => ({ waiting: [] as { id: string; slug: string; eventPath: string }[] }));
vi.mock('../../cloud/waitingCloudEvents', () => ({ useWaitingCloudEvents: () => cloud.waiting }));

const now = Date.UTC(2026, 11, 17, 6, 0, 0);

function delivery(overrides: Partial<DeliveryRecord>): DeliveryRecord {
  return {
    id: 1,
    at: now - 2000,
    slug: 'keyjam',
    event: 'gift',
    bodyBytes: 17,
    outcome: 'delivered',
    answered: 200,
    gameStatus: 204,
    tookMs: 1.25,
    test: false,
    cloud: false,
    bodyKept: false,
    ...overrides,
  };
}

const nothing: RelayActivity = { recorded: 0, deliveries: [], games: [] };

describe('activity page', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now, toFake: ['Date', 'setInterval', 'clearInterval'] });
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__zandori;
  });

  test('with nothing recorded it explains the address and copies it', async () => {
    fakeLauncher({ relay_activity: () => nothing });
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<ActivityPage />);

    expect(await screen.findByRole('heading', { name: 'Nothing has arrived yet' })).toBeInTheDocument();
    expect(screen.getByText('http://127.0.0.1:9870/webhook/<slug>/<event>')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Copy address' }));
    expect(writeText).toHaveBeenCalledWith('http://127.0.0.1:9870/webhook/<slug>/<event>');
    expect(await screen.findByRole('status')).toHaveTextContent('Copied');
  });

  test('shows running games and the latest webhooks, and reads again on each event', async () => {
    let answer: RelayActivity = {
      recorded: 1,
      deliveries: [delivery({})],
      games: [{ slug: 'keyjam', registeredAt: now - 120_000, lastRenewal: now - 8000, delivered: 1, failed: 0 }],
    };
    const launcher = fakeLauncher({ relay_activity: () => answer });
    render(<ActivityPage />);

    const card = await screen.findByRole('listitem', { name: 'Keyjam' });
    expect(within(card).getByText('2 min ago')).toBeInTheDocument();
    expect(within(card).getByText('8 s ago')).toBeInTheDocument();
    const log = screen.getByRole('log', { name: 'Latest webhooks' });
    expect(within(log).getAllByRole('listitem')).toHaveLength(1);
    expect(log).toHaveTextContent('Delivered200Keyjamgiftgame answered 204 · 17 bytes · 1.3 ms');

    answer = {
      recorded: 3,
      deliveries: [
        delivery({ id: 3, at: now, slug: 'stopped-game', outcome: 'unreachable', answered: 502, gameStatus: 0 }),
        delivery({
          id: 2,
          at: now,
          slug: 'nobody',
          event: 'follow',
          outcome: 'no_game',
          answered: 404,
          gameStatus: 0,
        }),
        ...answer.deliveries,
      ],
      games: [{ ...answer.games[0], failed: 0, delivered: 1 }],
    };
    await act(async () => launcher.emit('relay-activity'));

    const rows = within(log).getAllByRole('listitem');
    expect(rows.map((row) => row.getAttribute('data-outcome'))).toEqual(['unreachable', 'no_game', 'delivered']);
    expect(rows[0]).toHaveTextContent('Game not reachable502stopped-gamegift');
    expect(rows[0]).not.toHaveTextContent('game answered');
    expect(rows[1]).toHaveTextContent('No such game404nobodyfollow');
    expect(within(rows[1]).getByText('just now')).toBeInTheDocument();

    // Relative times move on without any event.
    act(() => vi.advanceTimersByTime(60_000));
    expect(within(rows[1]).getByText('1 min ago')).toBeInTheDocument();
  });

  test('a cloud delivery is marked as such, with its address path but without the token', async () => {
    const answer: RelayActivity = {
      recorded: 2,
      deliveries: [delivery({ id: 2, cloud: true, event: 'tip' }), delivery({ id: 1, test: true })],
      games: [],
    };
    fakeLauncher({ relay_activity: () => answer });
    render(<ActivityPage />);
    const log = await screen.findByRole('log', { name: 'Latest webhooks' });
    const [cloud, test] = within(log).getAllByRole('listitem');
    expect(cloud).toHaveAttribute('data-cloud', 'true');
    expect(within(cloud).getByText('Cloud')).toBeInTheDocument();
    expect(within(cloud).getByText('/hooks/…/keyjam/tip')).toBeInTheDocument();
    expect(within(cloud).queryByText('Test')).toBeNull();
    expect(test).not.toHaveAttribute('data-cloud');
    expect(within(test).queryByText('Cloud')).toBeNull();
  });

  test('cloud webhooks waiting for a game that is not running are told, per game', async () => {
    cloud.waiting = [
      { id: '1', slug: 'crowd-quiz', eventPath: 'vote' },
      { id: '2', slug: 'keyjam', eventPath: 'tip' },
      { id: '3', slug: 'crowd-quiz', eventPath: 'vote' },
    ];
    fakeLauncher({
      relay_activity: () => ({
        ...nothing,
        games: [{ slug: 'keyjam', registeredAt: now, lastRenewal: now, delivered: 0, failed: 0 }],
      }),
    });
    render(<ActivityPage />);
    const note = await screen.findByRole('list', { name: 'Cloud' });
    expect(
      within(note)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['2 cloud webhooks waiting until crowd-quiz runs']);
    cloud.waiting = [];
  });

  test('an older snapshot answering late does not replace a newer one', async () => {
    const pending: ((answer: RelayActivity) => void)[] = [];
    const launcher = fakeLauncher({ relay_activity: () => new Promise((resolve) => pending.push(resolve)) });
    render(<ActivityPage />);
    await act(async () => launcher.emit('relay-activity'));
    expect(pending).toHaveLength(2);

    await act(async () => pending[1]({ recorded: 2, deliveries: [delivery({ id: 2, event: 'newer' })], games: [] }));
    await act(async () => pending[0]({ recorded: 1, deliveries: [delivery({ event: 'older' })], games: [] }));
    expect(screen.getByText('newer')).toBeInTheDocument();
    expect(screen.queryByText('older')).toBeNull();
    expect(screen.getByText('No game is running right now.')).toBeInTheDocument();
  });

  test('stops listening once closed', async () => {
    const launcher = fakeLauncher({ relay_activity: () => nothing });
    const page = render(<ActivityPage />);
    await screen.findByRole('heading', { name: 'Nothing has arrived yet' });
    expect(launcher.listenerCount('relay-activity')).toBe(1);
    page.unmount();
    expect(launcher.listenerCount('relay-activity')).toBe(0);
  });
});

test.each([
  [0, 'just now'],
  [4_999, 'just now'],
  [5_000, '5 s ago'],
  [59_999, '59 s ago'],
  [60_000, '1 min ago'],
  [3_599_000, '59 min ago'],
  [7_200_000, '2 h ago'],
  [-3_000, 'just now'], // a clock that moved back
])('%i ms ago reads "%s"', (age, text) => {
  expect(relativeTime(now - age, now)).toBe(text);
});
