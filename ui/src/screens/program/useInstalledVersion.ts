import { useEffect, useState } from 'react';

import { inLauncher, logFailure } from '../../native/bridge';
import { askInstalledVersion } from './installedVersion';

/** Read once when the page is created; a failure reads as not installed. */
export function useInstalledVersion(slug: string) {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (!inLauncher()) return;
    let live = true;
    askInstalledVersion(slug).then(
      (answer) => {
        if (live) setVersion(answer);
      },
      (error) => logFailure(`installed version of "${slug}" failed:`, error),
    );
    return () => {
      live = false;
    };
  }, [slug]);
  return [version, setVersion] as const;
}
