import { act, fireEvent, render, screen, within } from '@testing-library/react';

import { findProgram } from '../../catalogue/programs';
import type { DeliveryRecord, RelayActivity, TestSendAnswer } from '../../native/commands';
import { fakeLauncher } from '../../testing/fakeLauncher';
import { ActivityPage } from './ActivityPage';
import { curlLine, shellQuote } from './curlLine';
import { filterDeliveries, type DeliveryFilter } from './deliveryFilter';
import { Soundcheck, verdictText } from './Soundcheck';
import { runSoundcheck, verdictState, type SoundcheckResult } from './soundcheck';
import { TestEventForm } from './TestEventForm';

vi.mock('../../cloud/waitingCloudEvents', () => ({ useWaitingCloudEvents: () => [] }));

function delivery(overrides: Partial<DeliveryRecord>): DeliveryRecord {
  return {
    id: 1,
    at: Date.now(),
    slug: 'goo-arena',
    event: 'food',
    bodyBytes: 2,
    outcome: 'delivered',
    answered: 200,
    gameStatus: 200,
    tookMs: 1,
    test: false,
    cloud: false,
    bodyKept: true,
    ...overrides,
  };
}

afterEach(() => {
  delete window.__zandori;
});

describe('test event form', () => {
  const goo = findProgram('goo-arena');

  test('is prefilled from the catalogue and sends exactly the edited body', async () => {
    const launcher = fakeLauncher({ relay_send_test: () => ({ answered: 200, tookMs: 3.21 }) });
    render(<TestEventForm slug="goo-arena" name="Goo Arena" program={goo} />);

    expect(screen.getByLabelText('Event name')).toHaveValue('food');
    expect(screen.getByLabelText('Body (JSON)')).toHaveValue(goo!.sampleEvents![0].body);
    fireEvent.change(screen.getByLabelText('Sample'), { target: { value: '2' } });
    expect(screen.getByLabelText('Event name')).toHaveValue('freeze');

    const edited = '{ "viewer": "Zoë", "seconds": 9 }\n';
    fireEvent.change(screen.getByLabelText('Body (JSON)'), { target: { value: edited } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));

    expect(await screen.findByText('Goo Arena took it (3.2 ms).')).toBeInTheDocument();
    expect(launcher.calls('relay_send_test')).toEqual([{ slug: 'goo-arena', event: 'freeze', body: edited }]);
  });

  test.each([
    ['not JSON', 'food', '{viewer: 1}', /^The body is not valid JSON: /],
    ['empty body', 'food', '', /^The body is not valid JSON: /],
    ['trailing comma', 'food', '{"a":1,}', /^The body is not valid JSON: /],
    ['event with a space', 'fo od', '{}', /^Use letters, digits/],
    ['event climbing', '../register', '{}', /^Use letters, digits/],
    ['empty event', '', '{}', /^Use letters, digits/],
    ['body too large', 'food', JSON.stringify('x'.repeat(64 * 1024)), /^The body is larger than 64 KiB\.$/],
  ])('refuses %s in the form, sending nothing', (_, event, body, text) => {
    const launcher = fakeLauncher({});
    render(<TestEventForm slug="goo-arena" name="Goo Arena" program={goo} />);
    fireEvent.change(screen.getByLabelText('Event name'), { target: { value: event } });
    fireEvent.change(screen.getByLabelText('Body (JSON)'), { target: { value: body } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));

    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(screen.getByLabelText('Body (JSON)')).toHaveAttribute('aria-invalid', 'true');
    expect(launcher.calls('relay_send_test')).toEqual([]);
  });

  test.each([
    ['the game is gone', { answered: 404, tookMs: 1 }, 'Goo Arena is not running any more.'],
    ['the game did not take it', { answered: 502, tookMs: 250 }, /^Goo Arena did not take it in time/],
  ])('tells when %s', async (_, answer, text) => {
    fakeLauncher({ relay_send_test: () => answer });
    render(<TestEventForm slug="goo-arena" name="Goo Arena" program={goo} />);
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  test('a program without samples starts from an empty object', () => {
    render(<TestEventForm slug="own-game" name="own-game" />);
    expect(screen.queryByLabelText('Sample')).toBeNull();
    expect(screen.getByLabelText('Body (JSON)')).toHaveValue('{}');
  });
});

describe('filter', () => {
  const rows = [
    delivery({ id: 1, slug: 'goo-arena', outcome: 'delivered' }),
    delivery({ id: 2, slug: 'goo-arena', outcome: 'unreachable', test: true }),
    delivery({ id: 3, slug: 'keyjam', outcome: 'no_game' }),
    delivery({ id: 4, slug: 'keyjam', outcome: 'delivered', test: true }),
    delivery({ id: 5, slug: 'keyjam', outcome: 'shed' }),
  ];
  test.each<[string, DeliveryFilter, number[]]>([
    ['everything', { game: '', outcome: 'all' }, [1, 2, 3, 4, 5]],
    ['one game', { game: 'keyjam', outcome: 'all' }, [3, 4, 5]],
    ['delivered', { game: '', outcome: 'delivered' }, [1, 4]],
    ['failed, any kind', { game: '', outcome: 'failed' }, [2, 3, 5]],
    ['tests, whatever came of them', { game: '', outcome: 'test' }, [2, 4]],
    ['a game and an outcome', { game: 'goo-arena', outcome: 'failed' }, [2]],
    ['a game with none', { game: 'crowd-quiz', outcome: 'all' }, []],
  ])('%s', (_, filter, ids) => {
    expect(filterDeliveries(rows, filter).map((row) => row.id)).toEqual(ids);
  });

  test('on the page, with labelled controls, and says when nothing matches', async () => {
    const activity: RelayActivity = { recorded: 5, deliveries: rows, games: [] };
    fakeLauncher({ relay_activity: () => activity });
    render(<ActivityPage />);
    const log = await screen.findByRole('log', { name: 'Latest webhooks' });
    expect(within(log).getAllByRole('listitem')).toHaveLength(5);

    const filters = screen.getByRole('group', { name: 'Filter webhooks' });
    fireEvent.change(within(filters).getByLabelText('Outcome'), { target: { value: 'test' } });
    const shown = within(screen.getByRole('log', { name: 'Latest webhooks' })).getAllByRole('listitem');
    expect(shown.map((row) => row.getAttribute('data-test'))).toEqual(['true', 'true']);
    expect(shown[0]).toHaveTextContent('Test');

    fireEvent.change(within(filters).getByLabelText('Game'), { target: { value: 'goo-arena' } });
    fireEvent.change(within(filters).getByLabelText('Outcome'), { target: { value: 'delivered' } });
    expect(screen.getAllByRole('listitem').filter((row) => row.matches('.activity-delivery'))).toHaveLength(1);
    fireEvent.change(within(filters).getByLabelText('Game'), { target: { value: 'keyjam' } });
    fireEvent.change(within(filters).getByLabelText('Outcome'), { target: { value: 'failed' } });
    expect(screen.getAllByRole('listitem').filter((row) => row.matches('.activity-delivery'))).toHaveLength(2);
  });
});

describe('rows', () => {
  test('replay, body and curl go by the record id; a row without a kept body offers none', async () => {
    const kept = { slug: 'goo-arena', eventPath: 'food?x=1', body: `{"viewer":"O'Neil"}` };
    const launcher = fakeLauncher({
      relay_activity: () => ({
        recorded: 8,
        deliveries: [delivery({ id: 8 }), delivery({ id: 7, bodyKept: false, event: 'huge' })],
        games: [],
      }),
      relay_replay: () => ({ answered: 200, tookMs: 1 }),
      relay_kept_body: () => kept,
    });
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<ActivityPage />);
    const [keptRow, bareRow] = within(await screen.findByRole('log')).getAllByRole('listitem');
    expect(within(bareRow).queryByRole('button')).toBeNull();
    expect(screen.queryByText(kept.body)).toBeNull();

    fireEvent.click(within(keptRow).getByRole('button', { name: 'Replay' }));
    expect(await within(keptRow).findByText('Sent again as a test.')).toBeInTheDocument();
    expect(launcher.calls('relay_replay')).toEqual([{ id: 8 }]);

    fireEvent.click(within(keptRow).getByRole('button', { name: 'Show body' }));
    expect(await within(keptRow).findByText(kept.body)).toBeInTheDocument();
    expect(within(keptRow).getByRole('button', { name: 'Hide body' })).toHaveAttribute('aria-expanded', 'true');

    fireEvent.click(within(keptRow).getByRole('button', { name: 'Copy as curl' }));
    expect(await within(keptRow).findByText('Copied curl command')).toBeInTheDocument();
    expect(writeText).toHaveBeenCalledWith(curlLine(kept.slug, kept.eventPath, kept.body));
    expect(launcher.calls('relay_kept_body')).toEqual([{ id: 8 }, { id: 8 }]);

    fireEvent.click(screen.getByRole('button', { name: 'Clear kept bodies' }));
    expect(launcher.calls('relay_forget_bodies')).toHaveLength(1);
  });

  test.each([
    ['plain', '{"a":1}'],
    ['single quotes', `it's 'quoted' ''`],
    ['shell syntax', '$(touch /tmp/x) `id` $HOME ; | & > * ? \\ "\n!'],
    ['empty', ''],
  ])('the shell reads a quoted %s text back unchanged', async (_, text) => {
    // Vitest runs in node; the page's own types know nothing of it.
    const shell = 'node:child_process';
    const { execFileSync } = (await import(/* @vite-ignore */ shell)) as {
      execFileSync: (file: string, args: string[], options: { encoding: 'utf8' }) => string;
    };
    expect(execFileSync('sh', ['-c', `printf %s ${shellQuote(text)}`], { encoding: 'utf8' })).toBe(text);
  });

  test('the curl line carries the address, the content type and the body, nothing else', () => {
    const line = curlLine('goo-arena', 'food', `{"n":"it's"}`);
    expect(line).toBe(
      `curl -X POST 'http://127.0.0.1:9870/webhook/goo-arena/food' -H 'Content-Type: application/json' ` +
        `--data-binary '{"n":"it'\\''s"}'`,
    );
  });
});

describe('soundcheck', () => {
  const events = [{ name: 'food', body: '{}' }];
  const immediate = () => Promise.resolve();

  function answers(list: (TestSendAnswer | Error)[]) {
    let index = 0;
    return vi.fn(async () => {
      const next = list[Math.min(index++, list.length - 1)];
      if (next instanceof Error) throw next;
      return next;
    });
  }

  const ok = (tookMs: number) => ({ answered: 200, tookMs });

  test.each<[string, (TestSendAnswer | Error)[], Partial<SoundcheckResult>, string, string]>([
    [
      'all fast',
      [ok(2), ok(4), ok(12), ok(3)],
      { sent: 4, delivered: 4, failed: 0 },
      'clean',
      'All 4 reached Goo Arena; slowest answer 12.0 ms.',
    ],
    [
      'one slow answer',
      [ok(2), ok(180), ok(3), ok(3)],
      { sent: 4, delivered: 4 },
      'slow',
      'All 4 reached Goo Arena, but the slowest answer took 180.0 ms. A game that takes more than 250 ms is dropped until it checks in again.',
    ],
    [
      'the game drops out',
      [ok(2), { answered: 502, tookMs: 251 }],
      { sent: 2, delivered: 1, failed: 1 },
      'failed',
      'Only 1 of 4 reached Goo Arena: the game did not answer in time, so the launcher stopped relaying to it.',
    ],
    [
      'the game is gone',
      [{ answered: 404, tookMs: 1 }],
      { sent: 1, delivered: 0, failed: 1 },
      'failed',
      'Only 0 of 4 reached Goo Arena: the game is not running any more.',
    ],
    [
      'the relay fails',
      [ok(1), new Error('the relay gave no answer')],
      { sent: 2, delivered: 1, failed: 1 },
      'failed',
      "Only 1 of 4 reached Goo Arena: the launcher's relay did not answer.",
    ],
  ])('%s', async (_, list, figures, state, text) => {
    const send = answers(list);
    const result = await runSoundcheck({
      events,
      send,
      signal: new AbortController().signal,
      pause: immediate,
      count: 4,
    });
    expect(result).toMatchObject(figures);
    expect(send).toHaveBeenCalledTimes(figures.sent!);
    expect(verdictState(result)).toBe(state);
    expect(verdictText(result, 'Goo Arena')).toBe(text);
  });

  test('stopping ends it between events and says how far it got', async () => {
    const controller = new AbortController();
    const send = vi.fn(async () => ok(1));
    const pause = vi.fn(async () => {
      if (send.mock.calls.length === 3) controller.abort();
    });
    const result = await runSoundcheck({ events, send, signal: controller.signal, pause, count: 10 });
    expect(result).toMatchObject({ sent: 3, delivered: 3, stopped: true });
    expect(verdictText(result, 'Goo Arena')).toBe('Stopped after 3 of 10; 3 delivered.');
  });

  test('is paced: a pause before each event after the first, never after the last', async () => {
    const pause = vi.fn((_ms: number) => Promise.resolve());
    await runSoundcheck({
      events,
      send: async () => ok(1),
      signal: new AbortController().signal,
      pause,
      count: 5,
      intervalMs: 200,
    });
    expect(pause).toHaveBeenCalledTimes(4);
    for (const [ms] of pause.mock.calls) expect(ms).toBeLessThanOrEqual(200);
  });

  test('in the card: a second press while running sends nothing more, and the figures show at the end', async () => {
    const pending: ((answer: TestSendAnswer) => void)[] = [];
    const launcher = fakeLauncher({
      relay_send_test: () => new Promise<TestSendAnswer>((resolve) => pending.push(resolve)),
    });
    render(<Soundcheck slug="goo-arena" name="Goo Arena" program={findProgram('goo-arena')} />);
    const run = screen.getByRole('button', { name: 'Run soundcheck' });
    fireEvent.click(run);
    fireEvent.click(run);
    expect(run).toBeDisabled();
    await act(async () => {});
    expect(launcher.calls('relay_send_test')).toHaveLength(1);
    expect(launcher.calls('relay_send_test')[0]).toMatchObject({ slug: 'goo-arena', event: 'food' });

    await act(async () => pending[0]({ answered: 404, tookMs: 1 }));
    expect(
      await screen.findByText('Only 0 of 50 reached Goo Arena: the game is not running any more.'),
    ).toBeInTheDocument();
    const status = screen.getByRole('status');
    expect(within(status).getByText('Failed').nextSibling).toHaveTextContent('1');
    expect(screen.getByRole('button', { name: 'Run soundcheck' })).toBeEnabled();
  });

  test('a game dropped during its soundcheck loses its card, but the verdict stays on the page', async () => {
    let games = [{ slug: 'goo-arena', registeredAt: 0, lastRenewal: 0, delivered: 0, failed: 0 }];
    const pending: ((answer: TestSendAnswer) => void)[] = [];
    const launcher = fakeLauncher({
      relay_activity: () => ({ recorded: 1, deliveries: [delivery({ test: true })], games }),
      relay_send_test: () => new Promise<TestSendAnswer>((resolve) => pending.push(resolve)),
    });
    render(<ActivityPage />);
    const card = await screen.findByRole('listitem', { name: 'Goo Arena' });
    fireEvent.click(within(card).getByRole('button', { name: 'Run soundcheck' }));
    await act(async () => {});
    await act(async () => pending[0]({ answered: 200, tookMs: 2 }));
    await vi.waitFor(() => expect(pending).toHaveLength(2));

    games = [];
    await act(async () => launcher.emit('relay-activity'));
    expect(screen.queryByRole('listitem', { name: 'Goo Arena' })).toBeNull();
    await act(async () => pending[1]({ answered: 502, tookMs: 250 }));
    expect(
      await screen.findByText(
        'Only 1 of 50 reached Goo Arena: the game did not answer in time, so the launcher stopped relaying to it.',
      ),
    ).toBeInTheDocument();
  });
});
