import { makeFunctionReference } from 'convex/server';

import { backend } from '../backend/clients';
import { backendReadLimitMs, withinTimeLimit } from '../backend/timeLimit';
import { invoke } from '../native/commands';
import type { RecordEventArgs } from './event';
import { createReporter } from './reporter';

const recordEvent = makeFunctionReference<'mutation', RecordEventArgs, unknown>('telemetry:recordEvent');

// Kept current by <TelemetryAuth/>, so a report sees the state at the moment it is made.
let authHolds = false;

export function setTelemetryAuth(holds: boolean): void {
  authHolds = holds;
}

/** Whether backend calls made at this moment carry the user's identity. */
export const backendAuthHolds = (): boolean => authHolds;

/** Sends a signed-in user's failure to the backend; see `createReporter`. */
export const report = createReporter({
  authHolds: () => authHolds,
  send: (args) => backend.mutation(recordEvent, args),
  launcherVersion: () => withinTimeLimit(backendReadLimitMs, 'app.version', () => invoke('app.version')),
  userAgent: () => navigator.userAgent,
  now: () => Date.now(),
});
