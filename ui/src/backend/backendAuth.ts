import { useCallback, useEffect, useMemo, useSyncExternalStore } from 'react';

import { authClient } from './clients';
import { useSignInSession } from './session';
import { createTokenProvider } from './tokenProvider';

const provider = createTokenProvider(() => authClient.convex.token({ fetchOptions: { throw: false } }));

/** The auth hook the backend client is given: who it acts for and how it gets the token. */
export function useBackendToken() {
  const { session, pending } = useSignInSession();
  const cached = useSyncExternalStore(provider.subscribe, provider.cached);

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
      isLoading: pending && cached === null,
      isAuthenticated: signedIn || cached !== null,
      fetchAccessToken,
    }),
    [pending, signedIn, cached, fetchAccessToken],
  );
}
