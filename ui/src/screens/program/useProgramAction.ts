import { useEffect, useRef, useState } from 'react';

import { useAccount } from '../../backend/account';
import { invoke } from '../../native/commands';
import { report } from '../../telemetry/telemetry';
import { useLoginDialog } from '../shell/loginDialog';
import type { BusyPhase } from './actionLabel';
import { askInstalledVersion } from './installedVersion';
import { readInstallTarget } from './installTarget';
import { runAction, type ActionDeps } from './pressAction';

const deps: ActionDeps = {
  readInstallTarget,
  installedVersion: askInstalledVersion,
  // A second press for a program whose install is still running from an earlier
  // page joins that install natively (same arguments) or is refused (others).
  install: (args) => invoke('install_tool', args),
  launch: (slug) => invoke('launch_tool', { slug }),
  report,
};

interface PageSetters {
  setInstalledVersion(version: string): void;
  clearProgress(): void;
}

/** The action button's press and the busy phase and error text it leaves. */
export function useProgramAction(slug: string, page: PageSetters) {
  const { backendAuthenticated } = useAccount();
  const { openLogin } = useLoginDialog();
  const [busy, setBusy] = useState<BusyPhase>(null);
  const [error, setError] = useState<string | null>(null);

  // The action outlives the page (the program still starts); only its display goes.
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const press = () => {
    if (!backendAuthenticated) {
      openLogin();
      return;
    }
    const shown =
      <A extends unknown[]>(set: (...args: A) => void) =>
      (...args: A) => {
        if (live.current) set(...args);
      };
    void runAction(slug, deps, {
      setBusy: shown(setBusy),
      setError: shown(setError),
      setInstalledVersion: shown(page.setInstalledVersion),
      clearProgress: shown(page.clearProgress),
    });
  };

  return { busy, error, press };
}
