import { deliverWaiting, type CloudAck, type DeliveryPorts, type WaitingCloudEvent } from './deliveryPass';

const event = (id: string, slug: string, eventPath = 'tip'): WaitingCloudEvent => ({
  id,
  slug,
  eventPath,
  body: `{"id":"${id}"}`,
  receivedAt: 1,
  expiresAt: 2,
});

/** Ports with the backend's claim-once rule; `send` answers per event id. */
function fakePorts(running: string[], sendOf: (slug: string, eventPath: string, body: string) => Promise<number>) {
  const claimed = new Set<string>();
  const log: string[] = [];
  const acks: Record<string, CloudAck> = {};
  const ports: DeliveryPorts = {
    runningGames: async () => running,
    claim: async (id) => {
      if (claimed.has(id)) return false;
      claimed.add(id);
      log.push(`claim ${id}`);
      return true;
    },
    send: async (slug, eventPath, body) => {
      log.push(`send ${slug}/${eventPath} ${body}`);
      return sendOf(slug, eventPath, body);
    },
    acknowledge: async (id, outcome) => {
      log.push(`ack ${id} ${outcome}`);
      acks[id] = outcome;
      // A game that was not there leaves the event free to be claimed again.
      if (outcome === 'noGame') claimed.delete(id);
    },
  };
  return { ports, log, acks };
}

test.each([
  { name: 'delivered', answer: async () => 200, ack: 'delivered' },
  { name: 'the game failed', answer: async () => 502, ack: 'gameFailed' },
  { name: 'the relay had no such game', answer: async () => 404, ack: 'noGame' },
  {
    name: 'the game stopped before the send',
    answer: () => Promise.reject('no running game "keyjam"'),
    ack: 'noGame',
  },
  { name: 'the relay was down', answer: () => Promise.reject('the relay is not listening'), ack: 'noGame' },
  {
    name: 'no answer: not known whether it arrived',
    answer: () => Promise.reject('the relay gave no answer'),
    ack: null,
  },
])('$name', async ({ answer, ack }) => {
  const { ports, log, acks } = fakePorts(['keyjam'], answer);
  await deliverWaiting([event('a', 'keyjam')], ports);
  expect(log.slice(0, 2)).toEqual(['claim a', 'send keyjam/tip {"id":"a"}']);
  expect(acks.a ?? null).toBe(ack);
});

test('events go out oldest first, after their claim; those of games not running wait untouched', async () => {
  const { ports, log } = fakePorts(['keyjam', 'goo-arena'], async () => 200);
  await deliverWaiting(
    [event('1', 'keyjam', 'gift?user=a'), event('2', 'crowd-quiz'), event('3', 'goo-arena', 'food')],
    ports,
  );
  expect(log).toEqual([
    'claim 1',
    'send keyjam/gift?user=a {"id":"1"}',
    'ack 1 delivered',
    'claim 3',
    'send goo-arena/food {"id":"3"}',
    'ack 3 delivered',
  ]);
});

test('an event claimed before is never sent again, also when a later pass sees it', async () => {
  const { ports, log } = fakePorts(['keyjam'], () => Promise.reject('the relay gave no answer'));
  const waiting = [event('x', 'keyjam')];
  await deliverWaiting(waiting, ports);
  await deliverWaiting(waiting, ports);
  expect(log.filter((line) => line.startsWith('send'))).toEqual(['send keyjam/tip {"id":"x"}']);
});
