import { useCallback, useEffect, useState } from 'react';

import { inLauncher } from '../../native/bridge';
import { listen } from '../../native/commands';
import { runningGames } from '../../native/runningGames';
import { destroyWindow, minimizeWindow, setCloseGuard } from '../../native/window';

export interface CloseGuard {
  /** The games to name in the dialog, or null while it is hidden. */
  running: string[] | null;
  cancel(): void;
  minimize(): void;
  confirm(): void;
}

/**
 * While mounted inside the launcher, every close request of the window comes
 * here instead of closing it; the games are asked anew each time, so the
 * dialog always names the current ones.
 */
export function useCloseGuard(): CloseGuard {
  const [running, setRunning] = useState<string[] | null>(null);

  useEffect(() => {
    if (!inLauncher()) return;
    let mounted = true;
    const unlisten = listen('close-requested', async () => {
      const games = await runningGames();
      if (!mounted) return;
      if (games.length === 0) destroyWindow();
      else setRunning(games);
    });
    setCloseGuard(true);
    return () => {
      mounted = false;
      unlisten();
      setCloseGuard(false);
    };
  }, []);

  const cancel = useCallback(() => setRunning(null), []);
  const minimize = useCallback(() => {
    setRunning(null);
    minimizeWindow();
  }, []);
  const confirm = useCallback(() => {
    setRunning(null);
    destroyWindow();
  }, []);
  return { running, cancel, minimize, confirm };
}
