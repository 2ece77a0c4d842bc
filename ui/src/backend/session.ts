import { useEffect, useSyncExternalStore } from 'react';

import { authClient } from './clients';
import { backendReadLimitMs } from './timeLimit';

export interface SignInSession {
  user: { id: string; name: string; email: string };
  session: { id: string; token: string };
}

// The session counts as pending only until a read answers, at start and after a
// sign-in or sign-up. Re-reads on window focus or reconnection run while the
// signed-out views stay shown, so they must not bring back the spinner.
let awaitingRead = true;
// A read that has not answered within the time limit stops holding the views
// back: the backend may be unreachable, and installed programs must still start.
let readLate = false;
let lateTimer: ReturnType<typeof setTimeout> | null = null;
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((listener) => listener());
const setAwaiting = (value: boolean) => {
  if (awaitingRead === value) return;
  awaitingRead = value;
  notify();
};
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

function watchForLateRead() {
  if (lateTimer !== null || readLate) return;
  lateTimer = setTimeout(() => {
    readLate = true;
    notify();
  }, backendReadLimitMs);
}

function readAnswered() {
  if (lateTimer !== null) clearTimeout(lateTimer);
  lateTimer = null;
  readLate = false;
  setAwaiting(false);
}

/** A sign-in or sign-up succeeded: the session is pending until it is read again. */
export function expectNewSession() {
  setAwaiting(true);
}

/** The session the last answered read gave, kept by the auth client for when none can be made. */
function lastKnownSession(): SignInSession | null {
  return (authClient.getSessionData() as SignInSession | null) ?? null;
}

/**
 * The sign-in session and whether it is still being read. While the auth
 * service cannot be reached (a read failed other than by a refusal, or has
 * not answered in time) the session last read stands in, so the user stays
 * signed in offline.
 */
export function useSignInSession(): { session: SignInSession | null; pending: boolean } {
  const { data, isPending, isRefetching, error } = authClient.useSession();
  const awaiting = useSyncExternalStore(subscribe, () => awaitingRead);
  const late = useSyncExternalStore(subscribe, () => readLate);
  const answered = !isPending && !isRefetching;
  useEffect(() => {
    if (answered) readAnswered();
    else watchForLateRead();
  }, [answered]);
  const unreachable = (answered && error != null && error.status !== 401) || (!answered && late);
  const session = (data as SignInSession | null) ?? (unreachable ? lastKnownSession() : null);
  return { session, pending: session === null && awaiting && !answered && !late };
}

export function resetSessionReadForTests(): void {
  if (lateTimer !== null) clearTimeout(lateTimer);
  lateTimer = null;
  readLate = false;
  awaitingRead = true;
}
