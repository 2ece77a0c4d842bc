import { useSyncExternalStore } from 'react';

/*
 * The program installs and uninstalls this page has asked for and that have
 * not answered yet. The launcher's own update waits natively for them before
 * it ends the process; the downloading screen says so. Counted here and not
 * on the program page: leaving the page does not end the install.
 */
let running = 0;
const listeners = new Set<() => void>();

function change(by: number): void {
  running += by;
  listeners.forEach((listener) => listener());
}

/** Runs one install or uninstall, counted until it settles either way. */
export async function trackProgramChange<T>(run: () => Promise<T>): Promise<T> {
  change(1);
  try {
    return await run();
  } finally {
    change(-1);
  }
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Whether any program install or uninstall is running now. */
export function useProgramChangesRunning(): boolean {
  return useSyncExternalStore(subscribe, () => running > 0);
}
