import { useEffect, useState } from 'react';

import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';

/** `reading` until the native side answers; `unknown` when it could not. */
export type StoredLimit = { state: 'reading' } | { state: 'unknown' } | { state: 'known'; bytesPerSecond: number };

/** The download speed limit the native side keeps, read when the view opens. */
export function useDownloadLimit() {
  const [stored, setStored] = useState<StoredLimit>({ state: 'reading' });
  useEffect(() => {
    let live = true;
    invoke('download_limit.get').then(
      (answer) => {
        if (!live) return;
        // Outside the launcher nothing answers: no limit is in force there.
        const bytesPerSecond = answer === undefined ? 0 : answer;
        setStored(
          typeof bytesPerSecond === 'number' && bytesPerSecond >= 0
            ? { state: 'known', bytesPerSecond }
            : { state: 'unknown' },
        );
      },
      (error) => {
        logFailure('reading the download speed limit failed:', error);
        if (live) setStored({ state: 'unknown' });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  /** Resolves true once the native side has stored it. */
  const save = (bytesPerSecond: number) =>
    invoke('download_limit.set', { bytesPerSecond }).then(
      () => {
        setStored({ state: 'known', bytesPerSecond });
        return true;
      },
      (error) => {
        logFailure('setting the download speed limit failed:', error);
        return false;
      },
    );

  return { stored, save };
}
