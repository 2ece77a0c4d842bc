import { act, render, screen, waitFor } from '@testing-library/react';
import { ConvexProviderWithAuth, useConvexAuth, type ConvexReactClient } from 'convex/react';

import { signOut } from './authOperations';
import { useBackendToken } from './backendAuth';

// The auth client faked at its boundary: the session store useSession reads,
// the token endpoint, and a sign-out request the test answers itself.
const auth = vi.hoisted(() => {
  type State = { data: unknown; isPending: boolean; isRefetching: boolean };
  let state: State = { data: null, isPending: false, isRefetching: false };
  const listeners = new Set<() => void>();
  const signOuts: Array<(answer: { error: { code: string } | null }) => void> = [];
  let tokens = 0;
  return {
    get: () => state,
    setSession(data: unknown) {
      state = { ...state, data };
      listeners.forEach((listener) => listener());
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    token: async () => ({ data: { token: `jwt-${++tokens}` } }),
    signOut: () => new Promise((resolve) => signOuts.push(resolve)),
    answerSignOut: (error: { code: string } | null) => signOuts.shift()!({ error }),
  };
});
vi.mock('./clients', async () => {
  const { useSyncExternalStore } = await import('react');
  return {
    authClient: {
      useSession: () => useSyncExternalStore(auth.subscribe, auth.get),
      convex: { token: auth.token },
      signOut: auth.signOut,
    },
  };
});

/** The backend client's side of the bridge: which token each `setAuth` applies, and each `clearAuth`. */
function fakeBackend() {
  const log: string[] = [];
  const client = {
    setAuth(
      fetchToken: (args: { forceRefreshToken: boolean }) => Promise<string | null>,
      onChange: (ok: boolean) => void,
    ) {
      void fetchToken({ forceRefreshToken: false }).then((token) => {
        log.push(`set ${token}`);
        onChange(token !== null);
      });
    },
    clearAuth: () => log.push('clear'),
  };
  return { client: client as unknown as ConvexReactClient, log };
}

function AuthState() {
  const { isAuthenticated } = useConvexAuth();
  return <p>{isAuthenticated ? 'authenticated' : 'anonymous'}</p>;
}

const user = { user: { id: 'u1', name: 'Mira', email: 'mira@example.com' }, session: { id: 's1', token: 't' } };

test('sign-out ends backend authentication at once; no stale token is applied after it, and a refused one resumes', async () => {
  auth.setSession(user);
  const backend = fakeBackend();
  render(
    <ConvexProviderWithAuth client={backend.client} useAuth={useBackendToken}>
      <AuthState />
    </ConvexProviderWithAuth>,
  );
  await screen.findByText('authenticated');
  expect(backend.log).toEqual(['set jwt-1']);

  // Refused: the session still holds, so a fresh token is fetched and applied.
  let outcome: ReturnType<typeof signOut>;
  act(() => void (outcome = signOut()));
  expect(screen.getByText('anonymous')).toBeInTheDocument();
  expect(backend.log.at(-1)).toBe('clear');
  await act(async () => auth.answerSignOut({ code: 'FAILED' }));
  expect(await outcome!).toEqual({ ok: false, code: 'FAILED' });
  await screen.findByText('authenticated');
  expect(backend.log.at(-1)).toBe('set jwt-2');

  // Accepted: authentication ends as the request goes out, and stays ended
  // while the session read still shows the user and when it comes back empty.
  act(() => void (outcome = signOut()));
  expect(screen.getByText('anonymous')).toBeInTheDocument();
  const endedAt = backend.log.length;
  expect(backend.log.at(-1)).toBe('clear');
  await act(async () => auth.answerSignOut(null));
  expect(await outcome!).toEqual({ ok: true });
  act(() => auth.setSession(null));
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  expect(screen.getByText('anonymous')).toBeInTheDocument();
  await waitFor(() => expect(backend.log.slice(endedAt).filter((entry) => entry.startsWith('set jwt'))).toEqual([]));
});
