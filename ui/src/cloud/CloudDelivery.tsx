import { useMutation } from 'convex/react';
import { makeFunctionReference } from 'convex/server';
import { useEffect, useRef } from 'react';

import { logFailure } from '../native/bridge';
import { invoke, listen } from '../native/commands';
import { runningGames } from '../native/runningGames';
import { deliverWaiting, type CloudAck, type DeliveryPorts, type WaitingCloudEvent } from './deliveryPass';
import { useWaitingCloudEvents } from './waitingCloudEvents';

const startDelivery = makeFunctionReference<'mutation', { id: string }, boolean>('cloudHooks:startDelivery');
const finishDelivery = makeFunctionReference<'mutation', { id: string; outcome: CloudAck }, boolean>(
  'cloudHooks:finishDelivery',
);

/**
 * While someone is signed in, carries the streamer's cloud webhooks to the
 * running games: on every new answer of the waiting-events subscription, and
 * whenever the relay reports activity (a game may just have registered).
 */
export function CloudDelivery() {
  const waiting = useWaitingCloudEvents();
  const claim = useMutation(startDelivery);
  const acknowledge = useMutation(finishDelivery);

  const latest = useRef<WaitingCloudEvent[]>([]);
  const pass = useRef<{ busy: boolean; again: boolean }>({ busy: false, again: false });
  const ports = useRef<DeliveryPorts | null>(null);
  ports.current = {
    runningGames,
    claim: (id) => claim({ id }),
    send: async (slug, eventPath, body) => {
      const answer = await invoke('deliver_cloud_webhook', { slug, event: eventPath, body });
      if (!answer) throw new Error('the relay is not running');
      return answer.answered;
    },
    acknowledge: (id, outcome) => acknowledge({ id, outcome }),
  };

  const run = useRef(() => {
    const state = pass.current;
    if (state.busy) {
      state.again = true;
      return;
    }
    state.busy = true;
    state.again = false;
    deliverWaiting(latest.current, ports.current!)
      .catch((error: unknown) => logFailure('delivering cloud webhooks failed', error))
      .finally(() => {
        state.busy = false;
        if (state.again) run.current();
      });
  });

  useEffect(() => {
    latest.current = waiting ?? [];
    run.current();
  }, [waiting]);

  useEffect(() => listen('relay-activity', () => run.current()), []);
  return null;
}
