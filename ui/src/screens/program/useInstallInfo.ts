import { useEffect, useState } from 'react';

import { inLauncher, logFailure } from '../../native/bridge';
import { invoke, type InstallInfo } from '../../native/commands';

/**
 * The record behind the page, read whenever the page falls idle (at first
 * and after every install, repair or uninstall). The native side measures the
 * folder on a worker; until it answers the page shows no size.
 */
export function useInstallInfo(slug: string, idle: boolean): InstallInfo | null {
  const [info, setInfo] = useState<InstallInfo | null>(null);
  useEffect(() => {
    if (!inLauncher() || !idle) return;
    let live = true;
    invoke('tool_install_info', { slug }).then(
      (answer) => {
        if (live) setInfo(answer ?? null);
      },
      (error) => logFailure(`install info of "${slug}" failed:`, error),
    );
    return () => {
      live = false;
    };
  }, [slug, idle]);
  return info;
}
