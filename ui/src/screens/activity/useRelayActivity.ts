import { useEffect, useState } from 'react';

import { logFailure } from '../../native/bridge';
import { invoke, listen, type RelayActivity } from '../../native/commands';

/**
 * The relay's snapshot, read on mount and again on each "relay-activity"
 * event (the launcher sends a few a second at most). Null until the first
 * answer; outside the launcher it stays null.
 */
export function useRelayActivity(): RelayActivity | null {
  const [activity, setActivity] = useState<RelayActivity | null>(null);

  useEffect(() => {
    let live = true;
    // Answers may arrive out of order; only a newer snapshot replaces the shown one.
    let newest = -1;
    const read = () => {
      invoke('relay_activity').then(
        (answer) => {
          if (!live || !answer || answer.recorded < newest) return;
          newest = answer.recorded;
          setActivity(answer);
        },
        (error) => logFailure('relay_activity failed', error),
      );
    };
    const unlisten = listen('relay-activity', read);
    read();
    return () => {
      live = false;
      unlisten();
    };
  }, []);

  return activity;
}

/** The current time, moved on every `intervalMs`, for relative times. */
export function useNow(intervalMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}
