import { authClient } from './clients';

export interface SignInSession {
  user: { id: string; name: string; email: string };
  session: { id: string; token: string };
}

/** The sign-in session and whether it is still being read. */
export function useSignInSession(): { session: SignInSession | null; pending: boolean } {
  const { data, isPending } = authClient.useSession();
  return { session: (data as SignInSession | null) ?? null, pending: isPending };
}
