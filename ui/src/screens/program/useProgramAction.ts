import { useCallback, useEffect, useRef, useState } from 'react';

import { useAccount } from '../../backend/account';
import { backendReadLimitMs, withinTimeLimit } from '../../backend/timeLimit';
import { invoke } from '../../native/commands';
import { report } from '../../telemetry/telemetry';
import { trackProgramChange } from '../../update/programChanges';
import { useLoginDialog } from '../shell/loginDialogState';
import type { BusyPhase } from './actionLabel';
import { askInstalledVersion } from './installedVersion';
import { launchProgram } from './launchProgram';
import { readInstallTarget } from './installTarget';
import { runAction, runRepair, runUninstall, type ActionDeps } from './pressAction';

const deps: Omit<ActionDeps, 'backendAuth'> = {
  readInstallTarget,
  installedVersion: askInstalledVersion,
  // The page's busy state starts afresh when the page is opened again; the
  // native side guards each program: a second press for a program whose
  // install is still running joins it (same arguments) or is refused (others,
  // or an uninstall of it).
  install: (args) => trackProgramChange(() => invoke('install_tool', args)),
  launch: launchProgram,
  uninstall: (slug) => trackProgramChange(() => invoke('uninstall_tool', { slug })),
  report,
};

/**
 * Waits, within the read time limit, until the backend has accepted the
 * signed-in user: just after a sign-in the session exists before the backend
 * client has handed over its token.
 */
function useBackendAuthWait(holds: boolean): () => Promise<void> {
  const current = useRef(holds);
  const waiting = useRef(new Set<() => void>());
  useEffect(() => {
    current.current = holds;
    if (!holds) return;
    waiting.current.forEach((resume) => resume());
    waiting.current.clear();
  }, [holds]);
  return useCallback(
    () =>
      withinTimeLimit(backendReadLimitMs, 'backend authentication', (expired) => {
        if (current.current) return Promise.resolve();
        return new Promise<void>((resume) => {
          waiting.current.add(resume);
          expired.addEventListener('abort', () => waiting.current.delete(resume));
        });
      }),
    [],
  );
}

interface PageSetters {
  setInstalledVersion(version: string | null): void;
  clearProgress(): void;
}

/** The action button's press, repair and uninstall, and the busy phase and error text they leave. */
export function useProgramAction(slug: string, page: PageSetters) {
  const { session, backendAuthenticated } = useAccount();
  const { openLogin } = useLoginDialog();
  const backendAuth = useBackendAuthWait(backendAuthenticated);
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

  // Held from the press itself: a second click arriving before the page has
  // drawn the busy button must not start a second action.
  const acting = useRef(false);

  const start = (run: typeof runAction, needsSession: boolean) => {
    if (acting.current) return;
    if (needsSession && session === null) {
      openLogin();
      return;
    }
    acting.current = true;
    const shown =
      <A extends unknown[]>(set: (...args: A) => void) =>
      (...args: A) => {
        if (live.current) set(...args);
      };
    void run(
      slug,
      { ...deps, backendAuth },
      {
        setBusy: shown(setBusy),
        setError: shown(setError),
        setInstalledVersion: shown(page.setInstalledVersion),
        clearProgress: shown(page.clearProgress),
      },
    ).finally(() => {
      acting.current = false;
    });
  };

  return {
    busy,
    error,
    press: () => start(runAction, true),
    repair: () => start(runRepair, true),
    // Removing files needs no account: the backend is not asked.
    uninstall: () => start(runUninstall, false),
  };
}
