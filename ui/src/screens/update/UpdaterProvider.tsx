import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';

import { startupCheck, type UpdateHandle } from './startupCheck';

export type BootState = 'checking' | 'updating' | 'ready';

export interface UpdateState {
  boot: BootState;
  percent: number;
  available: UpdateHandle | null;
  checking: boolean;
  installing: boolean;
  lastChecked: number | null;
  /** Offered by the self-update flow once it is wired; absent until then. */
  installNow?: () => void;
}

export const initialUpdateState: UpdateState = {
  boot: 'checking',
  percent: 0,
  available: null,
  checking: false,
  installing: false,
  lastChecked: null,
};

const UpdateContext = createContext<UpdateState>(initialUpdateState);

export function UpdaterProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState(initialUpdateState);

  useEffect(() => {
    let live = true;
    startupCheck().then(({ checkedAt }) => {
      // Installing a found update at start belongs to the self-update flow,
      // which is not wired yet: the gate opens either way.
      if (live) setState((s) => ({ ...s, boot: 'ready', lastChecked: checkedAt }));
    });
    return () => {
      live = false;
    };
  }, []);

  return <UpdateContext.Provider value={state}>{children}</UpdateContext.Provider>;
}

export const useUpdater = () => useContext(UpdateContext);
