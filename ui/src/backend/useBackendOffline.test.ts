import { act, renderHook } from '@testing-library/react';

import { backendReadLimitMs } from './timeLimit';
import { useBackendOffline } from './useBackendOffline';

function fakeClient(connected: boolean) {
  let state = { isWebSocketConnected: connected };
  const listeners = new Set<(state: { isWebSocketConnected: boolean }) => void>();
  return {
    connectionState: () => state,
    subscribeToConnectionState(listener: (state: { isWebSocketConnected: boolean }) => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    set(isWebSocketConnected: boolean) {
      state = { isWebSocketConnected };
      act(() => listeners.forEach((listener) => listener(state)));
    },
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

test('offline only after the read limit without a connection; back online at once', () => {
  const client = fakeClient(false);
  const { result } = renderHook(() => useBackendOffline(client));
  act(() => vi.advanceTimersByTime(backendReadLimitMs - 1));
  expect(result.current).toBe(false);
  // A retry that fails again does not restart the wait.
  client.set(false);
  act(() => vi.advanceTimersByTime(1));
  expect(result.current).toBe(true);

  client.set(true);
  expect(result.current).toBe(false);

  // A short drop says nothing.
  client.set(false);
  act(() => vi.advanceTimersByTime(backendReadLimitMs - 1));
  client.set(true);
  act(() => vi.advanceTimersByTime(backendReadLimitMs));
  expect(result.current).toBe(false);
});

test('no backend client: never offline', () => {
  const { result } = renderHook(() => useBackendOffline(undefined));
  act(() => vi.advanceTimersByTime(backendReadLimitMs * 2));
  expect(result.current).toBe(false);
});
