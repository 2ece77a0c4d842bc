// The launcher's window injects `window.__zandori` before the page's scripts.
// Without it the page runs in a plain browser, and every native call is
// skipped rather than failed, so the interface stays usable for design work.

export type NativeEvent<T> = { event: string; payload: T };
export type Unlisten = () => void;

interface NativeBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: NativeEvent<unknown>) => void): Unlisten;
}

declare global {
  interface Window {
    __zandori?: NativeBridge;
  }
}

export function inLauncher(): boolean {
  return typeof window !== 'undefined' && window.__zandori !== undefined;
}

/** Rejects with the native side's error text; resolves undefined outside the launcher. */
export function invokeRaw(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = window.__zandori;
  if (!bridge) return Promise.resolve(undefined);
  return bridge.invoke(name, args);
}

export function listenRaw<T>(event: string, handler: (event: NativeEvent<T>) => void): Unlisten {
  const bridge = window.__zandori;
  if (!bridge) return () => {};
  return bridge.listen(event, handler as (event: NativeEvent<unknown>) => void);
}

/** Native failures arrive as strings; anything else is turned into one. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

export function logFailure(what: string, error: unknown): void {
  console.error(`[launcher] ${what}`, errorText(error));
}
