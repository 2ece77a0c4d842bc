import { useWaitingCloudEvents } from '../../cloud/waitingCloudEvents';
import { texts } from '../../i18n/texts';

/** Cloud webhooks held on the backend for games that are not running now. */
export function CloudWaiting({ running }: { running: string[] }) {
  const waiting = useWaitingCloudEvents() ?? [];
  const counts = new Map<string, number>();
  for (const event of waiting) {
    if (!running.includes(event.slug)) counts.set(event.slug, (counts.get(event.slug) ?? 0) + 1);
  }
  if (counts.size === 0) return null;
  return (
    <ul className="page-panel activity-cloud-waiting" aria-label={texts.activity.cloudBadge}>
      {[...counts].map(([slug, count]) => (
        <li key={slug}>{texts.activity.cloudWaiting(count, slug)}</li>
      ))}
    </ul>
  );
}
