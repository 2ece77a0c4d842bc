import { useEffect, useState } from 'react';

import { logFailure } from '../../native/bridge';
import { invoke, type BehaviourSetting, type WindowBehaviour } from '../../native/commands';

/** `reading` until the native side answers; `unknown` when it could not (or outside the launcher). */
export type StoredBehaviour =
  { state: 'reading' } | { state: 'unknown' } | { state: 'known'; behaviour: WindowBehaviour };

/** The window's behaviour the native side keeps, read when the view opens. */
export function useBehaviour() {
  const [stored, setStored] = useState<StoredBehaviour>({ state: 'reading' });
  useEffect(() => {
    let live = true;
    invoke('window.behaviour').then(
      (behaviour) => {
        if (live) setStored(behaviour ? { state: 'known', behaviour } : { state: 'unknown' });
      },
      (error) => {
        logFailure('reading the window behaviour failed:', error);
        if (live) setStored({ state: 'unknown' });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  /** Resolves true once the native side has kept it; the answer is the whole behaviour as it then is. */
  const set = (setting: BehaviourSetting, on: boolean) =>
    invoke('window.set_behaviour', { setting, on }).then(
      (behaviour) => {
        if (behaviour) setStored({ state: 'known', behaviour });
        return true;
      },
      (error) => {
        logFailure(`setting ${setting} failed:`, error);
        return false;
      },
    );

  return { stored, set };
}
