import { useState } from 'react';

import { findProgram } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import type { GameActivity } from '../../native/commands';
import { relativeTime } from './relativeTime';
import { Soundcheck, verdictText } from './Soundcheck';
import { TestEventForm } from './TestEventForm';

export function GameCard({
  game,
  now,
  onSoundcheck,
}: {
  game: GameActivity;
  now: number;
  onSoundcheck?: (slug: string, verdict: string) => void;
}) {
  const program = findProgram(game.slug);
  const name = program?.name ?? game.slug;
  const [testing, setTesting] = useState(false);
  return (
    <li className="activity-game" aria-label={name}>
      {program ? (
        <img className="activity-game-icon" src={program.icon} alt="" draggable={false} />
      ) : (
        <span className="activity-game-icon activity-game-initial" aria-hidden="true">
          {name.slice(0, 1).toUpperCase()}
        </span>
      )}
      <div className="activity-game-body">
        <h3 className="activity-game-name">{name}</h3>
        <dl className="activity-game-facts">
          <div>
            <dt>{texts.activity.registeredSince}</dt>
            <dd title={new Date(game.registeredAt).toLocaleString()}>{relativeTime(game.registeredAt, now)}</dd>
          </div>
          <div>
            <dt>{texts.activity.lastRenewal}</dt>
            <dd title={new Date(game.lastRenewal).toLocaleString()}>{relativeTime(game.lastRenewal, now)}</dd>
          </div>
          <div>
            <dt>{texts.activity.delivered}</dt>
            <dd className="activity-count" data-count="delivered">
              {game.delivered}
            </dd>
          </div>
          <div>
            <dt>{texts.activity.failed}</dt>
            <dd className="activity-count" data-count="failed">
              {game.failed}
            </dd>
          </div>
        </dl>
        <button
          type="button"
          className="activity-button"
          aria-expanded={testing}
          onClick={() => setTesting((open) => !open)}
        >
          {testing ? texts.activity.testEvent.close : texts.activity.testEvent.open}
        </button>
        {testing && <TestEventForm slug={game.slug} name={name} program={program} />}
        <Soundcheck
          slug={game.slug}
          name={name}
          program={program}
          onFinished={(result) => onSoundcheck?.(game.slug, verdictText(result, name))}
        />
      </div>
    </li>
  );
}
