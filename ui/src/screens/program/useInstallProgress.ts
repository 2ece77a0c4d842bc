import { useEffect, useState } from 'react';

import { inLauncher } from '../../native/bridge';
import { listen, type InstallProgress } from '../../native/commands';

/**
 * The last `install-progress` payload of this program; "done" clears it. Events
 * of an install started by an earlier page for the same program show here too.
 */
export function useInstallProgress(slug: string) {
  const [progress, setProgress] = useState<InstallProgress | null>(null);
  useEffect(() => {
    if (!inLauncher()) return;
    let live = true;
    const unlisten = listen('install-progress', ({ payload }) => {
      if (!live || payload.slug !== slug) return;
      setProgress(payload.phase === 'done' ? null : payload);
    });
    return () => {
      live = false;
      unlisten();
    };
  }, [slug]);
  return [progress, setProgress] as const;
}
