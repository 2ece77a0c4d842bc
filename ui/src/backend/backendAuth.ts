import { useCallback, useEffect, useMemo, useSyncExternalStore } from 'react';

import { authClient } from './clients';
import { useSignInSession } from './session';
import { createTokenProvider } from './tokenProvider';

const provider = createTokenProvider(() => authClient.convex.token({ fetchOptions: { throw: false } }));

/**
 * Called as a sign-out starts: backend calls stop carrying the user's identity
 * at once, not when the session read later comes back empty.
 */
export const endBackendAuth = (): void => provider.end();

/** A sign-out that failed, or a new sign-in: tokens may be fetched again. */
export const resumeBackendAuth = (): void => provider.resume();

/** The auth hook the backend client is given: who it acts for and how it gets the token. */
export function useBackendToken() {
  const { session, pending } = useSignInSession();
  const cached = useSyncExternalStore(provider.subscribe, provider.cached);
  const ended = useSyncExternalStore(provider.subscribe, provider.ended);

  useEffect(() => {
    if (!pending && session === null && cached !== null) provider.drop();
  }, [pending, session, cached]);

  // A new function for each session makes the backend client fetch the new user's token.
  const sessionId = session?.session.id;
  const fetchAccessToken = useCallback(
    ({ forceRefreshToken }: { forceRefreshToken: boolean }) => provider.fetchAccessToken({ forceRefreshToken }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sessionId],
  );

  const signedIn = session !== null;
  return useMemo(
    () => ({
      isLoading: !ended && pending && cached === null,
      isAuthenticated: !ended && (signedIn || cached !== null),
      fetchAccessToken,
    }),
    [ended, pending, signedIn, cached, fetchAccessToken],
  );
}
