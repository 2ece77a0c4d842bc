import { useDevTester } from '../../catalogue/devTester';
import { useFavorites } from '../../catalogue/favorites';
import { playtimeSummary, usePlaytime } from '../../catalogue/playtime';
import { programs, type ProgramKind } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { useNow } from '../activity/useRelayActivity';
import { useNavigation } from '../shell/viewState';
import { Tile } from './Tile';
import './library.css';

function MoreTile() {
  return (
    <div className="tile-more" aria-hidden="true">
      <div className="tile-more-cover">+</div>
      <div className="tile-caption">
        <span className="tile-name">{texts.all.moreTitle}</span>
        <span className="tile-genre">{texts.all.moreBody}</span>
      </div>
    </div>
  );
}

/** Every program as a tile, tools then games, in catalogue order. */
export function LibraryPage() {
  // Asked whether or not anyone is signed in: the backend answers for the caller.
  const devTester = useDevTester();
  const favorites = useFavorites();
  const { showProgram } = useNavigation();
  const playtime = usePlaytime();
  const now = useNow(60_000);

  const grid = (kind: ProgramKind) =>
    programs
      .filter((program) => program.kind === kind)
      .map((program) => (
        <Tile
          key={program.slug}
          program={program}
          devTester={devTester}
          favorite={favorites.includes(program.slug)}
          played={playtimeSummary(playtime[program.slug], now)}
          onOpen={showProgram}
        />
      ));

  return (
    <div className="library">
      <header className="library-head">
        <span className="library-eyebrow">{texts.all.eyebrow}</span>
        <h1 className="library-title">{texts.all.title}</h1>
        <p className="library-subtitle">{texts.all.subtitle}</p>
      </header>
      <section aria-label={texts.all.toolsHeading}>
        <h2 className="library-heading">{texts.all.toolsHeading}</h2>
        <div className="library-grid">{grid('tool')}</div>
      </section>
      <section aria-label={texts.all.gamesHeading}>
        <h2 className="library-heading">{texts.all.gamesHeading}</h2>
        <div className="library-grid">
          {grid('game')}
          <MoreTile />
        </div>
      </section>
    </div>
  );
}
