import { settings } from '../../backend/settings';
import { toggleFavorite } from '../../catalogue/favorites';
import type { ReactNode, Ref } from 'react';

import type { ProgramRecord } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import { invoke } from '../../native/commands';
import { StarIcon } from '../library/StarIcon';
import { actionEnabled, actionLabel, type ActionState } from './actionLabel';
import { InfoIcon, PlayIcon } from './icons';

function openTutorial(slug: string) {
  invoke('opener.open_url', { url: `${settings.websiteUrl}/programs/${slug}/tutorial` }).catch((error) =>
    logFailure('opening the tutorial failed:', error),
  );
}

interface ActionRowProps {
  program: ProgramRecord;
  state: ActionState;
  favorite: boolean;
  onPress(): void;
  buttonRef?: Ref<HTMLButtonElement>;
  /** Beside the star: what can be done with an installed program. */
  menu?: ReactNode;
}

export function ActionRow({ program, state, favorite, onPress, buttonRef, menu }: ActionRowProps) {
  const enabled = actionEnabled(state);
  const starLabel = favorite ? texts.program.removeFavorite : texts.program.addFavorite;
  return (
    <div className="action-row">
      <button ref={buttonRef} className="action-button" disabled={!enabled} onClick={onPress}>
        {enabled && <PlayIcon />}
        <span>{actionLabel(state)}</span>
      </button>
      <button
        className={`round-button favorite-button${favorite ? ' is-favorite' : ''}`}
        title={starLabel}
        aria-label={starLabel}
        aria-pressed={favorite}
        onClick={() => toggleFavorite(program.slug)}
      >
        <StarIcon filled={favorite} />
      </button>
      {menu}
      {program.tutorial && (
        <button
          className="round-button"
          title={texts.program.tutorial}
          aria-label={texts.program.tutorial}
          onClick={() => openTutorial(program.slug)}
        >
          <InfoIcon />
        </button>
      )}
    </div>
  );
}
