import { inLauncher, logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';

export interface UpdateHandle {
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
}

/** Answers the newer launcher, or null; outside the launcher nothing is asked. */
export async function checkForUpdate(): Promise<UpdateHandle | null> {
  if (!inLauncher()) return null;
  const answer = (await invoke('updater.check', {})) as UpdateHandle | null | undefined;
  return answer ?? null;
}

export interface StartupResult {
  handle: UpdateHandle | null;
  /** When the check succeeded; null when it failed. */
  checkedAt: number | null;
}

let startup: Promise<StartupResult> | null = null;

/**
 * The start-up check runs once per process even when its provider is set up
 * twice (React's strict mode, a remount). A failing check counts as nothing
 * found, so it never holds the boot gate.
 */
export function startupCheck(): Promise<StartupResult> {
  startup ??= checkForUpdate().then(
    (handle) => ({ handle, checkedAt: Date.now() }),
    (error) => {
      logFailure('startup update check failed:', error);
      return { handle: null, checkedAt: null };
    },
  );
  return startup;
}

export function resetStartupCheckForTests(): void {
  startup = null;
}
