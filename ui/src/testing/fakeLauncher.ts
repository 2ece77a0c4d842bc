import { vi } from 'vitest';

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * Puts a bridge like the launcher's on `window`: commands answer through the
 * given handlers (a thrown string becomes a rejection, as native errors are)
 * and `emit` delivers events to listeners.
 */
export function fakeLauncher(handlers: Record<string, Handler> = {}) {
  const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const invoke = vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    const handler = handlers[name];
    return handler ? handler(args) : null;
  });
  window.__zandori = {
    invoke,
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
  };
  return {
    invoke,
    calls: (name: string) => invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args),
    emit(event: string, payload: unknown = {}) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
  };
}
