import { useState } from 'react';

import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';
import { CloudWaiting } from './CloudWaiting';
import { CopyAddress } from './CopyAddress';
import { DeliveryFilterBar } from './DeliveryFilterBar';
import { filterDeliveries, gamesIn, noFilter } from './deliveryFilter';
import { DeliveryRow } from './DeliveryRow';
import { GameCard } from './GameCard';
import { useNow, useRelayActivity } from './useRelayActivity';
import './activity.css';

/** What reached the running games lately, live while the page is open. */
export function ActivityPage() {
  const activity = useRelayActivity();
  const now = useNow(1000);
  const [filter, setFilter] = useState(noFilter);
  // The last soundcheck of each game, kept here for a game whose card went away.
  const [verdicts, setVerdicts] = useState<Record<string, string>>({});
  const soundchecked = (slug: string, verdict: string) => setVerdicts((shown) => ({ ...shown, [slug]: verdict }));
  const empty = !activity || (activity.games.length === 0 && activity.deliveries.length === 0);
  const shown = activity ? filterDeliveries(activity.deliveries, filter) : [];

  return (
    <div className="page activity">
      <h1 className="page-title">{texts.activity.title}</h1>
      <p className="page-subtitle">{texts.activity.subtitle}</p>
      <CloudWaiting running={activity?.games.map((game) => game.slug) ?? []} />

      {empty ? (
        <section className="page-panel activity-empty" aria-labelledby="activity-empty-title">
          <h2 id="activity-empty-title" className="activity-empty-title">
            {texts.activity.emptyTitle}
          </h2>
          <p className="activity-empty-body">{texts.activity.emptyBody}</p>
          <CopyAddress />
        </section>
      ) : (
        <>
          <section className="page-panel" aria-labelledby="activity-games-heading">
            <h2 id="activity-games-heading" className="page-heading">
              {texts.activity.gamesHeading}
            </h2>
            {activity.games.length === 0 ? (
              <p className="activity-none">{texts.activity.noGames}</p>
            ) : (
              <ul className="activity-games">
                {activity.games.map((game) => (
                  <GameCard key={game.slug} game={game} now={now} onSoundcheck={soundchecked} />
                ))}
              </ul>
            )}
            {Object.entries(verdicts)
              .filter(([slug]) => !activity.games.some((game) => game.slug === slug))
              .map(([slug, verdict]) => (
                <p key={slug} className="activity-verdict" data-verdict="gone" role="status">
                  {verdict}
                </p>
              ))}
          </section>
          <section className="page-panel" aria-labelledby="activity-deliveries-heading">
            <h2 id="activity-deliveries-heading" className="page-heading">
              {texts.activity.deliveriesHeading}
            </h2>
            {activity.deliveries.length === 0 ? (
              <p className="activity-none">{texts.activity.noDeliveries}</p>
            ) : (
              <>
                <div className="activity-list-tools">
                  <DeliveryFilterBar
                    filter={filter}
                    games={gamesIn(
                      activity.deliveries,
                      activity.games.map((game) => game.slug),
                    )}
                    onChange={setFilter}
                  />
                  <button
                    type="button"
                    className="activity-button"
                    onClick={() =>
                      invoke('relay_forget_bodies').catch((error) => logFailure('relay_forget_bodies failed', error))
                    }
                  >
                    {texts.activity.clearBodies}
                  </button>
                </div>
                <p className="activity-hint">{texts.activity.clearBodiesHint}</p>
                {shown.length === 0 ? (
                  <p className="activity-none">{texts.activity.filter.noMatch}</p>
                ) : (
                  <ol className="activity-deliveries" role="log" aria-labelledby="activity-deliveries-heading">
                    {shown.map((delivery) => (
                      <DeliveryRow key={delivery.id} delivery={delivery} now={now} />
                    ))}
                  </ol>
                )}
              </>
            )}
          </section>
        </>
      )}
    </div>
  );
}
