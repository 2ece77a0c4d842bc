import { playtimeSummary, usePlaytime } from '../../catalogue/playtime';
import { useNow } from '../activity/useRelayActivity';

/** "12 h 5 min played · Last played today", once the program has ever run. */
export function PlaytimeLine({ slug }: { slug: string }) {
  const playtime = usePlaytime();
  // "Today" turns into "yesterday" at midnight without a new read.
  const now = useNow(60_000);
  const summary = playtimeSummary(playtime[slug], now);
  return summary ? <p className="size-line playtime-line">{summary}</p> : null;
}
