import { findProgram } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import type { DeliveryFilter, OutcomeFilter } from './deliveryFilter';

export function DeliveryFilterBar({
  filter,
  games,
  onChange,
}: {
  filter: DeliveryFilter;
  games: readonly string[];
  onChange: (filter: DeliveryFilter) => void;
}) {
  const t = texts.activity.filter;
  const outcomes: [OutcomeFilter, string][] = [
    ['all', t.allOutcomes],
    ['delivered', t.delivered],
    ['failed', t.failed],
    ['test', t.test],
  ];
  return (
    <div className="activity-filter" role="group" aria-label={t.label}>
      <label className="activity-field">
        <span>{t.game}</span>
        <select value={filter.game} onChange={(e) => onChange({ ...filter, game: e.target.value })}>
          <option value="">{t.allGames}</option>
          {games.map((slug) => (
            <option key={slug} value={slug}>
              {findProgram(slug)?.name ?? slug}
            </option>
          ))}
        </select>
      </label>
      <label className="activity-field">
        <span>{t.outcome}</span>
        <select
          value={filter.outcome}
          onChange={(e) => onChange({ ...filter, outcome: e.target.value as OutcomeFilter })}
        >
          {outcomes.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}
