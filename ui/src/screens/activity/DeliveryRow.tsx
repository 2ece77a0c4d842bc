import { findProgram } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import type { DeliveryRecord } from '../../native/commands';
import { relativeTime } from './relativeTime';

export function DeliveryRow({ delivery, now }: { delivery: DeliveryRecord; now: number }) {
  const name = findProgram(delivery.slug)?.name ?? delivery.slug;
  const details = [texts.activity.bytes(delivery.bodyBytes), texts.activity.took(delivery.tookMs.toFixed(1))];
  if (delivery.gameStatus > 0) details.unshift(texts.activity.gameAnswered(delivery.gameStatus));
  return (
    <li className="activity-delivery" data-outcome={delivery.outcome}>
      <span className="activity-outcome">
        <span className="activity-outcome-dot" aria-hidden="true" />
        {texts.activity.outcomes[delivery.outcome]}
        <span className="activity-status">{delivery.answered}</span>
      </span>
      <span className="activity-target">
        <span className="activity-target-game">{name}</span>
        {delivery.event && <span className="activity-target-event">{delivery.event}</span>}
      </span>
      <span className="activity-details">{details.join(' · ')}</span>
      <time className="activity-when" dateTime={new Date(delivery.at).toISOString()}>
        {relativeTime(delivery.at, now)}
      </time>
    </li>
  );
}
