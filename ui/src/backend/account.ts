import { useConvexAuth } from 'convex/react';

import { useSignInSession, type SignInSession } from './session';

export interface AccountState {
  /** The signed-in user's session, or null. */
  session: SignInSession | null;
  /** True while the session is first being read (or re-read after signing in). */
  pending: boolean;
  /** True only once the backend has accepted the user's token. */
  backendAuthenticated: boolean;
}

/** Who is signed in, and whether backend calls made now carry that identity. */
export function useAccount(): AccountState {
  const { session, pending } = useSignInSession();
  const { isAuthenticated } = useConvexAuth();
  return { session, pending, backendAuthenticated: isAuthenticated };
}
