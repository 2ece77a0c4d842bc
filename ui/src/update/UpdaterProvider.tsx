import { createContext, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from 'react';

import { cancelInstall, checkNow, confirmInstall, installNow, runStartupUpdate } from './flow';
import { getUpdateState, initialUpdateState, subscribeUpdateState, type UpdateState } from './updateState';

export type { BootState, UpdateState } from './updateState';
export { initialUpdateState } from './updateState';

export interface Updater extends UpdateState {
  checkNow(): void;
  /** Asks first while games are registered (askingGames), then confirmInstall or cancelInstall answers. */
  installNow(): void;
  confirmInstall(): void;
  cancelInstall(): void;
}

export const hourMs = 3600 * 1000;

const UpdateContext = createContext<Updater>({
  ...initialUpdateState,
  checkNow() {},
  installNow() {},
  confirmInstall() {},
  cancelInstall() {},
});

export function UpdaterProvider({ children }: { children: ReactNode }) {
  const state = useSyncExternalStore(subscribeUpdateState, getUpdateState);

  useEffect(() => {
    void runStartupUpdate();
  }, []);

  // Counted from the gate opening, not from the start of the process.
  const ready = state.boot === 'ready';
  useEffect(() => {
    if (!ready) return;
    const timer = setInterval(() => void checkNow(), hourMs);
    return () => clearInterval(timer);
  }, [ready]);

  const value = useMemo<Updater>(
    () => ({
      ...state,
      checkNow: () => void checkNow(),
      installNow: () => void installNow(),
      confirmInstall: () => void confirmInstall(),
      cancelInstall,
    }),
    [state],
  );
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}

export const useUpdater = () => useContext(UpdateContext);
