import type { CSSProperties } from 'react';

import { isDevPreview } from '../../catalogue/availability';
import { toggleFavorite } from '../../catalogue/favorites';
import type { ProgramRecord } from '../../catalogue/programs';
import { texts } from '../../i18n/catalogue';
import { StarIcon } from './StarIcon';

interface TileProps {
  program: ProgramRecord;
  devTester: boolean;
  favorite: boolean;
  onOpen(slug: string): void;
}

export function Tile({ program, devTester, favorite, onOpen }: TileProps) {
  const preview = isDevPreview(program, devTester);
  const faded = program.status === 'soon' && !preview;
  const starLabel = favorite ? texts.program.removeFavorite : texts.program.addFavorite;
  return (
    // A div with the button role: the star inside is a button of its own.
    <div
      role="button"
      tabIndex={0}
      className={`tile${favorite ? ' is-favorite' : ''}${faded ? ' is-faded' : ''}`}
      style={{ '--accent': program.accent } as CSSProperties}
      data-slug={program.slug}
      aria-label={program.name}
      onClick={() => onOpen(program.slug)}
      onKeyDown={(event) => {
        if (event.target === event.currentTarget && (event.key === 'Enter' || event.key === ' ')) {
          event.preventDefault();
          onOpen(program.slug);
        }
      }}
    >
      <div className="tile-cover">
        <img className="tile-hero" src={program.hero} alt="" draggable={false} />
        <div className="tile-badges">
          {preview && <span className="tile-badge is-dev">{texts.program.badgeDev}</span>}
          {faded && <span className="tile-badge">{texts.program.badgeSoon}</span>}
        </div>
        <button
          className="tile-star"
          title={starLabel}
          aria-label={starLabel}
          aria-pressed={favorite}
          onClick={(event) => {
            event.stopPropagation();
            toggleFavorite(program.slug);
          }}
        >
          <StarIcon filled={favorite} />
        </button>
      </div>
      <div className="tile-caption">
        <span className="tile-name">{program.name}</span>
        <span className="tile-genre">{program.genre}</span>
      </div>
    </div>
  );
}
