import { useEffect, useState } from 'react';

import { texts } from '../i18n/texts';
import { inLauncher, logFailure } from '../native/bridge';
import { invoke, listen, type Playtime } from '../native/commands';

const dayMs = 24 * 60 * 60 * 1000;

/** "12 h 5 min played"; under a minute has its own text. */
export function playtimeText(seconds: number): string {
  if (seconds < 60) return texts.playtime.underAMinute;
  return texts.playtime.played(Math.floor(seconds / 3600), Math.floor((seconds % 3600) / 60));
}

function startOfDay(ms: number): number {
  const day = new Date(ms);
  return new Date(day.getFullYear(), day.getMonth(), day.getDate()).getTime();
}

/** By the calendar of the user's time zone: today, yesterday, a few days ago, or the date. */
export function lastPlayedText(lastPlayedSeconds: number, nowMs: number): string {
  const lastMs = lastPlayedSeconds * 1000;
  // Days are counted between midnights; rounding absorbs a daylight-saving hour.
  const days = Math.max(0, Math.round((startOfDay(nowMs) - startOfDay(lastMs)) / dayMs));
  if (days === 0) return texts.playtime.lastToday;
  if (days === 1) return texts.playtime.lastYesterday;
  if (days < 7) return texts.playtime.lastDaysAgo(days);
  return texts.playtime.lastOn(
    new Date(lastMs).toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' }),
  );
}

/** Both lines for a program ever played, joined for one caption; null when never played. */
export function playtimeSummary(playtime: Playtime | undefined, nowMs: number): string | null {
  if (!playtime || playtime.last_played <= 0) return null;
  return `${playtimeText(playtime.seconds)} · ${lastPlayedText(playtime.last_played, nowMs)}`;
}

/**
 * Every program's playtime, read on mount and again whenever a game comes or
 * goes (the relay's "relay-activity" event). Empty outside the launcher.
 */
export function usePlaytime(): Record<string, Playtime> {
  const [playtime, setPlaytime] = useState<Record<string, Playtime>>({});
  useEffect(() => {
    if (!inLauncher()) return;
    let live = true;
    const read = () =>
      invoke('playtime').then(
        (answer) => {
          if (live && answer) setPlaytime(answer);
        },
        (error) => logFailure('playtime failed:', error),
      );
    const unlisten = listen('relay-activity', read);
    void read();
    return () => {
      live = false;
      unlisten();
    };
  }, []);
  return playtime;
}
