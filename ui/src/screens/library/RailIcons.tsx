import type { CSSProperties } from 'react';

import { useAccount } from '../../backend/account';
import { useDevTester } from '../../catalogue/devTester';
import { useFavorites } from '../../catalogue/favorites';
import { useInstalledSet } from '../../catalogue/installed';
import { programs } from '../../catalogue/programs';
import { railOrder } from '../../catalogue/railOrder';
import { useNavigation } from '../shell/viewState';
import './railIcons.css';

/** The rail's program buttons; mounted anew with the rail, so the installed set is read then. */
export function RailIcons() {
  const { backendAuthenticated } = useAccount();
  const devTester = useDevTester(backendAuthenticated);
  const favorites = useFavorites();
  const installed = useInstalledSet();
  const { view, showProgram } = useNavigation();
  const entries = railOrder(programs, favorites, devTester, installed);

  return (
    <>
      {entries.map(({ program, available, installed: isInstalled }) => {
        const active = view.kind === 'detail' && view.slug === program.slug;
        return (
          <button
            key={program.slug}
            className="rail-program"
            style={{ '--accent': program.accent } as CSSProperties}
            title={program.name}
            aria-label={program.name}
            aria-current={active ? 'page' : undefined}
            data-slug={program.slug}
            data-available={available}
            data-installed={isInstalled}
            data-status={program.status}
            onClick={() => showProgram(program.slug)}
          >
            <img className="rail-program-icon" src={program.icon} alt="" draggable={false} />
            <span className="rail-program-dot" />
          </button>
        );
      })}
    </>
  );
}
