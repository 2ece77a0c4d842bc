import type { CSSProperties } from 'react';

import { isDevPreview } from '../../catalogue/availability';
import { toggleFavorite } from '../../catalogue/favorites';
import type { ProgramRecord } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { StarIcon } from './StarIcon';

interface TileProps {
  program: ProgramRecord;
  devTester: boolean;
  favorite: boolean;
  /** The program's playtime line; null when it never ran. */
  played?: string | null;
  onOpen(slug: string): void;
}

export function Tile({ program, devTester, favorite, played = null, onOpen }: TileProps) {
  const preview = isDevPreview(program, devTester);
  const faded = program.status === 'soon' && !preview;
  const starLabel = favorite ? texts.program.removeFavorite : texts.program.addFavorite;
  return (
    // The tile opens the program's page; the star beside that button is a button of its own.
    <div
      role="group"
      aria-label={program.name}
      className={`tile${favorite ? ' is-favorite' : ''}${faded ? ' is-faded' : ''}`}
      style={{ '--accent': program.accent } as CSSProperties}
      data-slug={program.slug}
    >
      <button className="tile-open" onClick={() => onOpen(program.slug)}>
        <span className="tile-cover">
          <img className="tile-hero" src={program.hero} alt="" draggable={false} />
          <span className="tile-badges">
            {preview && <span className="tile-badge is-dev">{texts.program.badgeDev}</span>}
            {faded && <span className="tile-badge">{texts.program.badgeSoon}</span>}
          </span>
        </span>
        <span className="tile-caption">
          <span className="tile-name">{program.name}</span>
          <span className="tile-genre">{program.genre}</span>
          {played && <span className="tile-played">{played}</span>}
        </span>
      </button>
      <button
        className="tile-star"
        title={starLabel}
        aria-label={starLabel}
        aria-pressed={favorite}
        onClick={() => toggleFavorite(program.slug)}
      >
        <StarIcon filled={favorite} />
      </button>
    </div>
  );
}
