import { useQuery } from 'convex/react';
import { makeFunctionReference } from 'convex/server';

import { useBackendOff } from '../backend/backendOff';
import { useSignInSession } from '../backend/session';
import type { WaitingCloudEvent } from './deliveryPass';

const waitingEvents = makeFunctionReference<'query', Record<string, never>, WaitingCloudEvent[]>(
  'cloudHooks:waitingEvents',
);

/** The signed-in streamer's cloud webhooks not yet taken, oldest first; undefined until known. */
export function useWaitingCloudEvents(): WaitingCloudEvent[] | undefined {
  const { session } = useSignInSession();
  const off = useBackendOff();
  return useQuery(waitingEvents, session !== null && !off ? {} : 'skip');
}
