import { texts } from '../../i18n/texts';
import { CopyAddress } from './CopyAddress';
import { DeliveryRow } from './DeliveryRow';
import { GameCard } from './GameCard';
import { useNow, useRelayActivity } from './useRelayActivity';
import './activity.css';

/** What reached the running games lately, live while the page is open. */
export function ActivityPage() {
  const activity = useRelayActivity();
  const now = useNow(1000);
  const empty = !activity || (activity.games.length === 0 && activity.deliveries.length === 0);

  return (
    <div className="page activity">
      <h1 className="page-title">{texts.activity.title}</h1>
      <p className="page-subtitle">{texts.activity.subtitle}</p>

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
                  <GameCard key={game.slug} game={game} now={now} />
                ))}
              </ul>
            )}
          </section>
          <section className="page-panel" aria-labelledby="activity-deliveries-heading">
            <h2 id="activity-deliveries-heading" className="page-heading">
              {texts.activity.deliveriesHeading}
            </h2>
            {activity.deliveries.length === 0 ? (
              <p className="activity-none">{texts.activity.noDeliveries}</p>
            ) : (
              <ol className="activity-deliveries" role="log" aria-labelledby="activity-deliveries-heading">
                {activity.deliveries.map((delivery, index) => (
                  // The ring's position is the stable identity: the newest is always first.
                  <DeliveryRow key={activity.recorded - index} delivery={delivery} now={now} />
                ))}
              </ol>
            )}
          </section>
        </>
      )}
    </div>
  );
}
