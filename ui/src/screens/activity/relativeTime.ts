import { texts } from '../../i18n/texts';

/** How long ago `at` was, as of `now` (both in milliseconds since the epoch). */
export function relativeTime(at: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - at) / 1000));
  if (seconds < 5) return texts.activity.justNow;
  if (seconds < 60) return texts.activity.secondsAgo(seconds);
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return texts.activity.minutesAgo(minutes);
  return texts.activity.hoursAgo(Math.floor(minutes / 60));
}
