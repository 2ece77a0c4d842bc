import { act, renderHook } from '@testing-library/react';

import { expectNewSession, useSignInSession } from './session';

// The auth client's session store, faked at its boundary: what useSession answers.
const store = vi.hoisted(() => {
  type State = { data: unknown; isPending: boolean; isRefetching: boolean };
  let state: State = { data: null, isPending: true, isRefetching: true };
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set(next: Partial<State>) {
      state = { ...state, ...next };
      listeners.forEach((listener) => listener());
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
});
vi.mock('./clients', async () => {
  const { useSyncExternalStore } = await import('react');
  return { authClient: { useSession: () => useSyncExternalStore(store.subscribe, store.get) } };
});

const user = { user: { id: 'u1', name: 'Mira', email: 'mira@example.com' }, session: { id: 's1', token: 't' } };
const reading = { isPending: true, isRefetching: true };
const answered = { isPending: false, isRefetching: false };

test('pending at start and after a sign-in until a read answers, never for a focus re-read', () => {
  const { result } = renderHook(() => useSignInSession());
  const pending = () => result.current.pending;
  expect(pending()).toBe(true);

  act(() => store.set({ ...answered, data: null }));
  expect(pending()).toBe(false);

  // Re-read on window focus while signed out: the auth client reports it as pending.
  act(() => store.set(reading));
  expect(pending()).toBe(false);
  act(() => store.set(answered));

  // After a successful sign-in the auth client reads the session again.
  act(() => expectNewSession());
  act(() => store.set(reading));
  expect(pending()).toBe(true);
  act(() => store.set({ ...answered, data: user }));
  expect(result.current).toEqual({ session: user, pending: false });

  // Signed in, a re-read never hides the session.
  act(() => store.set({ isPending: false, isRefetching: true }));
  expect(result.current).toEqual({ session: user, pending: false });
});
