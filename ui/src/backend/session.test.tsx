import { act, renderHook } from '@testing-library/react';

import { expectNewSession, resetSessionReadForTests, useSignInSession } from './session';
import { backendReadLimitMs } from './timeLimit';

// The auth client's session store, faked at its boundary: what useSession answers.
const store = vi.hoisted(() => {
  type State = { data: unknown; isPending: boolean; isRefetching: boolean; error: { status: number } | null };
  let state: State = { data: null, isPending: true, isRefetching: true, error: null };
  const listeners = new Set<() => void>();
  return {
    cached: null as unknown,
    reset() {
      state = { data: null, isPending: true, isRefetching: true, error: null };
    },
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
  return {
    authClient: {
      useSession: () => useSyncExternalStore(store.subscribe, store.get),
      getSessionData: () => store.cached,
    },
  };
});

const user = { user: { id: 'u1', name: 'Mira', email: 'mira@example.com' }, session: { id: 's1', token: 't' } };
const reading = { isPending: true, isRefetching: true };
const answered = { isPending: false, isRefetching: false };

beforeEach(() => {
  store.reset();
  store.cached = null;
  resetSessionReadForTests();
});
afterEach(() => vi.useRealTimers());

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

// The session the auth client last stored stands in only while the service
// cannot be reached; a refusal or an answer of "nobody" means signed out.
test.each([
  { name: 'a read that never answers, once the limit has passed', late: true, outcome: {}, session: user },
  {
    name: 'a read that fails on the network',
    late: false,
    outcome: { ...answered, error: { status: 0 } },
    session: user,
  },
  { name: 'a refused read', late: false, outcome: { ...answered, error: { status: 401 } }, session: null },
  { name: 'a read answering nobody', late: false, outcome: { ...answered, data: null }, session: null },
])('$name', ({ late, outcome, session }) => {
  vi.useFakeTimers();
  store.cached = user;
  const { result } = renderHook(() => useSignInSession());
  act(() => vi.advanceTimersByTime(backendReadLimitMs - 1));
  expect(result.current).toEqual({ session: null, pending: true });
  act(() => store.set(outcome));
  if (late) act(() => vi.advanceTimersByTime(1));
  expect(result.current).toEqual({ session, pending: false });

  // The service answers again: its answer wins.
  act(() => store.set({ ...answered, error: null, data: null }));
  expect(result.current).toEqual({ session: null, pending: false });
});
