import { useEffect, useSyncExternalStore } from 'react';

import { authClient } from './clients';

export interface SignInSession {
  user: { id: string; name: string; email: string };
  session: { id: string; token: string };
}

// The session counts as pending only until a read answers, at start and after a
// sign-in or sign-up. Re-reads on window focus or reconnection run while the
// signed-out views stay shown, so they must not bring back the spinner.
let awaitingRead = true;
const listeners = new Set<() => void>();
const setAwaiting = (value: boolean) => {
  if (awaitingRead === value) return;
  awaitingRead = value;
  listeners.forEach((listener) => listener());
};
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

/** A sign-in or sign-up succeeded: the session is pending until it is read again. */
export function expectNewSession() {
  setAwaiting(true);
}

/** The sign-in session and whether it is still being read. */
export function useSignInSession(): { session: SignInSession | null; pending: boolean } {
  const { data, isPending, isRefetching } = authClient.useSession();
  const awaiting = useSyncExternalStore(subscribe, () => awaitingRead);
  const answered = !isPending && !isRefetching;
  useEffect(() => {
    if (answered) setAwaiting(false);
  }, [answered]);
  const session = (data as SignInSession | null) ?? null;
  return { session, pending: session === null && awaiting && !answered };
}
